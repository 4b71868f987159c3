// One board's game as its observations come: the follower, made at the
// first observation for a board of pieces or of occupancy as the board
// turns out to be, and its time, in which a board's time away does not
// count. Shared by replay --board and the broadcast.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "board_feed.h"
#include "follower.h"

namespace mh {

// Where the events and notes of a game followed go.
class BoardRunOutput {
public:
    virtual ~BoardRunOutput() = default;
    virtual void events(std::span<const Event> events) = 0;
    // A line for people: the board connected, lost, back, turned round.
    virtual void note(std::string_view text) = 0;
    // The run is about to wait: what was written goes out now.
    virtual void flush() {}
};

class GameFollowing {
public:
    // feed: the board's feed, when the observations come from one (its
    // notes are passed on, its time away left out).
    GameFollowing(const FollowerOptions& options, BoardRunOutput& output,
                  BoardFeed* feed = nullptr);

    // The feed's notes and observations.
    void take();
    void push(Snapshot snapshot);
    // When the follower has something to do with no observation, in the
    // caller's time; infinity when nothing waits.
    [[nodiscard]] double deadline() const;
    // The caller's time is `now`: what waited until then is done.
    void advance(double now);
    // The input ended: the counts of what was skipped, then the follower's
    // last events (once: later calls do nothing). Nothing is taken after it.
    void finish();

    [[nodiscard]] const Follower* follower() const { return follower_ ? &*follower_ : nullptr; }

private:
    [[nodiscard]] double away() const { return feed_ ? feed_->away_seconds() : 0; }

    FollowerOptions options_;
    BoardRunOutput& output_;
    BoardFeed* feed_;
    std::optional<Follower> follower_;
    double time_ = 0;
    std::string refused_;
    bool finished_ = false;
};

}  // namespace mh
