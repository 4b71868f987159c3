#include "util.h"

#include <array>

namespace mh {

namespace {

constexpr std::array<std::string_view, 8> kNames = {
    "White", "Black", "King", "Queen", "Rock", "Bishop", "Knight", "Pawn"};
constexpr std::array<std::string_view, 8> kWords = {
    "WHITE", "BLACK", "KING", "QUEEN", "ROCK", "BISHOP", "KNIGHT", "PAWN"};
constexpr std::string_view kPieceLetters = "KQRBNP";  // tags 2..7

bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool is_upper(char ch) { return ch >= 'A' && ch <= 'Z'; }
char to_upper(char ch) { return is_lower(ch) ? static_cast<char>(ch - 32) : ch; }

}  // namespace

LOC* LOC_new() { return new LOC{}; }

void LOCp_set_both(LOC* loc, std::uint8_t row, std::uint8_t col) {
    loc->row = row;
    loc->col = col;
}

LOC LOC_get_both(const LOC* loc) { return *loc; }
std::uint8_t LOC_get_row(const LOC* loc) { return loc->row; }
std::uint8_t LOC_get_col(const LOC* loc) { return loc->col; }
void LOC_free(LOC* loc) { delete loc; }
LOC* LOC_alloc(const LOC* loc) { return new LOC{*loc}; }

int fequ_loc(const LOC* a, const LOC* b) {
    return (a->row == b->row && a->col == b->col) ? 1 : 0;
}

void LOC_print(std::ostream& out, const LOC* loc) {
    // Built as text, so the caller's format flags do not apply.
    const std::string text =
        "\n (" + std::to_string(loc->row) + ',' + std::to_string(loc->col) + ")\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int matrix_to_linear(LOC loc) { return loc.row * 8 + loc.col; }

void linear_to_matrix(std::uint8_t index, LOC* loc) {
    loc->row = static_cast<std::uint8_t>(index >> 3);
    loc->col = static_cast<std::uint8_t>(index & 7);
}

std::uint8_t not_col(std::uint8_t colour) { return static_cast<std::uint8_t>(1 - colour); }

Tag letter_to_tag(char ch) {
    switch (to_upper(ch)) {
        case 'K': return KING;
        case 'Q': return QUEEN;
        case 'R': return ROCK;
        case 'B': return BISHOP;
        case 'N': return KNIGHT;
        case 'P': return PAWN;
        default: return NO_TAG;
    }
}

Tag letter_to_col(char ch) { return is_lower(ch) ? BLACK : WHITE; }
bool ok_letter(char ch) { return is_lower(ch) || is_upper(ch) || ch == '-'; }
bool ok_number(char ch) { return ch >= '1' && ch <= '8'; }

std::string_view tag_to_text(Tag tag) {
    return tag < kNames.size() ? kNames[tag] : std::string_view("ERRTAG");
}

char tag_to_letter(std::uint8_t code) {
    bool lower = false;
    if (code >= KING + BLACK_OFFSET && code <= PAWN + BLACK_OFFSET) {
        code = static_cast<std::uint8_t>(code - BLACK_OFFSET);
        lower = true;
    }
    if (code < KING || code > PAWN) return '-';
    const char letter = kPieceLetters[code - KING];
    return lower ? static_cast<char>(letter + 32) : letter;
}

char row_to_letter(std::uint8_t row) { return row < 8 ? static_cast<char>('a' + row) : 'X'; }
char col_to_letter(std::uint8_t col) { return col < 8 ? static_cast<char>('1' + col) : 'X'; }

std::uint8_t letter_to_row(char ch) {
    return ok_letter(ch) ? static_cast<std::uint8_t>(ch - 'a') : std::uint8_t{255};
}

std::uint8_t letter_to_column(char ch) {
    return ok_number(ch) ? static_cast<std::uint8_t>(ch - '1') : std::uint8_t{255};
}

void strupr(std::string& text) {
    for (char& ch : text) ch = to_upper(ch);
}

Tag text_to_tag(std::string& text) {
    strupr(text);
    for (std::size_t i = 0; i < kWords.size(); ++i)
        if (text == kWords[i]) return static_cast<Tag>(i);
    return NO_TAG;
}

}  // namespace mh
