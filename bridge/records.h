// Adapters between the design's records and the rules: a State as a
// position to play from, and a rules move as a move record.
#pragma once

#include <optional>
#include <string>

#include "move.h"
#include "position.h"
#include "state.h"

namespace mh {

// From a State: its pieces and side to move, castling rights inferred, no
// en passant. Empty, with *error set, for a State that cannot be played from.
[[nodiscard]] std::optional<Position> position_from_state(const State* state,
                                                          std::string* error = nullptr);

// The move record of a legal move of pos: piece, squares, m_tag 1 and the
// rook's old square for castling, the promotion piece, the side that moves.
[[nodiscard]] Move* move_record(const Position& pos, ChessMove move);

}  // namespace mh
