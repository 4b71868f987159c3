// Follows a live board: an electronic board or a camera that reports the
// board after every change (a piece lifted, a piece set down, a frame). Each
// observation is taken against the last committed position; half-made moves
// pass in silence, the last move may be corrected while the opponent has not
// moved, and a board that fits nothing is reported only once it has settled.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "follower.h"
#include "movegen.h"
#include "replay.h"

namespace mh {

struct LiveOptions {
    // Unexplained boards that last this many observations in a row are
    // reported: at once when the latest board stands (a camera repeating
    // its frame), else as soon as the next board leads on from the latest
    // one (a move made from it, whole or half).
    int settle_observations = DEFAULT_SETTLE_OBSERVATIONS;
};

class Live {
public:
    explicit Live(const Snapshot& first, LiveOptions options = {}, bool strict = false);

    // Takes the next observation; gives the steps it decides (none while a
    // move is half made or an unexplained board is held). Valid until the
    // next call.
    std::span<const Step> observe(const Snapshot& snapshot);
    // The same, as observation `number` (a decoder hands on boards it has
    // settled, numbered as they were seen).
    std::span<const Step> observe(const Snapshot& snapshot, int number);
    // The board has stood (no observation for the settle time, or the input
    // ended): a held board is reported.
    std::span<const Step> settle();

    // An unexplained board waits to be settled.
    [[nodiscard]] bool holding() const { return held_.has_value(); }
    [[nodiscard]] Replay& replay() { return replay_; }
    [[nodiscard]] const Replay& replay() const { return replay_; }
    [[nodiscard]] long observations() const { return number_; }
    // Unexplained boards that were explained again before they settled.
    [[nodiscard]] long passed_over() const { return passed_over_; }

private:
    bool explain(const Snapshot& snapshot);
    bool commit(const Snapshot& snapshot, const MoveEffect& effect);
    bool try_other_side(const Snapshot& snapshot, BMAP diff);
    void hold(const Snapshot& snapshot);
    [[nodiscard]] bool leads_on(const Snapshot& from, const Snapshot& next);
    void report_held();
    void push_step(const Snapshot& snapshot);

    Replay replay_;
    LiveOptions options_;
    MoveTable now_;     // from the current position
    MoveTable before_;  // from the position before the open move
    bool open_ = false;
    std::vector<Step> steps_;
    // The unexplained stretch: its first board (the one diagnosed) and its
    // latest (the one the game goes on from).
    std::optional<Snapshot> held_;
    Snapshot latest_;
    MoveTable resume_;  // from the latest board, to see whether play leads on
    int held_number_ = 0;
    int held_repeats_ = 0;  // of the latest board, in a row
    long held_count_ = 0;   // observations in the held stretch
    bool lasted_ = false;   // the stretch has lasted its observations
    int number_ = 0;
    long passed_over_ = 0;
    // Moves removed by an unbroken chain of takebacks, in order: put back if
    // the chain ends at the initial position (the board reset to start again).
    std::vector<ChessMove> taken_back_;
    std::vector<double> taken_back_times_;
    std::vector<ChessMove> tail_;
    std::vector<double> tail_times_;
    static constexpr std::size_t kTakenBackKept = 512;
};

}  // namespace mh
