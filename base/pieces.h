// The vocabulary every layer shares for pieces: tags for colours and piece
// types, square content codes, and the piece letters and words of the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mh {

using Tag = std::uint8_t;

// Colours double as indexes; piece types follow them in one numbering.
inline constexpr Tag WHITE = 0;
inline constexpr Tag BLACK = 1;
inline constexpr Tag KING = 2;
inline constexpr Tag QUEEN = 3;
inline constexpr Tag ROOK = 4;
inline constexpr Tag ROCK = ROOK;  // the design's name of the rook, "Rock" in its texts
inline constexpr Tag BISHOP = 5;
inline constexpr Tag KNIGHT = 6;
inline constexpr Tag PAWN = 7;
inline constexpr Tag NO_TAG = 255;

// Square content code: EMPTY, a white piece's tag, or BLACK_OFFSET + tag.
inline constexpr std::uint8_t EMPTY = 255;
inline constexpr std::uint8_t BLACK_OFFSET = 6;

[[nodiscard]] constexpr std::uint8_t piece_code(Tag colour, Tag piece) {
    return static_cast<std::uint8_t>(colour == BLACK ? BLACK_OFFSET + piece : piece);
}
[[nodiscard]] constexpr Tag code_piece(std::uint8_t code) {
    return static_cast<Tag>(code > PAWN ? code - BLACK_OFFSET : code);
}
[[nodiscard]] constexpr Tag code_colour(std::uint8_t code) { return code > PAWN ? BLACK : WHITE; }

// The opposite colour (named `not` in the original vocabulary, a C++ keyword).
[[nodiscard]] std::uint8_t not_col(std::uint8_t colour);

// The piece letters, "KQRBNP" for tags KING..PAWN: upper case for White or
// where the side does not matter (SAN), lower case for Black (and UCI's
// promotion letter).
enum class LetterCase { Upper, Lower };
// Letter of a piece type (KING..PAWN) in the given case.
[[nodiscard]] char piece_letter(Tag piece, LetterCase letter_case = LetterCase::Upper);
// Piece type of a letter written in the given case only ("N" gives KNIGHT as
// upper case, NO_TAG as lower); NO_TAG for any other character.
[[nodiscard]] Tag piece_from_letter(char ch, LetterCase letter_case = LetterCase::Upper);
// Content code of a board letter: a white piece for "KQRBNP", a black one for
// "kqrbnp", EMPTY for any other character.
[[nodiscard]] std::uint8_t letter_to_code(char ch);

// Piece tag of a letter of either case ("K" or "k" give KING); NO_TAG else.
[[nodiscard]] Tag letter_to_tag(char ch);
// A cell letter of the position text: any ASCII letter, or "-".
[[nodiscard]] bool ok_letter(char ch);
// Colour of a piece letter: lower case is Black.
[[nodiscard]] Tag letter_to_col(char ch);
// Name of a tag ("White" .. "Pawn", "ERRTAG" for any other value).
[[nodiscard]] std::string_view tag_to_text(Tag tag);
// Letter of a content code: upper case for White, lower for Black, "-" else.
[[nodiscard]] char tag_to_letter(std::uint8_t code);
void strupr(std::string& text);
// Upper-cases text in place, then matches it whole against the tag words.
[[nodiscard]] Tag text_to_tag(std::string& text);

}  // namespace mh
