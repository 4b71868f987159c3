#include "pieces.h"

#include <array>

namespace mh {

namespace {

constexpr std::array<std::string_view, 8> kNames = {"White", "Black",  "King",   "Queen",
                                                    "Rock",  "Bishop", "Knight", "Pawn"};
constexpr std::array<std::string_view, 8> kWords = {"WHITE", "BLACK",  "KING",   "QUEEN",
                                                    "ROCK",  "BISHOP", "KNIGHT", "PAWN"};
constexpr std::string_view kPieceLetters = "KQRBNP";  // tags 2..7

bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }
char to_upper(char ch) { return is_lower(ch) ? static_cast<char>(ch - 32) : ch; }

}  // namespace

std::uint8_t not_col(std::uint8_t colour) { return static_cast<std::uint8_t>(1 - colour); }

Tag letter_to_tag(char ch) {
    switch (to_upper(ch)) {
        case 'K': return KING;
        case 'Q': return QUEEN;
        case 'R': return ROOK;
        case 'B': return BISHOP;
        case 'N': return KNIGHT;
        case 'P': return PAWN;
        default: return NO_TAG;
    }
}

Tag letter_to_col(char ch) { return is_lower(ch) ? BLACK : WHITE; }

bool ok_letter(char ch) { return is_lower(ch) || (ch >= 'A' && ch <= 'Z') || ch == '-'; }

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
