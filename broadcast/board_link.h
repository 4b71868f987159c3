// A board on a device: opened with its family's line settings, its bytes
// read into its feed and the feed's requests written to it; when it goes
// away (a read error, a hang-up, silence) it is closed and opened again
// every second, and the game goes on when it is back. Everything it does
// can be recorded, to be replayed later.
#pragma once

#include <poll.h>

#include <string>

#include "board_feed.h"
#include "recording.h"

namespace mh {

inline constexpr double RETRY_SECONDS = 1.0;

class BoardLink {
public:
    BoardLink(BoardKind kind, std::string path, BoardOptions options);
    ~BoardLink();
    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;

    void record_to(Recorder* recorder) { recorder_ = recorder; }

    // The descriptor to poll (-1 while closed) and what to poll it for.
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] short events() const;
    // After poll (revents of fd, 0 when woken for a deadline): reads,
    // writes, opens or closes as due.
    void service(double now, short revents);
    // When service has something to do without the descriptor.
    [[nodiscard]] double next_deadline() const;

    [[nodiscard]] BoardFeed& feed() { return feed_; }
    [[nodiscard]] bool open() const { return fd_ >= 0; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Why the device could not be opened last (empty once it is).
    [[nodiscard]] const std::string& open_error() const { return open_error_; }

private:
    void try_open(double now);
    void lose(double now, const std::string& why);
    void send(double now);

    BoardFeed feed_;
    std::string path_;
    LineSettings line_;
    Recorder* recorder_ = nullptr;
    int fd_ = -1;
    bool writable_ = false;
    double retry_at_ = 0;
    double opened_at_ = 0;
    std::string pending_;  // requests not yet written
    std::string open_error_;
};

}  // namespace mh
