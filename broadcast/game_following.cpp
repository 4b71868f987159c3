/*
 * Passes board snapshots to a follower and its events on to the output. take() drains the feed
 * through push(), advance() ticks the follower when no snapshot has come by deadline(), and
 * finish() drains once more before closing the game. They share time_, the game time reached,
 * which excludes time the board was away, whereas deadline() and advance() deal in wall time.
 */
#include "game_following.h"

#include <algorithm>
#include <limits>

#include "recording.h"

namespace mh {

GameFollowing::GameFollowing(const FollowerOptions& options, BoardRunOutput& output,
                             BoardFeed* feed)
    : options_(options), output_(output), feed_(feed) {}

void GameFollowing::take() {
    if (!feed_) return;
    for (const std::string& note : feed_->notes()) output_.note(note);
    feed_->notes().clear();
    for (Snapshot& snapshot : feed_->observations()) push(std::move(snapshot));
    feed_->observations().clear();
}

void GameFollowing::push(Snapshot snapshot) {
    // The game's time leaves out the time its board was away.
    if (snapshot.time >= 0) snapshot.time = recorded_time(snapshot.time - away());
    // Made at the first snapshot, whose kind fixes the source for the whole game.
    if (!follower_) {
        options_.source = snapshot.occupancy_only ? Source::Occupancy : Source::Live;
        follower_.emplace(options_);
    }
    try {
        output_.events(follower_->push(snapshot));
        // Cleared on success, so the same refusal is told again if it comes back later.
        refused_.clear();
    } catch (const FollowError& error) {
        // Not yet a board to start from: said once, and waited for.
        if (error.what() != refused_) output_.note(error.what());
        refused_ = error.what();
    }
    // Never moves back, even for a snapshot with a negative or older time.
    time_ = std::max(time_, snapshot.time);
}

double GameFollowing::deadline() const {
    if (!follower_ || (feed_ && feed_->away())) return std::numeric_limits<double>::infinity();
    // Away time is added back to give wall time: 100 reached, a limit of 2 and 30 away give 132.
    return time_ + follower_->wait_limit() + away();
}

void GameFollowing::advance(double wall) {
    if (feed_ && feed_->away()) return;
    const double now = recorded_time(wall - away());
    // The last test keeps the tick's step above zero.
    if (follower_ && wall >= deadline() && now > time_) {
        output_.events(follower_->tick(now - time_));
        time_ = now;
    }
}

void GameFollowing::finish() {
    if (finished_) return;
    finished_ = true;
    if (feed_) {
        // The last observations must reach the follower before it is finished.
        take();
        if (const long skipped = feed_->reader().counts().skipped; skipped > 0)
            output_.note(std::to_string(skipped) + (skipped == 1 ? " message" : " messages") +
                         " skipped (a bad check, cut short or of an unknown kind)");
    }
    if (follower_ && !follower_->finished()) output_.events(follower_->finish());
}

}  // namespace mh
