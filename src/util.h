// The design's vocabulary: the two-byte square LOC and its conversions, with
// the tags, content codes and piece letters shared with every layer.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "pieces.h"

namespace mh {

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

[[nodiscard]] bool ok_number(char ch);
[[nodiscard]] char row_to_letter(std::uint8_t row);
[[nodiscard]] char col_to_letter(std::uint8_t col);
[[nodiscard]] std::uint8_t letter_to_row(char ch);
[[nodiscard]] std::uint8_t letter_to_column(char ch);

}  // namespace mh
