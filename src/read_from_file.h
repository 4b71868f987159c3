// Loaders for the data files below the working directory: the table of move
// bitmaps per piece type and square, and the initial position.
#pragma once

#include <array>
#include <ostream>

#include "bitmap.h"
#include "state.h"

namespace mh {

inline constexpr const char* ALL_MOVES_FILE = "Database/All_moves.in";
inline constexpr const char* INITIAL_STATE_FILE = "Database/initial_state.in";

// Pieces with a table entry, in table order: king, queen, rook, bishop, knight.
inline constexpr int TABLE_PIECES = 5;
// Size of the table file: per square (by row * 8 + col), five 8-byte
// little-endian bitmaps, one per piece in table order.
inline constexpr std::size_t ALL_MOVES_SIZE = 64 * TABLE_PIECES * 8;

// [piece - KING][row][col]: the squares that piece reaches from (row, col).
using MoveTable = std::array<std::array<std::array<BMAP, 8>, 8>, TABLE_PIECES>;

// Fills the table from ALL_MOVES_FILE; values past the end of a short file are
// left as they were. Ends the process with status 1 if the file cannot be opened.
void Read_all_possible_moves(MoveTable& table);
// Reads the position in INITIAL_STATE_FILE; null if it is missing or incomplete.
[[nodiscard]] State* Read_initial_state();
// Writes every entry: "Name (r c)", the grid, a blank line.
void print_all_possible_moves(std::ostream& out, const MoveTable& table);

}  // namespace mh
