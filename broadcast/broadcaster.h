// Following every board of a broadcast at once, in one thread: each board's
// source polled, its game followed, and the folder kept up to date: one PGN
// per game and one of each round, rewritten after every move by writing a
// new file and renaming it over the old (a reader never sees half a file),
// and a status file per board. One board's faults show in its status and
// touch no other board.
#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broadcast_file.h"
#include "follower.h"

namespace mh {

// Writes `text` to folder/name by way of a new file renamed over it.
bool write_file_atomically(const std::string& folder, const std::string& name,
                           std::string_view text, std::string* why);

struct ServeAddress {
    std::string host = "127.0.0.1";
    int port = 0;
};

// Where the folder is served over HTTP: "HOST:PORT", or ":PORT" / "PORT" for loopback; empty, with
// *why, else.
[[nodiscard]] std::optional<ServeAddress> serve_address(std::string_view text, std::string* why);

class Broadcaster {
public:
    // Notes for people ("board 3: board lost ..."), as they come.
    using NoteSink = std::function<void(std::string_view)>;

    Broadcaster(BroadcastPlan plan, FollowerOptions follow, NoteSink notes);
    ~Broadcaster();
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;

    // Makes the folder and writes every board's first status; false, with
    // *why, when the folder cannot be written.
    bool start(std::string* why);
    // Follows until `stop` is set (woken by `wake_fd` becoming readable).
    void run(const volatile std::sig_atomic_t& stop, int wake_fd);
    // Every game closes and every file is written a last time.
    void finish();

    [[nodiscard]] const std::string& folder() const;
    // Files that could not be written (the last reason), empty when none.
    [[nodiscard]] const std::string& write_error() const;

    // One turn of the loop at `now` seconds, polling at most `wait`
    // seconds (for figures and tests that drive the loop themselves).
    void turn(double now, double wait);
    // Moves played on every board so far (a game's file is rewritten in
    // the turn that sees its move).
    [[nodiscard]] long moves_seen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mh
