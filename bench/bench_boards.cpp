// Figures of the board readers and the broadcast (make bench):
//   latency FEED     each family's fake board on a pseudo-terminal plays the
//                    feed's changes; the time from the last byte of each
//                    move's set-down to its move event, through the
//                    device, the reader and the follower
//   round DIR N SECONDS  N boards, FIFOs of the feeds DIR/1.txt ... (one
//                    line each, 2 a second per board), followed by one
//                    broadcast in this thread for SECONDS: the CPU share,
//                    the time from a line written to its turn done, and
//                    from a move's line to its game's file rewritten
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board_link.h"
#include "broadcaster.h"
#include "fake_boards.h"
#include "game_following.h"

namespace {

using namespace mh;
using Clock = std::chrono::steady_clock;

// An unreadable file gives an empty string, the same as an empty one; round() then leaves that
// board without lines.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// User plus system time of the whole process, all threads together. It counts from the start of
// the process, so only the difference of two calls measures a stretch of work.
double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// In milliseconds as used here; all zero when there were no samples.
struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Takes its own copy, so sorting leaves the caller's samples in the order they were measured.
Percentiles percentiles(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    // The index is cut down to a whole number, with no interpolation. Of 10 values the median is
    // index 4 (from 4.5) and p99 index 8 (from 8.91), so with few samples p99 can lie below the
    // maximum.
    auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
    return {at(0.5), at(0.99), values.back()};
}

// Counts the moves a follower gives.
struct MoveCount : BoardRunOutput {
    // A running total, never reset: latency() notes it before a write and waits for it to grow.
    int moves = 0;
    void events(std::span<const Event> events) override {
        for (const Event& event : events)
            if (event.kind == Event::Kind::Move) ++moves;
    }
    void note(std::string_view) override {}
};

// Plays both ends in one thread: this function writes the board's bytes to the master side, while
// run() services the link on the slave side and feeds the follower. Each family gets a fresh
// terminal, link and follower; a terminal that cannot be set up ends the whole run with 1.
int latency(const std::string& feed_path) {
    const std::vector<fake::Cells> feed = fake::feed_cells(file_text(feed_path));
    const Position initial = initial_position();
    std::printf("%-10s %8s %12s %12s %12s\n", "family", "moves", "median ms", "p99 ms", "max ms");
    for (const fake::Fake kind : {fake::Fake::Dgt, fake::Fake::ChessLink, fake::Fake::Certabo,
                                  fake::Fake::Chessnut, fake::Fake::SquareOff}) {
        // O_NOCTTY keeps the terminal from becoming the controlling one. The slave cannot be
        // opened until it is granted and unlocked, so both come before the link is given its name.
        // The master is made non-blocking because run() reads it on every pass, mostly with
        // nothing there.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 1;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        BoardLink link(fake::family(kind), ::ptsname(master), {});
        MoveCount count;
        FollowerOptions options;
        // Holds on to the counter and the link's feed, so both are declared before it and
        // destroyed after it.
        GameFollowing following(options, count, &link.feed());
        const Clock::time_point start = Clock::now();
        auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        // Runs the link until `done`, or for `seconds`.
        auto run = [&](double seconds, auto done) {
            const double until = now() + seconds;
            while (!done() && now() < until) {
                pollfd fd{link.fd(), link.events(), 0};
                // A wait of at most 1 ms, so that time keeps advancing for the link and the
                // follower on a silent line. While the link has no descriptor, the count of 0
                // turns the poll into a plain sleep.
                const int got = ::poll(&fd, link.fd() < 0 ? 0 : 1, 1);
                link.service(now(), got > 0 ? fd.revents : 0);
                following.take();
                following.advance(now());
                // The board answers the host.
                char buffer[4096];
                const ssize_t asked = ::read(master, buffer, sizeof buffer);
                if (asked > 0) {
                    const std::string reply = fake::answer(
                        kind, std::string_view(buffer, static_cast<std::size_t>(asked)),
                        feed.front());
                    [[maybe_unused]] const ssize_t wrote =
                        ::write(master, reply.data(), reply.size());
                }
            }
        };
        // The condition is never met, so the link gets the full 50 ms, and its requests are
        // answered, before the board reports anything of its own accord.
        run(0.05, [] { return false; });
        std::string first = fake::board_bytes(kind, nullptr, feed.front());
        [[maybe_unused]] ssize_t wrote = ::write(master, first.data(), first.size());
        // Goes on as soon as a follower exists, so that its creation is not timed as part of the
        // first move.
        run(0.5, [&] { return following.follower() != nullptr; });
        std::vector<double> times;
        const fake::Cells* before = &feed.front();
        for (std::size_t i = 1; i < feed.size(); ++i) {
            const std::string bytes = fake::board_bytes(kind, before, feed[i]);
            before = &feed[i];
            const int moves = count.moves;
            // Taken before the write, so the write itself is part of the figure.
            const double sent = now();
            wrote = ::write(master, bytes.data(), bytes.size());
            // A change that completes no move, such as a lifted piece, waits out the whole 0.2 s
            // and adds no sample. Sixty such changes cost 12 s per family.
            run(0.2, [&] { return count.moves > moves; });
            if (count.moves > moves) times.push_back((now() - sent) * 1000);
        }
        const Percentiles figures = percentiles(times);
        std::printf("%-10s %8zu %12.3f %12.3f %12.3f\n", std::string(fake::fake_name(kind)).c_str(),
                    times.size(), figures.median, figures.p99, figures.max);
        ::close(master);
        (void)initial;
    }
    return 0;
}

// Writer and broadcaster share this thread, so a line's time runs from its write to the return of
// the turn that follows. The plan's boards, the feeds and the descriptors are parallel vectors:
// board i stands at index i - 1 in each.
int round(const std::string& dir, int boards, double seconds) {
    BroadcastPlan plan;
    plan.folder = dir + "/folder";
    std::filesystem::create_directories(plan.folder);
    std::vector<std::vector<std::string>> feeds;
    for (int i = 1; i <= boards; ++i) {
        BroadcastBoard board;
        board.board = i;
        board.round = "1";
        board.kind = BroadcastBoard::Kind::Lines;
        board.path = dir + "/" + std::to_string(i) + ".fifo";
        board.key = "round-1-board-" + std::to_string(i);
        ::unlink(board.path.c_str());
        ::mkfifo(board.path.c_str(), 0600);
        plan.boards.push_back(board);
        std::istringstream lines(file_text(dir + "/" + std::to_string(i) + ".txt"));
        feeds.emplace_back();
        for (std::string line; std::getline(lines, line);) feeds.back().push_back(line);
    }
    Broadcaster broadcaster(plan, {}, {});
    std::string why;
    if (!broadcaster.start(&why)) {
        std::cerr << why << '\n';
        return 1;
    }
    // Must come before the opens below: opening a FIFO for writing with O_NONBLOCK fails while
    // nobody has it open for reading.
    broadcaster.turn(0, 0);  // every FIFO opened for reading
    std::vector<int> fds;
    for (const BroadcastBoard& board : plan.boards)
        fds.push_back(::open(board.path.c_str(), O_WRONLY | O_NONBLOCK));
    // Each board's lines come every half second, the boards spread over it.
    const Clock::time_point start = Clock::now();
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::vector<std::size_t> next(static_cast<std::size_t>(boards), 0);
    std::vector<double> waits;
    std::vector<double> move_waits;
    long lines = 0;
    const double cpu_before = cpu_seconds();
    for (long tick = 0;; ++tick) {
        // Reckoned from the start, not from the previous line, so a slow turn does not shift the
        // schedule; late lines follow at once. With 10 boards a line is due every 0.05 s: tick 25
        // at 1.25 s, for index 5, whose next is tick 35 at 1.75 s.
        const double due = static_cast<double>(tick) * 0.5 / boards;
        if (due >= seconds) break;
        while (now() < due) broadcaster.turn(now(), due - now());
        const auto board = static_cast<std::size_t>(tick % boards);
        std::vector<std::string>& feed = feeds[board];
        // The tick still counts, so the other boards keep their times.
        if (feed.empty()) continue;
        // Starts over at the end of the feed: three lines go 0, 1, 2, 0. The newline that getline
        // removed is put back.
        const std::string line = feed[next[board]++ % feed.size()] + "\n";
        const long moves = broadcaster.moves_seen();
        const double sent = now();
        if (::write(fds[board], line.data(), line.size()) > 0) ++lines;
        broadcaster.turn(now(), 0);
        waits.push_back((now() - sent) * 1000);
        // The same sample goes into both lists, so the figures for all lines include the moves.
        if (broadcaster.moves_seen() > moves) move_waits.push_back(waits.back());
    }
    // Both readings come before finish(), which leaves the closing work out of the share. The
    // writes of this loop are in it, being of the same process.
    const double cpu = cpu_seconds() - cpu_before;
    const double wall = now();
    broadcaster.finish();
    // Closed only after finish(): a FIFO whose last writer has gone reads as end of file.
    for (const int fd : fds) ::close(fd);
    const Percentiles figures = percentiles(waits);
    const Percentiles move_figures = percentiles(move_waits);
    std::printf(
        "%d boards, %ld observations in %.1f s: CPU %.1f%% of one core\n"
        "  a line to its turn done:             median %.3f ms, p99 %.3f ms, max %.3f ms\n"
        "  a move's line to its game rewritten: median %.3f ms, p99 %.3f ms, max %.3f ms "
        "(%zu moves)\n",
        boards, lines, wall, 100 * cpu / wall, figures.median, figures.p99, figures.max,
        move_figures.median, move_figures.p99, move_figures.max, move_waits.size());
    return 0;
}

}  // namespace

// Exits with 0 after a full run, 1 when the setup fails and 2 for a wrong call. SECONDS may have a
// fraction, BOARDS is a whole number.
int main(int argc, char* argv[]) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "latency" && argc == 3) return latency(argv[2]);
    if (what == "round" && argc == 5) return round(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    std::cerr << "usage: bench_boards latency FEED | round DIR BOARDS SECONDS\n";
    return 2;
}
