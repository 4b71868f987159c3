// Legal moves of a position, perft counts, and whether the game has ended.
#pragma once

#include <array>
#include <cstdint>

#include "position.h"

namespace mh {

// Room for every legal move of any position (at most 218 are possible).
struct MoveList {
    std::array<ChessMove, 256> moves;
    int count = 0;

    [[nodiscard]] const ChessMove* begin() const { return moves.data(); }
    [[nodiscard]] const ChessMove* end() const { return moves.data() + count; }
    [[nodiscard]] int size() const { return count; }
};

// Every legal move of the side to move: castling (not out of, through or
// into check), en passant, the four promotions, and nothing that leaves the
// mover's king attacked.
void generate_legal(const Position& pos, MoveList& list);

// Leaf nodes of the legal move tree `depth` plies deep.
[[nodiscard]] std::uint64_t perft(const Position& pos, int depth);

enum class GameStatus { Ongoing, Checkmate, Stalemate };
[[nodiscard]] GameStatus game_status(const Position& pos);

}  // namespace mh
