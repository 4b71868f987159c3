/*
 * Converts between piece tags, square content codes, letters and words by table lookup. The letter
 * string feeds both directions: piece_letter indexes it, and the 256-entry code table is built
 * from it at compile time, so the two cannot disagree. Characters are cast to unsigned char before
 * indexing, which keeps bytes above 127 inside the tables.
 */
#include "pieces.h"

#include <array>

namespace mh {

namespace {

// Indexed by tag, so the order must follow the tag values, WHITE = 0 to PAWN = 7.
constexpr std::array<std::string_view, 8> kNames = {"White", "Black",  "King",   "Queen",
                                                    "Rock",  "Bishop", "Knight", "Pawn"};
constexpr std::array<std::string_view, 8> kWords = {"WHITE", "BLACK",  "KING",   "QUEEN",
                                                    "ROCK",  "BISHOP", "KNIGHT", "PAWN"};
constexpr std::string_view kPieceLetters = "KQRBNP";  // tags KING..PAWN, the one letter table

constexpr bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }
constexpr char to_upper(char ch) { return is_lower(ch) ? static_cast<char>(ch - 32) : ch; }
constexpr char to_lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
}

// Content code of every character, made from the letter table.
constexpr std::array<std::uint8_t, 256> kLetterCodes = [] {
    std::array<std::uint8_t, 256> codes{};
    // Zero would read as a piece code below KING, not as an empty square, so unlisted characters
    // need EMPTY.
    codes.fill(EMPTY);
    for (std::size_t i = 0; i < kPieceLetters.size(); ++i) {
        const auto piece = static_cast<Tag>(KING + i);
        const char upper = kPieceLetters[i];
        codes[static_cast<unsigned char>(upper)] = piece_code(WHITE, piece);
        // "n" is at i = 4: KING + 4 = 6, plus BLACK_OFFSET gives 12.
        codes[static_cast<unsigned char>(to_lower(upper))] = piece_code(BLACK, piece);
    }
    return codes;
}();

// Whether each character may stand as a cell: any ASCII letter, or "-".
// Looked up for every byte of every board read.
constexpr std::array<bool, 256> kCellLetters = [] {
    std::array<bool, 256> cell{};
    for (int ch = 'a'; ch <= 'z'; ++ch) cell[static_cast<std::size_t>(ch)] = true;
    for (int ch = 'A'; ch <= 'Z'; ++ch) cell[static_cast<std::size_t>(ch)] = true;
    cell['-'] = true;
    return cell;
}();

}  // namespace

std::uint8_t not_col(std::uint8_t colour) { return static_cast<std::uint8_t>(1 - colour); }

char piece_letter(Tag piece, LetterCase letter_case) {
    // A tag below KING makes the difference negative, which wraps to a huge index; callers must
    // pass KING..PAWN.
    const char letter = kPieceLetters[static_cast<std::size_t>(piece - KING)];
    return letter_case == LetterCase::Lower ? to_lower(letter) : letter;
}

std::uint8_t letter_to_code(char ch) { return kLetterCodes[static_cast<unsigned char>(ch)]; }

Tag piece_from_letter(char ch, LetterCase letter_case) {
    const std::uint8_t code = letter_to_code(ch);
    const Tag wanted = letter_case == LetterCase::Lower ? BLACK : WHITE;
    // EMPTY goes first: 255 is above PAWN, so code_colour would call it BLACK and code_piece would
    // return 249.
    return code == EMPTY || code_colour(code) != wanted ? NO_TAG : code_piece(code);
}

Tag letter_to_tag(char ch) {
    const std::uint8_t code = letter_to_code(ch);
    return code == EMPTY ? NO_TAG : code_piece(code);
}

Tag letter_to_col(char ch) { return is_lower(ch) ? BLACK : WHITE; }

bool ok_letter(char ch) { return kCellLetters[static_cast<unsigned char>(ch)]; }

std::string_view tag_to_text(Tag tag) {
    return tag < kNames.size() ? kNames[tag] : std::string_view("ERRTAG");
}

char tag_to_letter(std::uint8_t code) {
    // Valid codes run without a gap, 2..7 for White and 8..13 for Black; EMPTY falls outside.
    if (code < KING || code > PAWN + BLACK_OFFSET) return '-';
    return piece_letter(code_piece(code),
                        code_colour(code) == BLACK ? LetterCase::Lower : LetterCase::Upper);
}

void strupr(std::string& text) {
    for (char& ch : text) ch = to_upper(ch);
}

Tag text_to_tag(std::string& text) {
    strupr(text);
    // The index of the match is the tag. The caller's text stays upper-cased even when nothing
    // matches.
    for (std::size_t i = 0; i < kWords.size(); ++i)
        if (text == kWords[i]) return static_cast<Tag>(i);
    return NO_TAG;
}

}  // namespace mh
