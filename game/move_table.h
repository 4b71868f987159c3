// The legal moves of a position by what each does to the board: which
// legal move gives a board seen, or whether the board is one half made, in
// a few bit operations per move. The one answer to that question for every
// way of following a game.
#pragma once

#include <array>
#include <vector>

#include "movegen.h"

namespace mh {

// What one legal move does to the board: the squares it changes and what it
// leaves on them. A board is the move's result, or the move half made, by a
// few bit operations per move.
struct MoveEffect {
    ChessMove move;
    BMAP changed = 0;
    std::array<BMAP, 8> left{};  // the bitmaps after the move, on `changed` only
};

// What a legal move from pos does (the same as playing it and comparing).
[[nodiscard]] MoveEffect move_effect(const Position& pos, ChessMove move);

// The squares among `diff` (where a board seen differs from the position
// the move is played from) that do not hold what the move leaves there.
[[nodiscard]] BMAP mismatch(const MoveEffect& effect, const Position& seen, BMAP diff);
// Whether the board seen is the move's result.
[[nodiscard]] inline bool gives(const MoveEffect& effect, const Position& seen, BMAP diff) {
    return diff == effect.changed && mismatch(effect, seen, diff) == 0;
}

// The legal move from pos whose result is the board seen (`moves` holds
// pos's legal moves, `diff` where the two differ): only a move from a
// square the board shows vacated to a differing one is looked at.
[[nodiscard]] const ChessMove* move_giving(const Position& pos, const MoveList& moves,
                                           const Position& seen, BMAP diff);

// The squares a move from pos could still be carried on to: a slider's
// further squares on its line, a pawn's double step, castling for a king or rook that made
// castling's first part; with the move's own target. Empty when nothing
// extends it.
[[nodiscard]] BMAP extension_squares(const Position& pos, ChessMove move);

// The effects of every legal move from one position.
class MoveTable {
public:
    void build(const Position& pos);
    [[nodiscard]] const Position& position() const { return pos_; }
    [[nodiscard]] const std::vector<MoveEffect>& effects() const { return effects_; }

    struct Fit {
        const MoveEffect* result = nullptr;  // the move whose result the board is
        bool in_progress = false;            // every differing square is one a move changes,
                                             // empty or holding what that move leaves there
    };
    // How `seen` fits the moves; `diff` is board_difference(position(), seen),
    // not empty.
    [[nodiscard]] Fit fit(const Position& seen, BMAP diff) const;

private:
    Position pos_;
    std::vector<MoveEffect> effects_;
    MoveList list_;
};

}  // namespace mh
