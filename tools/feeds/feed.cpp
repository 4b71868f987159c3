/*
 * Turns a game's moves and glitches into a feed, as camera frames or as reports of positions.
 * Frames go from frames_ straight to writer_; reports go through reports_, which is the driver
 * when it has noise to make and the writer otherwise. begin must come first, since play and
 * new_game use scores_.back(), and finish last, when the driver writes its reports.
 */
#include "feed.h"

#include "fen.h"
#include "notation.h"

namespace mh::feeds {

namespace {

// The writer of a feed: a camera writes placements, timed unless asked not to.
Writer make_writer(const FeedOptions& options) {
    if (options.camera) return Writer(Form::Placement, options.flip, !options.untimed);
    return Writer(options.form, options.flip, options.times);
}

}  // namespace

// The initialisers lean on one another: driver_ keeps a reference to writer_, reports_ picks one
// of the two, and steps_ takes reports_, so the members must be declared in that order.
Feed::Feed(const FeedOptions& options, Random& random)
    : options_(options),
      writer_(make_writer(options)),
      driver_(options.driver_noise.any()
                  ? std::make_unique<BoardDriver>(writer_, options.driver_noise,
                                                  options.form == Form::Occupancy, options.seed)
                  : nullptr),
      reports_(driver_ ? static_cast<Reports&>(*driver_) : writer_),
      // A driver works on the changes' times, written or not.
      steps_(reports_, random, options.change_noise, options.form == Form::Occupancy,
             options.times || driver_ != nullptr, options.seed),
      frames_(writer_, random, options.camera_options, options.flip, options.seed) {}

Feed::~Feed() = default;

void Feed::begin(const Position& pos) {
    pos_ = pos;
    starts_.push_back(pos);
    scores_.emplace_back();
    if (options_.camera)
        frames_.stand(pos.board);
    else
        reports_.report(pos, "start", 0, false);
}

// Number and notation are taken before pos_ moves on: at fullmove 12 White's caption starts "12. "
// and Black's "12... ".
void Feed::play(ChessMove move) {
    std::string caption = std::to_string(pos_.fullmove) + (pos_.side == WHITE ? ". " : "... ");
    const std::string san = san_text(pos_, move);
    caption += san;
    scores_.back().add(pos_, move, san);
    if (options_.camera) {
        frames_.move(pos_, move);
        pos_ = mh::play(pos_, move);
        frames_.stand(pos_.board);
        return;
    }
    if (options_.changes) steps_.write(pos_, move, caption);
    pos_ = mh::play(pos_, move);
    plain_time_ += 2000;
    reports_.report(pos_, caption, options_.changes ? steps_.time() : plain_time_, true);
}

void Feed::glitch(Glitch glitch, ChessMove next, Random& random) {
    if (glitch == Glitch::Knocked) act(knocked_piece(pos_, random, log_), "knocked");
    if (glitch == Glitch::Undo) act(undone_move(pos_, next, random, log_), "undone");
}

void Feed::new_game(const Position& start, const Actions& actions, Glitch glitch) {
    log_ += "{\"glitch\":\"" + std::string(glitch_name(glitch)) +
            "\",\"after_ply\":" + std::to_string(scores_.back().plies()) + ",\"fen\":\"" +
            fen_text(start) + "\"}\n";
    act(actions, "new game");
    // Saved before pos_ is overwritten. The running game's position is added only by ends(), so
    // after one new game starts_ and ends() both hold two.
    ends_.push_back(pos_);
    pos_ = start;
    starts_.push_back(start);
    scores_.emplace_back();
}

// Leaves pos_ alone, so the next move is played from the position before the actions.
void Feed::act(const Actions& actions, const std::string& caption) {
    if (options_.camera) {
        const Board board = frames_.act(pos_.board, pos_.side, actions);
        frames_.stand(board);
    } else {
        steps_.act(pos_, actions, caption);
    }
}

std::vector<Position> Feed::ends() const {
    std::vector<Position> ends = ends_;
    ends.push_back(pos_);
    return ends;
}

void Feed::finish() {
    if (driver_)
        driver_->finish(log_);
    else
        writer_.flush();
}

}  // namespace mh::feeds
