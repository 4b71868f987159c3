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

    // Each square's readings are a chain of modes. Reading: it reads what
    // stands there, but now and then another content (the chances per
    // observation below, shared among `confusions` contents). Covered: a
    // hand or sleeve over it, so what it reads tells nothing. Stuck: it
    // reads one wrong content whatever stands there (a recogniser's lasting
    // misread, a tall piece hiding it, a dead sensor, a set-down not yet
    // sensed).
    //
    // Chances per square and observation that it misreads: at rest; beside
    // the squares of a move under way or just made (a hand over them); on a
    // square the latest move changed, for fresh_seconds after it.
    double misread = 0.001;
    double near_hand = 0.001;
    double fresh = 0.05;
    double fresh_seconds = 2.0;
    double confusions = 1;
    // A sensor board's report stands until the next: the chance per second
    // that a misread keeps standing (a camera's frames are samples: 1);
    // what lasts is a square stuck.
    double misread_stays = 0.03;
    // Chances per observation that a square becomes covered: beside a move
    // under way or just made, beside a square covered already, and
    // elsewhere (a hand resting while the player thinks). Sensor boards see
    // no hands: 0. What a covered square reads is the hand's, whatever
    // stands there: empty with chance cover_empty, else any piece; it
    // reads so until the hand shifts (a new reading drawn). How long a
    // hand stays has a tail too: beyond t seconds with chance
    // (1 + t / cover_lasts) ^ -cover_tail.
    double cover_near = 0;
    double cover_spread = 0;
    double cover = 0;
    double cover_empty = 0.3;
    double cover_lasts = 1;
    double cover_tail = 2;
    // The chance per second that a square stays covered with no covered
    // square beside it, away from any move (a hand is one).
    double cover_alone = 0.1;
    // Chances per observation that a square sticks: on a square the latest
    // move changed, and elsewhere. How long it stays so has a long tail (a
    // passing fault, or a dead sensor for the whole game): it lasts beyond
    // t seconds with chance (1 + t / stuck_lasts) ^ -stuck_tail.
    double stick_fresh = 0.05;
    double stick = 1e-4;
    double stuck_lasts = 0.5;
    double stuck_tail = 3;
    // A stuck square reading what stands there is no longer seen to be
    // stuck: the chance per second that it still is.
    double stuck_fades = 0.3;
    // A square behind a tall piece, once the camera is found to look so
    // (camera only), sticks on that piece's reading with this chance.
    double shadow = 0.3;
    double shadow_any = 0.005;  // the same for a piece not yet seen to hide
    // A square named as a known bias sticks on its reading with this chance.
    double bias_sticks = 0.7;
    // A square stuck this long reads wrong lastingly, no passing misread.
    double lasting_seconds = 0;
    // Chance per observation that the board is bad as a whole (a hand over
    // it, a frame out of focus): no observation costs more than its log.
    // Each reading is then followed both as told nothing by such a frame
    // and as having learnt from it (what lasts is learnt).
    double bad = 1e-6;

    // Chances of the steps of play, per observation: a move begun (or made
    // without being seen under way); a move under way staying so; given up;
    // a move under way whose squares all show it done (the piece let go).
    double move = 0.05;
    // A sensor board's piece lifted with no move to make (touched, lifted
    // in error), of every move begun.
    double touched = 0.3;
    // A piece slid along its line (a bishop, rook or queen; a pawn's double
    // step) under way shows on a square on its way (dragged).
    double dragged = 0.5;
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
    double unseen_capture = 0.1;
    // A promotion to other than a queen, where the board cannot tell.
    double under_promotion = 0.1;

    // A square stuck this long on a wrong content, while the leading game
    // is at rest, is named as a known bias.
    double bias_seconds = 4.0;

    // Decisions, in nats: a reading's move is played once every other
    // reading costs commit_margin more; a reading costing drop_margin more
    // than the best is dropped, and a move is final once no reading left
    // disagrees. Readings within tie of each other are alike.
    double commit_margin = 2;
    double drop_margin = 20;
    double expand_margin = 8;  // readings costing more than the best by this make no move
    double tie = 0.5;
    // Readings alike for this long are not waited on: the leader's move is played.
    double tie_seconds = 2;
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
    [[nodiscard]] static double nats(double chance) {
        return chance > 0 ? -std::log(chance) : 1e30;
    }
};

// The model's chances as costs in nats, worked out once. Staying costs are
// per second.
struct SourceCosts {
    explicit SourceCosts(const SourceModel& model)
        : misread(SourceModel::nats(model.misread / model.confusions)),
          near(SourceModel::nats(model.near_hand / model.confusions)),
          fresh(SourceModel::nats(model.fresh / model.confusions)),
          misread_stays(SourceModel::nats(model.misread_stays)),
          cover_reads_empty(SourceModel::nats(model.cover_empty)),
          cover_reads_piece(SourceModel::nats((1 - model.cover_empty) / 12)),
          cover_near(SourceModel::nats(model.cover_near)),
          cover_spread(SourceModel::nats(model.cover_spread)),
          cover(SourceModel::nats(model.cover)),
          cover_alone(SourceModel::nats(model.cover_alone)),
          stick_fresh(SourceModel::nats(model.stick_fresh)),
          stick(SourceModel::nats(model.stick)),
          stuck_fades(SourceModel::nats(model.stuck_fades)),
          bias(SourceModel::nats(model.bias_sticks)),
          shadow(SourceModel::nats(model.shadow)),
          shadow_any(SourceModel::nats(model.shadow_any)),
          bad(SourceModel::nats(model.bad)),
          set_up(SourceModel::nats(model.set_up)),
          move(SourceModel::nats(model.move)),
          dragged(SourceModel::nats(model.dragged)),
          touched(SourceModel::nats(model.touched)),
          under_way(SourceModel::nats(model.under_way)),
          give_up(SourceModel::nats(model.give_up)),
          takeback(SourceModel::nats(model.takeback)),
          new_game(SourceModel::nats(model.new_game)),
          unseen_capture(SourceModel::nats(model.unseen_capture)),
          under_promotion(SourceModel::nats(model.under_promotion)) {}
    double misread, near, fresh, misread_stays;
    double cover_reads_empty, cover_reads_piece, cover_near, cover_spread, cover, cover_alone;
    double stick_fresh, stick, stuck_fades, bias, shadow, shadow_any;
    double bad, set_up;
    double move, dragged, touched, under_way, give_up, takeback, new_game, unseen_capture,
        under_promotion;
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
