// Which legal move turns a position into a board seen afterwards, and, when
// none does, which moves come closest and on which squares they differ.
#pragma once

#include <optional>
#include <string>

#include "movegen.h"

namespace mh {

// Squares whose content differs between two boards.
[[nodiscard]] BMAP board_difference(const Position& a, const Position& b);

// "h2: expected P, found -; e4: ..." for the squares where seen differs from
// expected, a1, a2, ..., h8 in turn, six at most, then "; and N more squares".
[[nodiscard]] std::string board_difference_text(const Position& expected, const Position& seen);

// The legal move of pos after which the pieces stand as in seen (the side
// to move of seen is not compared); empty when no legal move gives it.
[[nodiscard]] std::optional<ChessMove> move_to_board(const Position& pos, const Position& seen);

// Why no legal move of pos gives seen: "closest e2e4 (e4: expected P, found
// -), ..." naming the legal moves with the fewest differing squares (three at
// most, then how many more are as close), "closest is the board unchanged
// (...)" when seen is nearer to pos itself, or that the game had ended.
[[nodiscard]] std::string closest_moves_text(const Position& pos, const Position& seen);

}  // namespace mh
