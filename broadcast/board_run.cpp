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
#include "recording.h"

namespace mh {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// The follower and its time, fed with a feed's observations and notes.
class Following {
public:
    Following(const FollowerOptions& options, BoardFeed& feed, BoardRunOutput& output)
        : options_(options), feed_(feed), output_(output) {}

    void take() {
        for (const std::string& note : feed_.notes()) output_.note(note);
        feed_.notes().clear();
        for (Snapshot& snapshot : feed_.observations()) {
            // The game's time leaves out the time its board was away.
            snapshot.time = recorded_time(snapshot.time - feed_.away_seconds());
            push(snapshot);
        }
        feed_.observations().clear();
    }
    // When the follower has something to do with no observation.
    // (In the run's time, the board's time away added.)
    [[nodiscard]] double deadline() const {
        if (!follower_ || feed_.away()) return kNever;
        return time_ + follower_->wait_limit() + feed_.away_seconds();
    }
    // Time is `now`: what waited until then is done.
    void advance(double wall) {
        if (feed_.away()) return;
        const double now = recorded_time(wall - feed_.away_seconds());
        if (follower_ && wall >= deadline() && now > time_) {
            output_.events(follower_->tick(now - time_));
            time_ = now;
        }
    }
    BoardRunResult finish() {
        if (const long skipped = feed_.reader().counts().skipped; skipped > 0)
            output_.note(std::to_string(skipped) + (skipped == 1 ? " message" : " messages") +
                         " skipped (a bad check, cut short or of an unknown kind)");
        BoardRunResult result;
        if (!follower_) return result;
        output_.events(follower_->finish());
        result.followed = follower_->started();
        result.unexplained = follower_->unexplained();
        return result;
    }

private:
    void push(const Snapshot& snapshot) {
        if (!follower_) {
            options_.source = snapshot.occupancy_only ? Source::Occupancy : Source::Live;
            follower_.emplace(options_);
        }
        try {
            output_.events(follower_->push(snapshot));
            refused_.clear();
        } catch (const FollowError& error) {
            // Not yet a board to start from: said once, and waited for.
            if (error.what() != refused_) output_.note(error.what());
            refused_ = error.what();
        }
        time_ = std::max(time_, snapshot.time);
    }

    FollowerOptions options_;
    BoardFeed& feed_;
    BoardRunOutput& output_;
    std::optional<Follower> follower_;
    double time_ = 0;
    std::string refused_;
};

}  // namespace

std::optional<BoardRun> board_run_from_text(std::string_view text, std::string* why) {
    const std::size_t colon = text.find(':');
    const std::optional<BoardKind> kind = colon == std::string_view::npos
                                              ? std::nullopt
                                              : board_kind_from_name(text.substr(0, colon));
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
    Following following(run.follow, link.feed(), output);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    auto now = [&] {
        return recorded_time(std::chrono::duration<double>(Clock::now() - started).count());
    };
    double time = 0;
    short revents = 0;
    while (!stop) {
        following.advance(time);
        link.service(time, revents);
        following.take();
        following.advance(time);
        const double deadline = std::min(link.next_deadline(), following.deadline());
        output.flush();
        std::array<pollfd, 2> fds{{{link.fd(), link.events(), 0}, {wake_fd, POLLIN, 0}}};
        const double wait = deadline - now();
        const int ms =
            std::isinf(deadline) ? -1 : static_cast<int>(std::ceil(std::max(0.0, wait) * 1000));
        const int got = ::poll(fds.data(), fds.size(), ms);
        if (got < 0 && errno != EINTR) break;
        revents = got > 0 ? fds[0].revents : 0;
        time = now();
    }
    BoardRunResult result = following.finish();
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
    Following following(run.follow, feed, output);
    // Time passes as it did: what the reader and the follower waited for is
    // done at its time, before the next line.
    auto pass_until = [&](double time) {
        double last = -1;
        for (;;) {
            const double next = std::min(feed.next_tick(), following.deadline());
            if (!(next <= time) || next == last) break;
            last = next;
            feed.tick(next);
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
    return following.finish();
}

BoardRunResult follow_board(const BoardRun& run, BoardRunOutput& output,
                            const volatile std::sig_atomic_t& stop, int wake_fd) {
    return is_recording(run.path) ? follow_recorded_board(run, output)
                                  : follow_live_board(run, output, stop, wake_fd);
}

}  // namespace mh
