// What a board or camera reports, as chances: how often a square reads other
// than what stands there (at rest, beside a moving hand, just after a move),
// how often a move is begun, given up or taken back, and how often a whole
// observation is bad. The decoder's costs are the negative logs of these
// chances (nats). Each source has its defaults; a camera's misread rate is
// estimated from the feed as it goes.
#pragma once

#include <cmath>

namespace mh {

struct SourceModel {
    enum class Kind { Board, Occupancy, Camera };
    Kind kind = Kind::Board;

    // A camera's frames each stand for their time: a frame's costs are
    // weighted by the seconds since the one before (at most max_frame
    // seconds) over frame_seconds. Reports of a board count once each.
    double frame_seconds = 0.2;
    double max_frame = 0.4;

    // Chances per square and observation that it reads other than what
    // stands there: at rest; beside the squares of a move under way or just
    // made (a hand over them); on a square the latest move changed, for
    // fresh_seconds after it (a set-down not yet sensed, the hand leaving).
    double misread = 0.001;
    double near_hand = 0.001;
    double fresh = 0.05;
    double fresh_seconds = 2.0;
    // The contents a misread square may show instead, equally likely.
    double confusions = 1;
    // A square that reads wrong the same way as at the observation before:
    // the chance a piece is displaced there (knocked, misplaced, a hand
    // resting over it), and that it stays so at the next observation.
    double displaced = 0.0005;
    double habit_seconds = 0;  // how long it must read so before it is taken as lasting
    double stays = 0.9;        // per frame_seconds
    double stays_gone = 0.9;   // the same for a piece read where none stands
    // Chance per observation that the board is bad as a whole (a hand over
    // it, a frame out of focus): no observation costs more than its log.
    double bad = 1e-6;

    // Chances of the steps of play, per observation: a move begun (or made
    // without being seen under way); a move under way staying so; given up;
    // a move under way whose squares all show it done (the piece let go).
    double move = 0.05;
    double under_way = 0.9;
    double give_up = 0.02;
    // A takeback to an earlier position, and the initial position set up
    // again after a move.
    double takeback = 0.002;
    double new_game = 0.0005;
    // A position set up on the board, away from the game; a camera takes
    // its board for one only when this many squares went wrong at once.
    double set_up = 1e-6;
    int set_up_squares = 1;
    // Occupancy: a capture whose victim's square was never seen empty.
    double unseen_capture = 0.15;
    // A promotion to other than a queen, where the board cannot tell.
    double under_promotion = 0.1;

    // A square that reads the same wrong content this long, while the
    // leading game says otherwise, is a known bias; it then reads so with
    // chance bias_read, and is forgotten once it reads right this long.
    double bias_seconds = 4.0;
    double bias_read = 0.7;
    double bias_clear_seconds = 2.0;

    // Decisions, in nats: a reading's move is played once every other
    // reading costs commit_margin more; a reading costing drop_margin more
    // than the best is dropped, and a move is final once no reading left
    // disagrees. Readings within tie of each other are alike.
    double commit_margin = 2;
    double drop_margin = 20;
    double expand_margin = 8;  // readings costing more than the best by this make no move
    double tie = 0.5;
    // A move is played by the leading reading, whatever the others, once it
    // is this many moves or seconds old.
    int max_open = 8;
    double max_open_seconds = 10;
    // Moves one observation may bridge (reports lost, frames missing).
    int max_plies = 4;
    int beam = 64;
    // The leading reading's cost of an observation from which the board is
    // taken as away from the game.
    double away = 5;

    // Costs, in nats.
    [[nodiscard]] static double nats(double chance) { return -std::log(chance); }
    [[nodiscard]] double cost_misread() const { return nats(misread / confusions); }
    [[nodiscard]] double cost_near() const { return nats(near_hand / confusions); }
    [[nodiscard]] double cost_fresh() const { return nats(fresh / confusions); }
    [[nodiscard]] double cost_bad() const { return nats(bad); }
    [[nodiscard]] double cost_displaced() const { return nats(displaced); }
    [[nodiscard]] double cost_set_up() const { return nats(set_up); }
    [[nodiscard]] double cost_stays() const { return nats(stays); }
    [[nodiscard]] double cost_stays_gone() const { return nats(stays_gone); }  // per frame_seconds
    [[nodiscard]] double cost_bias() const { return nats(bias_read); }
};

// The model's chances as costs in nats, worked out once.
struct SourceCosts {
    explicit SourceCosts(const SourceModel& model)
        : misread(model.cost_misread()),
          near(model.cost_near()),
          fresh(model.cost_fresh()),
          bad(model.cost_bad()),
          displaced(model.cost_displaced()),
          stays(model.cost_stays()),
          stays_gone(model.cost_stays_gone()),
          bias(model.cost_bias()),
          set_up(model.cost_set_up()),
          move(SourceModel::nats(model.move)),
          under_way(SourceModel::nats(model.under_way)),
          give_up(SourceModel::nats(model.give_up)),
          takeback(SourceModel::nats(model.takeback)),
          new_game(SourceModel::nats(model.new_game)),
          unseen_capture(SourceModel::nats(model.unseen_capture)),
          under_promotion(SourceModel::nats(model.under_promotion)) {}
    double misread, near, fresh, bad, displaced, stays, stays_gone, bias, set_up;
    double move, under_way, give_up, takeback, new_game, unseen_capture, under_promotion;
};

// The defaults of each source.
[[nodiscard]] SourceModel board_model();      // every change, pieces exact
[[nodiscard]] SourceModel occupancy_model();  // every change, occupancy only
[[nodiscard]] SourceModel camera_model();     // frames, misread now and then

// Estimates a rate from what has been seen: a prior of `strength`
// observations at the default, then every observation counted.
class RateEstimate {
public:
    RateEstimate(double prior, double strength) : hits_(prior * strength), seen_(strength) {}
    void add(double hits, double seen) {
        hits_ += hits;
        seen_ += seen;
    }
    [[nodiscard]] double rate() const { return hits_ / seen_; }

private:
    double hits_;
    double seen_;
};

}  // namespace mh
