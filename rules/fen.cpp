/*
 * Reads chess positions from FEN text and writes them back. The text is split into words, which
 * are checked in turn and stored in one Position; the helpers return an empty string, or the
 * reason for a refusal. The first refusal ends the reading and reaches the caller's error, if one
 * was given, under the field's name. The order matters: castling is checked against the placement,
 * and en passant against both the placement and the side to move. The position_ functions add
 * position_problem to what the placement_ ones check.
 */
#include "fen.h"

#include <array>
#include <charconv>
#include <cstring>

#include "position_text.h"

namespace mh {

namespace {

// One test per character of every FEN read: a bit of a mask of the four.
constexpr std::uint64_t kBlanks = 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\r' | 1ULL << '\n';
// The cast keeps a negative char from giving a negative shift, and the test against 64 has to come
// first because shifting a 64-bit value by 64 or more is undefined.
bool is_blank(char ch) {
    const auto code = static_cast<unsigned char>(ch);
    return code < 64 && (kBlanks >> code & 1) != 0;
}

// The words of a FEN: the first six kept, all of them counted.
struct Fields {
    // Views into the caller's text, which therefore has to outlive the Fields; entries from count
    // upwards stay empty.
    std::array<std::string_view, 6> word;
    std::size_t count = 0;
};

// The end of the word that starts at `from`: the next blank, or the end. A
// long word (a placement) is searched by memchr, for a space and then for
// the other blanks within the word; a short one character by character.
std::size_t word_end(std::string_view text, std::size_t from) {
    constexpr std::size_t kShort = 16;
    // The length tested is what is left of the text, not of the word, so short fields at the end
    // take this branch. from must not exceed text.size(), or the unsigned difference wraps.
    if (text.size() - from <= kShort) {
        std::size_t end = from;
        while (end < text.size() && !is_blank(text[end])) ++end;
        return end;
    }
    const char* begin = text.data() + from;
    const auto* space = static_cast<const char*>(std::memchr(begin, ' ', text.size() - from));
    const char* end = space != nullptr ? space : text.data() + text.size();
    // Each search covers just the part before the nearest blank found so far, so a hit can only
    // move end closer and the earliest blank wins.
    for (const char other : {'\t', '\r', '\n'})
        if (const auto* found = static_cast<const char*>(
                std::memchr(begin, other, static_cast<std::size_t>(end - begin))))
            end = found;
    return static_cast<std::size_t>(end - text.data());
}

Fields split_fields(std::string_view text) {
    Fields fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_blank(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t end = word_end(text, pos);
        if (fields.count < fields.word.size())
            fields.word[fields.count] = text.substr(pos, end - pos);
        ++fields.count;
        pos = end;
    }
    return fields;
}

std::string quoted(std::string_view text) { return quoted_for_message(text); }

// The castling field's letters, one per right in the order of their bits.
constexpr std::string_view CASTLING_LETTERS = "KQkq";

// Placement: eight ranks from the eighth down, "/" between them.
std::string read_placement(std::string_view field, Position& pos) {
    // pos has to arrive empty, since nothing is cleared here; a refusal leaves it partly filled,
    // and the callers then drop it. For the rank "4P3" file goes to 4, the pawn lands on the
    // e-file, and the last digit brings file from 5 to 8.
    int rank = 7;
    int file = 0;
    for (char ch : field) {
        // Piece letters first: the most frequent characters.
        if (const std::uint8_t code = letter_to_code(ch); code != EMPTY) {
            if (file >= 8) return "rank " + std::to_string(rank + 1) + " has more than 8 squares";
            put_piece(pos, code_colour(code), code_piece(code), make_square(file, rank));
            ++file;
        } else if (ch == '/') {
            if (file != 8)
                return "rank " + std::to_string(rank + 1) + " has " + std::to_string(file) +
                       " squares, not 8";
            if (--rank < 0) return "more than 8 ranks";
            file = 0;
        } else if (ch >= '1' && ch <= '8') {
            // Neighbouring digits add up, so "44" is a full rank just like "8".
            file += ch - '0';
            if (file > 8) return "rank " + std::to_string(rank + 1) + " has more than 8 squares";
        } else if (ch == '0' || ch == '9') {
            return quoted(std::string_view(&ch, 1)) + " is not a count of empty squares (1 to 8)";
        } else {
            return "unknown piece letter " + quoted(std::string_view(&ch, 1));
        }
    }
    // No slash follows the last rank, so its checks come after the loop. With five slashes rank
    // ends at 2 and the message says 6 ranks.
    if (rank > 0) return "only " + std::to_string(8 - rank) + " ranks, not 8";
    if (file != 8) return "rank 1 has " + std::to_string(file) + " squares, not 8";
    return {};
}

// A field of one character, compared without a call.
bool is_char(std::string_view field, char ch) { return field.size() == 1 && field[0] == ch; }

std::string read_castling(std::string_view field, Position& pos) {
    pos.castling = 0;
    if (is_char(field, '-')) return {};
    for (char ch : field) {
        // index doubles as the bit number, so "Kq" gives 1 | 8 = 9. The letters may come in any
        // order, but none of them twice.
        const std::size_t index = ch == 'K' ? 0 : ch == 'Q' ? 1 : ch == 'k' ? 2 : ch == 'q' ? 3 : 4;
        if (index == 4) return quoted(field) + " is not \"-\" or letters of KQkq";
        const auto right = static_cast<std::uint8_t>(1u << index);
        if (pos.castling & right)
            return quoted(field) + " repeats " + quoted(std::string_view(&ch, 1));
        pos.castling |= right;
    }
    // Needs the pieces on the board already. A right that the placement rules out is refused, not
    // silently dropped.
    const std::uint8_t possible = castling_from_placement(pos);
    for (std::size_t i = 0; i < CASTLING_LETTERS.size(); ++i)
        if ((pos.castling & ~possible) & (1u << i))
            return std::string("\"") + CASTLING_LETTERS[i] +
                   "\" but the king or rook is not on its home square";
    return {};
}

std::string read_en_passant(std::string_view field, Position& pos) {
    pos.ep = NO_SQUARE;
    if (is_char(field, '-')) return {};
    const Square sq = square_from_text(field);
    if (sq == NO_SQUARE) return quoted(field) + " is not \"-\" or a square";
    const int rank = pos.side == WHITE ? 5 : 2;  // behind a pawn that just moved two squares
    const int up = pos.side == WHITE ? -1 : 1;   // from the target to that pawn
    const Tag mover = not_col(pos.side);
    if (rank_of(sq) != rank)
        return quoted(field) + " is not on rank " + std::to_string(rank + 1) + " with " +
               std::string(tag_to_text(pos.side)) + " to move";
    // Squares are numbered along a file, so a step of 1 is one rank. With White to move and target
    // e6 (37), up is -1: e6 and e7 (38) must be empty and e5 (36) must hold a black pawn. The rank
    // test above keeps both neighbours on the same file. Whether a pawn can capture there is not
    // asked.
    if (pos.board[sq] != EMPTY || pos.board[sq - up] != EMPTY ||
        pos.board[sq + up] != piece_code(mover, PAWN))
        return quoted(field) + " does not lie behind a pawn that just moved two squares";
    pos.ep = sq;
    return {};
}

// The largest half-move clock or move number read, far beyond any game.
constexpr int kCounterCap = 1'000'000;

std::string read_counter(std::string_view field, int minimum, int& value) {
    const char* end = field.data() + field.size();
    const auto [stop, ec] = std::from_chars(field.data(), end, value);
    // from_chars reports an empty field or an int overflow in ec, and a stop before end means
    // trailing characters, as in "12x". A number outside the limits is already stored in value by
    // now, so the position must not be used after a refusal.
    if (ec != std::errc{} || stop != end || value < minimum || value > kCounterCap)
        return quoted(field) + " is not a whole number from " + std::to_string(minimum) + " to " +
               std::to_string(kCounterCap);
    return {};
}

}  // namespace

// The FEN reader on the words of a FEN.
std::optional<Position> placement_from_fields(const Fields& fields, std::string* error) {
    const auto& field = fields.word;
    Position pos = empty_position();
    std::string problem;
    if (fields.count < 4)
        problem = fields.count == 0
                      ? "empty"
                      : "only " + std::to_string(fields.count) + " of its 4 to 6 fields";
    else if (fields.count > 6)
        problem = std::to_string(fields.count) + " fields, not 4 to 6";
    if (problem.empty()) {
        if (auto why = read_placement(field[0], pos); !why.empty())
            problem = "field 1 (placement): " + why;
    }
    if (problem.empty()) {
        if (is_char(field[1], 'w') || is_char(field[1], 'b'))
            pos.side = is_char(field[1], 'w') ? WHITE : BLACK;
        else
            problem = "field 2 (side to move): " + quoted(field[1]) + " is not w or b";
    }
    if (problem.empty()) {
        if (auto why = read_castling(field[2], pos); !why.empty())
            problem = "field 3 (castling): " + why;
    }
    if (problem.empty()) {
        if (auto why = read_en_passant(field[3], pos); !why.empty())
            problem = "field 4 (en passant): " + why;
    }
    // The two counters are optional: four words keep the values empty_position gave them, and five
    // set the half-move clock alone.
    if (problem.empty() && fields.count > 4) {
        if (auto why = read_counter(field[4], 0, pos.halfmove); !why.empty())
            problem = "field 5 (half-move clock): " + why;
    }
    if (problem.empty() && fields.count > 5) {
        if (auto why = read_counter(field[5], 1, pos.fullmove); !why.empty())
            problem = "field 6 (move number): " + why;
    }
    if (problem.empty()) return pos;
    if (error) *error = std::move(problem);
    return std::nullopt;
}

std::optional<Position> placement_from_fen(std::string_view fen, std::string* error) {
    return placement_from_fields(split_fields(fen), error);
}

std::optional<Position> position_from_fen(std::string_view fen, std::string* error) {
    std::optional<Position> pos = placement_from_fen(fen, error);
    if (!pos) return pos;
    // Runs once every field has been accepted; placement_from_fen is the entry for boards that
    // need not pass this test.
    if (std::string problem = position_problem(*pos); !problem.empty()) {
        if (error) *error = "field 1 (placement): " + problem;
        return std::nullopt;
    }
    return pos;
}

std::optional<Position> placement_from_fen_line(std::string_view line, bool* side_given,
                                                std::string* error) {
    const Fields fields = split_fields(line);
    // Set from the word count before any field is read, so it can be true even when the line is
    // then refused.
    if (side_given) *side_given = fields.count >= 2;
    // Four words or more follow the rules for a full FEN. Below that, one to three words are
    // accepted and the missing fields are filled in.
    if (fields.count >= 4) return placement_from_fields(fields, error);
    const auto& field = fields.word;
    Position pos = empty_position();
    std::string problem;
    if (fields.count == 0) problem = "empty";
    if (problem.empty()) {
        if (auto why = read_placement(field[0], pos); !why.empty())
            problem = "field 1 (placement): " + why;
    }
    if (problem.empty() && fields.count >= 2) {
        if (is_char(field[1], 'w') || is_char(field[1], 'b'))
            pos.side = is_char(field[1], 'w') ? WHITE : BLACK;
        else
            problem = "field 2 (side to move): " + quoted(field[1]) + " is not w or b";
    }
    if (problem.empty()) {
        if (fields.count < 3) {
            // Without a castling word the rights are whatever the placement allows, whereas a
            // given "-" means none.
            pos.castling = castling_from_placement(pos);
        } else if (auto why = read_castling(field[2], pos); !why.empty()) {
            problem = "field 3 (castling): " + why;
        }
    }
    if (problem.empty()) return pos;
    if (error) *error = std::move(problem);
    return std::nullopt;
}

std::optional<Position> position_from_fen_line(std::string_view line, std::string* error) {
    std::optional<Position> pos = placement_from_fen_line(line, nullptr, error);
    if (!pos) return pos;
    if (std::string problem = position_problem(*pos); !problem.empty()) {
        if (error) *error = "field 1 (placement): " + problem;
        return std::nullopt;
    }
    return pos;
}

std::size_t write_fen(const Position& pos, std::array<char, FEN_MAX>& text) {
    // The result is a length and no terminating zero is added, so callers must use just that many
    // characters. FEN_MAX has to cover the longest text, counters included.
    std::size_t size = 0;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const std::uint8_t code = pos.board[make_square(file, rank)];
            if (code == EMPTY) {
                ++gap;
                continue;
            }
            // A run of empty squares is written when a piece or the end of the rank closes it: a
            // lone pawn on e4 gives 4, then P, then 3.
            if (gap) text[size++] = static_cast<char>('0' + gap);
            gap = 0;
            text[size++] = tag_to_letter(code);
        }
        if (gap) text[size++] = static_cast<char>('0' + gap);
        if (rank > 0) text[size++] = '/';
    }
    text[size++] = ' ';
    text[size++] = pos.side == WHITE ? 'w' : 'b';
    text[size++] = ' ';
    if (pos.castling == 0) text[size++] = '-';
    for (std::size_t i = 0; i < CASTLING_LETTERS.size(); ++i)
        if (pos.castling & (1u << i)) text[size++] = CASTLING_LETTERS[i];
    text[size++] = ' ';
    if (pos.ep == NO_SQUARE) {
        text[size++] = '-';
    } else {
        text[size++] = file_letter(file_of(pos.ep));
        text[size++] = rank_digit(rank_of(pos.ep));
    }
    for (const int counter : {pos.halfmove, pos.fullmove}) {
        std::array<char, 16> digits{};
        const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), counter).ptr;
        text[size++] = ' ';
        for (const char* at = digits.data(); at < end; ++at) text[size++] = *at;
    }
    return size;
}

std::string fen_text(const Position& pos) {
    std::array<char, FEN_MAX> text;  // only what write_fen writes is read
    return std::string(text.data(), write_fen(pos, text));
}

// Tests the shape alone: eight ranks have seven slashes between them. Just the first word counts,
// so a placement without further fields passes, and its contents are left to the readers.
bool looks_like_fen(std::string_view line) {
    // One pass over the first word (a search for any of a set of characters
    // would look the set up for every character).
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at])) ++at;
    int slashes = 0;
    for (; at < line.size() && !is_blank(line[at]); ++at) slashes += line[at] == '/';
    return slashes == 7;
}

}  // namespace mh
