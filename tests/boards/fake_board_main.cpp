// fake_board KIND LINK FEED [options]: a board of family KIND (dgt,
// chesslink, certabo, sentio, chessnut, squareoff) on a pseudo-terminal,
// reached by the symbolic link LINK, playing the boards of FEED (FEN
// placements, one a line, as game_positions --changes --placement writes
// them). It answers the host's requests with the board it shows, and sends
// its changes only as the host has set it to (a DGT board in an update
// mode, its clock's times in one with the clock, a Chessnut in real-time
// mode); plugged in again or out of standby, it starts at its power-up
// modes again.
//   --pause S     seconds between boards (default 0.02)
//   --wait S      seconds from the host's first bytes (or, for a board that
//                 is never asked, from the start) to the first change
//   --turned      White sits at the far end: the squares are numbered from
//                 Black's side
//   --moves FILE  the positions after each move (game_positions
//                 --placement): a DGT clock runs, one second per board,
//                 pressed after each move (5 minutes each, 2 s increment)
//   --unplug N    after board N: unplugged (the terminal gone) for 1.5 s,
//                 then plugged in again at the same LINK
//   --standby N   after board N: silent (no answers, no bytes) for 4 s, or
//                 as long as --standby-for S says
//   --corrupt K   before every K-th board: noise and a message cut short
//                 (a Chessnut's then followed by a pause, as a notification
//                 cut short is)
//   --linger S    seconds to stay after the last board (default 0.5)
// Exits when the feed is played.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_boards.h"
#include "fen.h"

namespace {

using namespace mh;
using namespace mh::fake;
using Clock = std::chrono::steady_clock;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Terminal {
public:
    explicit Terminal(std::string link) : link_(std::move(link)) {}
    ~Terminal() { unplug(); }

    bool plug() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        const char* slave = ::ptsname(master_);
        ::unlink(link_.c_str());
        return slave && ::symlink(slave, link_.c_str()) == 0;
    }
    void unplug() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
        ::unlink(link_.c_str());
    }
    void write(std::string_view bytes) {
        while (!bytes.empty() && master_ >= 0) {
            const ssize_t wrote = ::write(master_, bytes.data(), bytes.size());
            if (wrote < 0) {
                if (errno == EAGAIN) {
                    pollfd out{master_, POLLOUT, 0};
                    ::poll(&out, 1, 10);
                    continue;
                }
                return;  // nobody reading: the bytes are lost, as on a wire
            }
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
    }
    // What the host sent within `seconds`.
    std::string read(double seconds) {
        pollfd in{master_, POLLIN, 0};
        std::string got;
        const int ms = static_cast<int>(seconds * 1000);
        if (::poll(&in, 1, ms) <= 0) return got;
        if ((in.revents & POLLIN) == 0) {
            // The host has the terminal closed: nothing to read for a while.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 10)));
            return got;
        }
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }

private:
    std::string link_;
    int master_ = -1;
};

struct Settings {
    Fake fake = Fake::Dgt;
    std::string link;
    std::vector<Cells> feed;
    std::vector<Cells> moves;  // positions after each move, for the clock
    double pause = 0.02;
    double wait = 0.3;
    double linger = 0.5;
    long unplug = -1;
    long standby = -1;
    double standby_for = 4;
    long corrupt = 0;
};

// A DGT clock: White on the left, running one second per board.
struct FakeClock {
    int left = 300;
    int right = 300;
    bool running = false;
    bool left_runs = true;
    std::size_t next_move = 0;

    // Started from the start position: White's side runs.
    std::string start() {
        running = true;
        return dgt_clock(left, right, false, true) + dgt_clock(left, right, true, true);
    }
    std::string step(const std::vector<Cells>& moves, const Cells& now) {
        (left_runs ? left : right) -= 1;
        std::string out = dgt_clock(left, right, running, left_runs);
        if (next_move < moves.size() && now == moves[next_move]) {
            ++next_move;
            (left_runs ? left : right) += 2;  // pressed: the increment
            left_runs = !left_runs;
            out += dgt_clock(left, right, running, left_runs);
        }
        return out;
    }
};

