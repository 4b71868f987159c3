// Vocabulary shared by every module: tags for colours and piece types, square
// content codes, the two-byte square LOC, and their text conversions.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace mh {

using Tag = std::uint8_t;

// Colours double as indexes; piece types follow them in one numbering.
inline constexpr Tag WHITE = 0;
inline constexpr Tag BLACK = 1;
inline constexpr Tag KING = 2;
inline constexpr Tag QUEEN = 3;
inline constexpr Tag ROCK = 4;  // the rook; spelled "Rock" in every text
inline constexpr Tag BISHOP = 5;
inline constexpr Tag KNIGHT = 6;
inline constexpr Tag PAWN = 7;
inline constexpr Tag NO_TAG = 255;

// Square content code: EMPTY, a white piece's tag, or BLACK_OFFSET + tag.
inline constexpr std::uint8_t EMPTY = 255;
inline constexpr std::uint8_t BLACK_OFFSET = 6;

// A square. row is the file (0..7, "a".."h"), col the rank (0..7, "1".."8").
struct LOC {
    std::uint8_t row;
    std::uint8_t col;
};

[[nodiscard]] LOC* LOC_new();
void LOCp_set_both(LOC* loc, std::uint8_t row, std::uint8_t col);
[[nodiscard]] LOC LOC_get_both(const LOC* loc);
[[nodiscard]] std::uint8_t LOC_get_row(const LOC* loc);
[[nodiscard]] std::uint8_t LOC_get_col(const LOC* loc);
void LOC_free(LOC* loc);  // null is accepted
[[nodiscard]] LOC* LOC_alloc(const LOC* loc);
[[nodiscard]] int fequ_loc(const LOC* a, const LOC* b);
void LOC_print(std::ostream& out, const LOC* loc);
[[nodiscard]] int matrix_to_linear(LOC loc);
void linear_to_matrix(std::uint8_t index, LOC* loc);
// The opposite colour (named `not` in the original vocabulary, a C++ keyword).
[[nodiscard]] std::uint8_t not_col(std::uint8_t colour);

[[nodiscard]] Tag letter_to_tag(char ch);
[[nodiscard]] Tag letter_to_col(char ch);
[[nodiscard]] bool ok_letter(char ch);
[[nodiscard]] bool ok_number(char ch);
// Name of a tag ("White" .. "Pawn", "ERRTAG" for any other value).
[[nodiscard]] std::string_view tag_to_text(Tag tag);
[[nodiscard]] char tag_to_letter(std::uint8_t code);
[[nodiscard]] char row_to_letter(std::uint8_t row);
[[nodiscard]] char col_to_letter(std::uint8_t col);
[[nodiscard]] std::uint8_t letter_to_row(char ch);
[[nodiscard]] std::uint8_t letter_to_column(char ch);
void strupr(std::string& text);
// Upper-cases text in place, then matches it whole against the tag words.
[[nodiscard]] Tag text_to_tag(std::string& text);

}  // namespace mh
