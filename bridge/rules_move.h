// The move between two position texts under the rules of chess: the one
// legal move that leads from the first position to the second board, as the
// move record that move_handler writes.
#pragma once

#include <string>

#include "move.h"
#include "position.h"
#include "position_text.h"

namespace mh {

struct RulesMove {
    enum class Outcome {
        Found,       // move and record hold the move
        NoMove,      // no legal move gives the second board; reason names the closest
        Unplayable,  // the first position cannot be played from; reason says why
    };
    Outcome outcome = Outcome::NoMove;
    Position from{};  // the first position as played from (en passant square included)
    ChessMove move;
    MovePtr record;
    std::string reason;
};

// The first position is played from with the side its header names and the
// castling rights its kings and rooks on their home squares allow. It gets an
// en passant square only when no move matches without one and a capture en
// passant on a square the last move could have opened gives the second board.
// Only the pieces of the second position are compared, not its side.
[[nodiscard]] RulesMove rules_move(const PositionText& first, const PositionText& second);
// The same from a first position given whole (a FEN): played from with its
// side, castling rights and en passant square; an en passant square is
// guessed as above only when the FEN did not say (guess_en_passant).
[[nodiscard]] RulesMove rules_move(const Position& first, const PositionText& second,
                                   bool guess_en_passant);

}  // namespace mh
