// Follows a board that sees only which squares are occupied (a sensor under
// each square). Each observation is matched against the occupancy that each
// legal move leaves, with the live follower's move tables; what a board
// cannot show is settled by what was seen on the way: a capture is the move
// only if its victim's square was seen empty since the position before it.
// Where two moves still fit, nothing is guessed.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "live.h"

namespace mh {

struct OccupancyOptions {
    // As LiveOptions: an unexplained stretch, or a choice between moves
    // left open, is reported once it has lasted this many observations.
    int settle_observations = DEFAULT_SETTLE_OBSERVATIONS;
    Tag promote = QUEEN;  // the piece a pawn promotes to
};

class Occupancy {
public:
    // strict: stop at the first board that fits nothing.
    explicit Occupancy(const Position& start, OccupancyOptions options = {}, bool strict = false);

    // The occupancy of the starting position.
    [[nodiscard]] BMAP start_occupied() const { return start_occupied_; }

    // Takes the next observation (its `occupied` is all that is used); gives
    // the steps it decides. Valid until the next call.
    std::span<const Step> observe(const Snapshot& snapshot);
    // The board has stood (no observation for the settle time, or the input
    // ended): what is held is reported.
    std::span<const Step> settle();

    // Something waits to be settled.
    [[nodiscard]] bool holding() const {
        return (held_.has_value() && !reported_) || !choices_.empty();
    }
    // A board that fits nothing stands, held or reported: the game waits
    // for the board to come back.
    [[nodiscard]] bool out_of_step() const { return held_.has_value(); }
    // Moves that fit alike were reported (or, strict, a board that fits
    // nothing): the game cannot be followed on.
    [[nodiscard]] bool stopped() const { return stopped_ || replay_.stopped(); }
    [[nodiscard]] Replay& replay() { return replay_; }
    [[nodiscard]] const Replay& replay() const { return replay_; }
    [[nodiscard]] long observations() const { return number_; }
    [[nodiscard]] long passed_over() const { return passed_over_; }

private:
    // How an occupancy fits the moves of a table.
    struct Fit {
        std::vector<ChessMove> results;  // moves whose result it is, by the capture rule
        bool in_progress = false;
    };
    void fit(const MoveTable& table, BMAP seen, BMAP seen_empty, Fit& out) const;
    bool explain(const Snapshot& snapshot);
    bool resolve_choice(const Snapshot& snapshot);
    void commit(const Snapshot& snapshot, int number, ChessMove move);
    void correct(const Snapshot& snapshot, int number, ChessMove move);
    void hold_choices(const Snapshot& snapshot);
    void settle_choices();
    bool go_back(const Snapshot& snapshot);
    void push_step(const Snapshot& snapshot);
    void report_held();
    void report_choice();
    void track_segment();

    OccupancyOptions options_;
    Replay replay_;
    BMAP start_occupied_;
    MoveTable now_;
    MoveTable before_;
    bool open_ = false;
    BMAP empty_now_ = 0;     // squares seen empty since the current position
    BMAP empty_before_ = 0;  // since the position before the open move
    // The occupancy after each ply of the current segment, by key, to find
    // the ply a takeback goes to (its position is rebuilt from the game).
    PlyIndex occupied_;
    int segment_number_ = 0;
    // Readings that still fit alike, with the observation that showed them:
    // a move from the current position, the last move corrected, or the
    // other side's move under way (the current position stays).
    struct Choice {
        enum class Kind { Commit, Correct, Stay };
        Kind kind = Kind::Commit;
        ChessMove move{};
    };
    std::vector<Choice> choices_;
    BMAP choice_empty_ = 0;   // squares seen empty since
    BMAP choice_latest_ = 0;  // the latest occupancy seen
    Snapshot choice_snapshot_;
    int choice_number_ = 0;
    long choice_count_ = 0;
    Fit scratch_;
    MoveTable choice_table_;
    std::vector<Step> steps_;
    std::optional<Snapshot> held_;
    int held_number_ = 0;
    long held_count_ = 0;
    bool reported_ = false;  // the held stretch was reported already
    bool stopped_ = false;
    int number_ = 0;
    long passed_over_ = 0;
};

}  // namespace mh