int play(const Settings& settings) {
    Terminal terminal(settings.link);
    if (!terminal.plug()) {
        std::perror("fake_board: pseudo-terminal");
        return 1;
    }
    const bool asked = settings.fake != Fake::Certabo && settings.fake != Fake::Sentio;
    const Clock::time_point start = Clock::now();
    FakeClock clock;
    const bool clocked = settings.fake == Fake::Dgt && !settings.moves.empty();
    Cells shown = settings.feed.front();
    // What the host has set the board to; a board powered up again (plugged
    // in, out of standby) starts over.
    Modes modes = power_up(settings.fake);
    double last_periodic = -1;
    auto reply = [&](const std::string& request) {
        if (!request.empty()) terminal.write(answer(settings.fake, request, shown, &modes));
    };
    // Answers and the whole boards sent unasked, for `seconds`.
    auto serve = [&](double seconds) {
        const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            const double left = std::chrono::duration<double>(until - Clock::now()).count();
            const double period = modes.reports ? modes.period : 0;
            reply(terminal.read(std::min(left, period > 0 ? period : left)));
            if (modes.reports && modes.period > 0 &&
                seconds_since(start) - last_periodic >= modes.period) {
                terminal.write(board_bytes(settings.fake, &shown, shown));
                last_periodic = seconds_since(start);
            }
        }
    };
    // Waits for the host's handshake (a board that is asked), then a while.
    auto await_host = [&] {
        modes = power_up(settings.fake);
        if (asked)
            for (std::string request; request.empty();) {
                request = terminal.read(1);
                reply(request);
            }
        if (modes.reports && (settings.fake == Fake::Chessnut || !asked))
            terminal.write(board_bytes(settings.fake, nullptr, shown));
        serve(settings.wait);
    };
    // The board's changes, sent only by a board set to report them.
    auto report = [&](std::string_view bytes) {
        if (modes.reports) terminal.write(bytes);
    };
    await_host();
    if (clocked && modes.clock) terminal.write(clock.start());
    for (std::size_t i = 1; i < settings.feed.size(); ++i) {
        const Cells& now = settings.feed[i];
        if (settings.corrupt > 0 && i % static_cast<std::size_t>(settings.corrupt) == 0) {
            const std::string next = board_bytes(settings.fake, nullptr, now);
            report(std::string("\x05\xFF\x13 ", 4) + next.substr(0, next.size() / 2));
            // A Chessnut's frame comes whole in one notification: one cut
            // short is the last of its notification, and a pause follows.
            if (settings.fake == Fake::Chessnut)
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            serve(settings.pause);
        }
        report(board_bytes(settings.fake, &shown, now));
        shown = now;
        if (clocked) {
            const std::string times = clock.step(settings.moves, now);
            if (modes.clock) terminal.write(times);
        }
        serve(settings.pause);
        if (static_cast<long>(i) == settings.unplug) {
            terminal.unplug();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (!terminal.plug()) return 1;
            await_host();
        }
        if (static_cast<long>(i) == settings.standby) {
            std::this_thread::sleep_for(std::chrono::duration<double>(settings.standby_for));
            static_cast<void>(terminal.read(0));  // what the host sent meanwhile is lost
            await_host();
        }
    }
    serve(settings.linger);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::cerr << "usage: fake_board KIND LINK FEED [options]\n";
        return 2;
    }
    Settings settings;
    const std::string kind = argv[1];
    bool found = false;
    for (const Fake fake :
         {Fake::Dgt, Fake::ChessLink, Fake::Certabo, Fake::Sentio, Fake::Chessnut, Fake::SquareOff})
        if (fake_name(fake) == kind) {
            settings.fake = fake;
            found = true;
        }
    if (!found) {
        std::cerr << "fake_board: unknown kind " << kind << '\n';
        return 2;
    }
    settings.link = argv[2];
    const std::string feed = file_text(argv[3]);
    bool turned = false;
    std::string moves;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--turned") {
            turned = true;
        } else if (arg == "--pause") {
            settings.pause = std::atof(value().c_str());
        } else if (arg == "--wait") {
            settings.wait = std::atof(value().c_str());
        } else if (arg == "--linger") {
            settings.linger = std::atof(value().c_str());
        } else if (arg == "--moves") {
            moves = file_text(value());
        } else if (arg == "--unplug") {
            settings.unplug = std::atol(value().c_str());
        } else if (arg == "--standby") {
            settings.standby = std::atol(value().c_str());
        } else if (arg == "--standby-for") {
            settings.standby_for = std::atof(value().c_str());
        } else if (arg == "--corrupt") {
            settings.corrupt = std::atol(value().c_str());
        } else {
            std::cerr << "fake_board: unknown option " << arg << '\n';
            return 2;
        }
    }
    settings.feed = feed_cells(feed, turned);
    settings.moves = feed_cells(moves, turned);
    if (!settings.moves.empty()) settings.moves.erase(settings.moves.begin());  // the start
    if (settings.feed.empty()) {
        std::cerr << "fake_board: no boards in " << argv[3] << '\n';
        return 2;
    }
    return play(settings);
}
