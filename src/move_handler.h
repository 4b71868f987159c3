// Works out the move that leads from the current state to a new state.
#pragma once

#include <ostream>
#include <string>

#include "move.h"
#include "state.h"

namespace mh {

// Why determine_move gave no move.
enum class NoMove {
    None,                 // a move was determined
    NoCurrentState,       // cur_state_set was never called
    BadSide,              // the current state's side to move is not a colour
    Pawn,                 // a pawn of the side to move changed
    CastlingUnmatched,    // king and rook moved, but the king's square was not found
    NothingChanged,       // no piece of the side to move changed
    SourceNotFound,       // no square of the moved piece type was vacated
    DestinationNotFound,  // the moved piece type gained no single square
    RookSourceNotFound,   // castling: no rook square was vacated
};

// Compares, for the current state's side to move, each piece type's squares
// before and after, and returns the move (castling when king and rook both
// changed), or null with the reason in *why and, for the reasons that concern
// one piece type, that type in *piece. Traces its work to trace, flushing
// after every item. Neither state is changed.
[[nodiscard]] Move* determine_move(const State* new_state, std::ostream& trace = standard_output(),
                                   NoMove* why = nullptr, Tag* piece = nullptr);

// The reason in words, as "a pawn moved" or "the knight's destination was
// not found"; piece is the type determine_move gave with it.
[[nodiscard]] std::string no_move_reason(NoMove why, Tag piece);

}  // namespace mh
