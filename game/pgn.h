// The game as PGN, the text every chess program opens: the Seven Tag Roster
// (unknown values "?"), SetUp and FEN for a game that does not start from
// the initial position, and the moves in SAN in lines under 80 characters.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "position.h"

namespace mh {

// "1-0" or "0-1" when the side to move is checkmated, "1/2-1/2" when
// stalemated, else "*".
[[nodiscard]] std::string_view game_result(const Position& last);

// Appends one game, ended by an empty line; moves are legal from start on.
void pgn_append(std::string& out, const Position& start, std::span<const ChessMove> moves);

}  // namespace mh
