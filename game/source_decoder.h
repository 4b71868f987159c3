// What every way of following a board does for the follower: takes each
// observation, with the time it was seen, and commands the game's record
// (game_log.h); says when time alone would change something, and whether
// the board is away from the game.
#pragma once

#include <limits>

#include "snapshot.h"

namespace mh {

class SourceDecoder {
public:
    virtual ~SourceDecoder() = default;

    // Observation `number`, seen at `time` (seconds on the follower's clock).
    virtual void observe(const Snapshot& board, long number, double time) = 0;
    // The clock has reached `time` with no observation.
    virtual void advance(double time) { (void)time; }
    // The input ended: what waits is settled.
    virtual void finish(double time) { (void)time; }
    // The clock time at which advance would do something with no further
    // observation; infinity when nothing waits.
    [[nodiscard]] virtual double wait_until() const {
        return std::numeric_limits<double>::infinity();
    }
    // The board is away from the game (what it shows fits no reading).
    [[nodiscard]] virtual bool out_of_step() const { return false; }
    // Boards that fit nothing for a while and were passed over.
    [[nodiscard]] virtual long passed_over() const { return 0; }
};

}  // namespace mh
