// Random legal games: each move drawn among the legal moves, some kinds of
// move weighted to make them common enough to measure.
#pragma once

#include <cstdint>
#include <vector>

#include "position.h"
#include "random.h"

namespace mh::feeds {

struct GameOptions {
    // Each promotion's piece drawn from queen, rook, bishop and knight
    // (else always a queen).
    bool any_promotion = false;
    // How much more likely than another move a move of each kind is; a move
    // of several kinds weighs their product. All 1: every legal move alike.
    double pawn = 1;
    double castling = 1;
    double en_passant = 1;
    double promotion = 1;

    [[nodiscard]] bool weighted() const {
        return pawn != 1 || castling != 1 || en_passant != 1 || promotion != 1;
    }
};

// A game of up to plies moves from start, ending early at mate or stalemate.
// The moves come from random; the pieces of promotions, when any may be
// chosen, from promotions.
[[nodiscard]] std::vector<ChessMove> random_game(const Position& start, std::uint32_t plies,
                                                 const GameOptions& options, Random& random,
                                                 Random& promotions);

// A position as players set one up to study it: the pieces of a random
// opening, thinned to an ending half the time; either side to move, with
// moves to make, and far from the position `away_from`.
[[nodiscard]] Position random_set_up(const Position& away_from, Random& random);

}  // namespace mh::feeds
