// Legal moves of a position, perft counts, and whether the game has ended.
#pragma once

#include <array>
#include <cstdint>

#include "position.h"

namespace mh {

// Room for every legal move of any position the builders accept. Their
// material limits leave a side the initial queen, rooks, bishops and knights
// plus one piece for each pawn gone; a pawn has at most 12 moves and any
// piece at most a queen's 27, so no position has more than 27 + 2 * 14 +
// 2 * 13 + 2 * 8 + 8 * 27 + 8 king steps + 2 castlings = 323 legal moves.
// Positions reached in a game have at most 218.
struct MoveList {
    static constexpr int CAPACITY = 384;

    std::array<ChessMove, CAPACITY> moves;
    int count = 0;

    [[nodiscard]] const ChessMove* begin() const { return moves.data(); }
    [[nodiscard]] const ChessMove* end() const { return moves.data() + count; }
    [[nodiscard]] int size() const { return count; }
};

// Every legal move of the side to move: castling (not out of, through or
// into check), en passant, the four promotions, and nothing that leaves the
// mover's king attacked.
void generate_legal(const Position& pos, MoveList& list);

// Whether `move` is one of them.
[[nodiscard]] bool is_legal(const Position& pos, ChessMove move);

// Leaf nodes of the legal move tree `depth` plies deep.
[[nodiscard]] std::uint64_t perft(const Position& pos, int depth);

enum class GameStatus { Ongoing, Checkmate, Stalemate };
[[nodiscard]] GameStatus game_status(const Position& pos);

}  // namespace mh
