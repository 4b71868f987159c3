// Sets of squares as 64-bit words (bit row * 8 + col), their grid printout,
// and the mapping from a display position (line, column) to a square: the
// design's names over the square helpers of squares.h.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "squares.h"

namespace mh {

// Single-square masks, M[i] = 1 << i, built at compile time.
extern const std::array<BMAP, 64> M;

// Kept for the callers that fill the masks at start-up; M is complete
// without it, so calling it, or forgetting to, changes nothing.
void BM_init();
[[nodiscard]] BMAP BM_Make_pos(int index);
[[nodiscard]] BMAP BM_Make_coord(int row, int col);
// Index of the lowest set bit; 64 for an empty set.
[[nodiscard]] int BM_Get_first_elem(BMAP bmap);
[[nodiscard]] int BM_Get_bit_from_coord(BMAP bmap, int row, int col);
[[nodiscard]] int BM_Get_bit_from_index(BMAP bmap, int index);
[[nodiscard]] int BM_Get_bit_from_BMAP(BMAP a, BMAP b);
void BM_Put_piece_at_coord(BMAP* bmap, int row, int col);
void BM_Put_piece_at_BMAP(BMAP* bmap, BMAP m);
void BM_Put_piece_at_pos(BMAP* bmap, int index);
void BM_Clear_piece_at_coord(BMAP* bmap, int row, int col);
void BM_Clear_piece_at_BMAP(BMAP* bmap, BMAP m);
[[nodiscard]] int BM_Compare_BMAPs(BMAP a, BMAP b);
[[nodiscard]] int BM_Equal1_BMAPs(BMAP a, BMAP b);
void BM_Clear_BMAP(BMAP* bmap);
void BM_Fill_BMAP(BMAP* bmap);

// Length of the grid that BM_print writes: a newline, then 8 lines of 17.
inline constexpr std::size_t BM_GRID_SIZE = 137;
// Writes the set as an 8 x 8 grid of 0/1, a8 at the top left, h1 bottom right.
void BM_print(BMAP bmap, std::ostream& out);

// A display position shows square (row = column, col = 7 - line).
[[nodiscard]] int BM_row(int line, int column);
[[nodiscard]] int BM_col(int line, int column);
void BM_Put_piece_at_mat_coord(BMAP* bmap, int line, int column);
// A line-major 8 x 8 byte matrix; every non-zero byte sets its square.
[[nodiscard]] BMAP Mat_to_BM(const std::uint8_t matrix[64]);

}  // namespace mh
