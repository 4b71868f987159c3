// What a hand does to the board outside the moves of the game (a piece
// nudged, knocked over, a position set up): the boards each source shows.
#pragma once

#include <cstdint>
#include <vector>

#include "squares.h"

namespace mh::feeds {

// One square's content changed by a hand (EMPTY: the piece taken off), then
// the board left as it is for pause_ms (0: the hand goes on at once).
struct Action {
    Square sq = NO_SQUARE;
    std::uint8_t code = 0;
    std::int64_t pause_ms = 0;
};
using Actions = std::vector<Action>;

}  // namespace mh::feeds
