// A board's reader and what happens to its connection, told the same way
// whether a live link or a recording drives it: observations for the
// follower, and notes for people (the board connected, lost, back, turned
// round).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board_reader.h"

namespace mh {

class BoardFeed {
public:
    BoardFeed(BoardKind kind, BoardOptions options);

    // The link is (re)opened: the handshake goes to requests().
    void connected(double time);
    void bytes(double time, std::string_view bytes);
    void lost(double time, const std::string& why);
    // The device could not be opened (said once for each new reason).
    void cannot_open(const std::string& why);
    void tick(double time);
    [[nodiscard]] double next_tick() const { return reader_->next_tick(); }

    [[nodiscard]] BoardReader& reader() { return *reader_; }
    [[nodiscard]] const BoardReader& reader() const { return *reader_; }
    [[nodiscard]] std::vector<Snapshot>& observations() { return reader_->observations(); }
    [[nodiscard]] std::string& requests() { return reader_->requests(); }
    // Lines for people, oldest first; the caller takes them.
    [[nodiscard]] std::vector<std::string>& notes() { return notes_; }

    // The board has talked since the link was last opened.
    [[nodiscard]] bool talking() const { return talking_; }
    [[nodiscard]] int losses() const { return losses_; }
    // The board is lost and has not talked since; the seconds it has been
    // away in all, up to its last return. A game's time stands still
    // while its board is away: its last board is neither settled nor
    // judged until the board is back.
    [[nodiscard]] bool away() const { return away_; }
    [[nodiscard]] double away_seconds() const { return away_seconds_; }

private:
    std::unique_ptr<BoardReader> reader_;
    std::vector<std::string> notes_;
    bool open_ = false;
    bool talking_ = false;
    bool ever_talked_ = false;
    bool told_turned_ = false;
    std::string open_error_;
    int losses_ = 0;
    bool away_ = false;
    double away_since_ = 0;
    double away_seconds_ = 0;
};

}  // namespace mh
