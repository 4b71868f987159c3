/*
 * Creates, edits, prints and reads move records. Reading flows from move_read, which collects one
 * bounded line, through parse_read_move, which cuts it into tokens, to add_to_move, which converts
 * each value and stores it in the field its key names. Malformed tokens and unknown keys are
 * passed over without an error, so a caller sees only the fields that were set. The printed text
 * is a separate format: its spaces around the equals sign would split a pair into several tokens.
 */
#include "move.h"

#include <array>

namespace mh {

// The braces zero the record, and move_read relies on that for fields whose keys do not appear in
// the line.
Move* move_new() { return new Move{}; }
void move_free(Move* move) { delete move; }

void move_set_p_tag(Move* move, Tag tag) { move->p_tag = tag; }
Tag move_get_p_tag(const Move* move) { return move->p_tag; }
void move_set_poz_src(Move* move, LOC loc) { move->poz_src = loc; }
LOC move_get_poz_src(const Move* move) { return move->poz_src; }
void move_set_poz_dst(Move* move, LOC loc) { move->poz_dst = loc; }
LOC move_get_poz_dst(const Move* move) { return move->poz_dst; }
void move_set_m_tag(Move* move, std::uint8_t m_tag) { move->m_tag = m_tag; }
std::uint8_t move_get_m_tag(const Move* move) { return move->m_tag; }
void move_set_p_tag_pro(Move* move, Tag tag) { move->p_tag_pro = tag; }
Tag move_get_p_tag_pro(const Move* move) { return move->p_tag_pro; }
void move_set_p_rock(Move* move, LOC loc) { move->p_rock = loc; }
LOC move_get_p_rock(const Move* move) { return move->p_rock; }
void move_set_what_col(Move* move, Tag tag) { move->what_col = tag; }
Tag move_get_what_col(const Move* move) { return move->what_col; }

namespace {

void append_square(std::string& text, LOC loc) {
    text += "( ";
    text += row_to_letter(loc.row);
    text += " , ";
    text += col_to_letter(loc.col);
    text += " )";
}

// The decimal value of text as atoi reads it, reduced to its low 8 bits.
std::uint8_t decimal_low_byte(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Masking at each digit keeps the value from overflowing and gives the same low byte as
    // masking once at the end: "300" goes 3, 30, 44. A minus sign wraps, so "-1" gives 255; text
    // without leading digits gives 0.
    unsigned value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFu;
    return static_cast<std::uint8_t>(negative ? 0u - value : value);
}

// The characters that separate tokens of a move line.
bool is_delimiter(char ch) {
    // Parentheses, comma and equals sign are absent here, so "p_rock=(h,1)" stays one token, while
    // a space inside it would cut it short.
    switch (ch) {
        case ' ':
        case '\n':
        case '{':
        case '}':
        case '\t':
        case '\b':
        case ';':
        case ':': return true;
        default: return false;
    }
}

}  // namespace

void move_print(const Move* move, std::ostream& out) {
    std::string text;
    text.reserve(160);
    text += "{\n p_tag = ";
    text += tag_to_text(move->p_tag);
    text += " \n\n poz_src = ";
    append_square(text, move->poz_src);
    text += " \n\n poz_dst = ";
    append_square(text, move->poz_dst);
    text += " \n\n m_tag = ";
    // Converting to decimal text first prints the byte as a number; appended directly it would be
    // a raw character.
    text += std::to_string(move->m_tag);
    text += " \n\n p_tag_pro = ";
    text += tag_to_text(move->p_tag_pro);
    text += " \n\n p_rock = ";
    append_square(text, move->p_rock);
    text += " \n\n what_col = ";
    text += tag_to_text(move->what_col);
    text += " \n}";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void get_both_loc_text(std::string_view value, std::uint8_t* row, std::uint8_t* col) {
    *row = 255;
    *col = 255;
    // Both outputs already hold 255, so an early return leaves a defined result: "(e" sets only
    // the row. The closing parenthesis is not checked.
    if (value.size() < 2 || value[0] != '(') return;
    *row = letter_to_row(value[1]);
    if (value.size() < 4 || value[2] != ',') return;
    *col = letter_to_column(value[3]);
}

// A key given twice keeps its last value, and an unknown key changes nothing.
void add_to_move(Move* move, std::string_view key, std::string& value) {
    auto square = [&value]() {
        LOC loc{};
        get_both_loc_text(value, &loc.row, &loc.col);
        return loc;
    };
    if (key == "p_tag") {
        move->p_tag = text_to_tag(value);
    } else if (key == "poz_src") {
        move->poz_src = square();
    } else if (key == "poz_dst") {
        move->poz_dst = square();
    } else if (key == "m_tag") {
        move->m_tag = decimal_low_byte(value);
    } else if (key == "p_tag_pro") {
        move->p_tag_pro = text_to_tag(value);
    } else if (key == "p_rock") {
        move->p_rock = square();
    } else if (key == "what_col") {
        move->what_col = text_to_tag(value);
    }
}

void parse_read_move(std::string_view line, Move* move) {
    std::size_t end = 0;
    while (end < line.size()) {
        std::size_t start = end;
        while (start < line.size() && is_delimiter(line[start])) ++start;
        end = start;
        while (end < line.size() && !is_delimiter(line[end])) ++end;
        // An empty token arises only when delimiters run to the end of the line.
        if (start == end) break;
        const std::string_view token = line.substr(start, end - start);
        if (token.size() > MOVE_TOKEN_MAX) continue;
        const std::size_t eq = token.find('=');
        if (eq == std::string_view::npos) continue;
        // A copy is needed because the tag conversion rewrites its text, while the line is a
        // read-only view. The split is at the first equals sign, so later ones belong to the
        // value.
        std::string value(token.substr(eq + 1));
        add_to_move(move, token.substr(0, eq), value);
    }
}

Move* move_read(std::istream& in) {
    std::array<char, MOVE_LINE_MAX> line;
    std::size_t length = 0;
    std::streambuf* buf = in.rdbuf();
    // The stream buffer throws on a read error; the record then stays zeroed
    // and the stream says bad, as the stream's own operations would.
    try {
        // Reading stops after a newline, at end of input or at 144 characters; what remains of a
        // longer line is taken by the next call as a line of its own.
        while (buf != nullptr && length < line.size()) {
            const auto ch = buf->sbumpc();
            if (ch == std::char_traits<char>::eof()) {
                in.setstate(std::ios::eofbit);
                break;
            }
            line[length++] = static_cast<char>(ch);
            if (ch == '\n') break;
        }
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
        return move_new();
    }
    Move* move = move_new();
    // Only the first length characters of the array were written, so the view must end there. A
    // last line without a newline is still parsed, although eofbit is set.
    parse_read_move(std::string_view(line.data(), length), move);
    return move;
}

}  // namespace mh
