/*
 * Runs one board to its end and sums the run up in a result, with two drivers around the same
 * GameFollowing. Live, a poll loop hands the clock to a BoardLink and sleeps until the nearest
 * deadline, the device or wake_fd; from a recording, the times of the lines serve as the clock. In
 * both, the feed is changed first, then take is called, then advance with the time reached.
 */
#include "board_run.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "board_feed.h"
#include "board_link.h"
#include "game_following.h"
#include "recording.h"

namespace mh {

namespace {

// Without a follower no observation came, and the result keeps its defaults: no game followed,
// nothing unexplained.
BoardRunResult result_of(const GameFollowing& following) {
    BoardRunResult result;
    if (const Follower* follower = following.follower()) {
        result.followed = follower->started();
        result.unexplained = follower->unexplained();
    }
    return result;
}

}  // namespace

std::optional<BoardRun> board_run_from_text(std::string_view text, std::string* why) {
    const std::size_t colon = text.find(':');
    const std::optional<BoardKind> kind = colon == std::string_view::npos
                                              ? std::nullopt
                                              : board_kind_from_name(text.substr(0, colon));
    // The first colon splits, so a path may hold more of them. The kind is tested first because
    // without a colon the position after it means nothing. "dgt:" has its colon at 3 and size 4,
    // so the empty path is refused.
    if (!kind || colon + 1 == text.size()) {
        *why = "--board needs KIND:DEVICE, KIND one of " + board_kind_names();
        return std::nullopt;
    }
    BoardRun run;
    run.kind = *kind;
    run.path = text.substr(colon + 1);
    return run;
}

BoardRunResult follow_live_board(const BoardRun& run, BoardRunOutput& output,
                                 const volatile std::sig_atomic_t& stop, int wake_fd) {
    Recorder recorder;
    std::string why;
    if (!run.record.empty() && !recorder.open(run.record, run.kind, &why))
        return {why, run.record, false, 0};
    BoardLink link(run.kind, run.path, run.board);
    if (!run.record.empty()) link.record_to(&recorder);
    GameFollowing following(run.follow, output, &link.feed());
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    auto now = [&] {
        return recorded_time(std::chrono::duration<double>(Clock::now() - started).count());
    };
    double time = 0;
    short revents = 0;
    while (!stop) {
        // time was read once, after the poll, and serves the whole pass. What fell due during the
        // wait is done before new bytes are read; the second advance covers what take has just
        // brought in.
        following.advance(time);
        link.service(time, revents);
        following.take();
        following.advance(time);
        const double deadline = std::min(link.next_deadline(), following.deadline());
        // Flushed before the poll, which may sleep without limit.
        output.flush();
        std::array<pollfd, 2> fds{{{link.fd(), link.events(), 0}, {wake_fd, POLLIN, 0}}};
        const double wait = deadline - now();
        // Rounded up, since 0.4 ms cut down to 0 would make the loop spin until the deadline; 1
        // waits past it. A deadline already gone gives 0.
        const int ms =
            std::isinf(deadline) ? -1 : static_cast<int>(std::ceil(std::max(0.0, wait) * 1000));
        const int got = ::poll(fds.data(), fds.size(), ms);
        if (got < 0 && errno != EINTR) break;
        // After a timeout or a signal the link is served with 0, which leaves the device unread
        // but still does what is due.
        revents = got > 0 ? fds[0].revents : 0;
        time = now();
    }
    following.finish();
    BoardRunResult result = result_of(following);
    if (!recorder.finish(&why)) {
        result.error = why;
        result.error_file = run.record;
    }
    return result;
}

BoardRunResult follow_recorded_board(const BoardRun& run, BoardRunOutput& output) {
    BoardKind kind = run.kind;
    std::string why;
    const std::optional<std::vector<RecordedLine>> lines = read_recording(run.path, &kind, &why);
    if (!lines) return {why, run.path, false, 0};
    if (kind != run.kind)
        return {"a recording of a " + std::string(board_kind_name(kind)) + " board, not " +
                    std::string(board_kind_name(run.kind)),
                run.path, false, 0};
    BoardFeed feed(kind, run.board);
    GameFollowing following(run.follow, output, &feed);
    // Time passes as it did: what the reader and the follower waited for is
    // done at its time, before the next line.
    auto pass_until = [&](double time) {
        double last = -1;
        for (;;) {
            const double next = std::min(feed.next_tick(), following.deadline());
            // A deadline that stays the same after being served ends the loop, which would
            // otherwise never finish; it is looked at again before the next line.
            if (!(next <= time) || next == last) break;
            last = next;
            feed.tick(next);
            // No board is there to answer a recording's requests, so they are dropped before they
            // pile up.
            feed.requests().clear();
            following.take();
            following.advance(next);
        }
    };
    for (const RecordedLine& line : *lines) {
        pass_until(line.time);
        if (line.direction == '<') {
            feed.bytes(line.time, line.data);
        } else if (line.direction == '!' && line.data == "connect") {
            feed.connected(line.time);
        } else if (line.direction == '!' && line.data.starts_with("lost ")) {
            feed.lost(line.time, line.data.substr(5));
        } else if (line.direction == '!' && line.data.starts_with("cannot-open ")) {
            feed.cannot_open(line.data.substr(12));
        }
        feed.requests().clear();
        following.take();
        following.advance(line.time);
    }
    following.finish();
    return result_of(following);
}

BoardRunResult follow_board(const BoardRun& run, BoardRunOutput& output,
                            const volatile std::sig_atomic_t& stop, int wake_fd) {
    return is_recording(run.path) ? follow_recorded_board(run, output)
                                  : follow_live_board(run, output, stop, wake_fd);
}

}  // namespace mh
