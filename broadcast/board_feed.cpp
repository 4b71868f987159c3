/*
 * Turns the link's events into reader calls and notes for people. An opened link counts as talking
 * only once the reader's message count rises, so a silent port announces nothing. An absence runs
 * from the loss of a talking board to its next message, across any reopenings between.
 */
#include "board_feed.h"

namespace mh {

BoardFeed::BoardFeed(BoardKind kind, BoardOptions options)
    : reader_(make_board_reader(kind, options)) {}

void BoardFeed::cannot_open(const std::string& why) {
    // connected() clears the stored reason, so the same failure is told again after a successful
    // opening.
    if (why != open_error_) notes_.push_back("cannot open: " + why + "; retrying");
    open_error_ = why;
}

void BoardFeed::connected(double time) {
    open_error_.clear();
    reader_->connect(time);
    open_ = true;
    talking_ = false;
}

void BoardFeed::bytes(double time, std::string_view bytes) {
    // Taken before take(), so only messages from these bytes count.
    const long heard = reader_->counts().messages;
    reader_->take(bytes, time);
    if (!talking_ && reader_->counts().messages > heard) {
        talking_ = true;
        // Lost at 100, reopened at 105, first message at 107: adds 7 seconds.
        if (away_) away_seconds_ += time - away_since_;
        away_ = false;
        notes_.push_back(ever_talked_ ? "board back" : "board connected");
        ever_talked_ = true;
    }
    // Never reset, so a reconnection does not repeat the note.
    if (!told_turned_ && reader_->orientation_decided() && reader_->turned_round()) {
        told_turned_ = true;
        notes_.push_back("board turned round: its squares are read from Black's side");
    }
}

void BoardFeed::lost(double time, const std::string& why) {
    // Told once: a board that never talked since it was opened again is
    // still away.
    const bool was_talking = talking_;
    open_ = false;
    talking_ = false;
    if (!was_talking) return;
    away_ = true;
    away_since_ = time;
    ++losses_;
    notes_.push_back("board lost (" + why + "); the game is kept, retrying");
}

void BoardFeed::tick(double time) { reader_->tick(time); }

}  // namespace mh
