// One interface for every way of following a game from what a board reports:
// settled snapshots, a live board that reports every change, a board that
// sees only occupancy. It takes one observation at a time and returns the
// events it caused; the caller owns the clock and says when time has passed,
// so the follower keeps no clock and no thread. It answers what the board is
// doing now and keeps the games so far.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "pgn.h"
#include "position.h"
#include "snapshot.h"

namespace mh {

enum class Source {
    Snapshots,  // each observation a settled board
    Live,       // a board that reports every change
    Occupancy,  // a live board that sees only which squares are occupied
    Camera,     // frames of a camera, misread now and then, a hand over them
};

[[nodiscard]] std::string_view source_name(Source source);
// "snapshots", "live", "occupancy", "camera"; empty for any other name.
[[nodiscard]] std::optional<Source> source_from_name(std::string_view name);

inline constexpr double DEFAULT_SETTLE_SECONDS = 2.0;
inline constexpr double DEFAULT_FINAL_SECONDS = 0.5;
// A live input without times of its own, read from a file, is taken as this
// many observations a second.
inline constexpr double DEFAULT_FPS = 5.0;

// The values the options take, checked here for every front end: the piece a
// promotion letter names (q, r, b or n, either case), seconds a follower
// waits (0 to a day), observations a second (0.1 to 1000).
inline constexpr double MAX_WAIT_SECONDS = 86400;
inline constexpr double MIN_FPS = 0.1;
inline constexpr double MAX_FPS = 1000;
[[nodiscard]] std::optional<Tag> promotion_from_letter(std::string_view letter);
[[nodiscard]] bool wait_seconds_ok(double seconds);
[[nodiscard]] bool fps_ok(double fps);

struct FollowerOptions {
    Source source = Source::Snapshots;
    // The position the game starts from; without it, the first board (for
    // Occupancy and Camera, the initial position when that is the most
    // probable reading of the first boards).
    std::optional<Position> start;
    bool flip = false;     // text boards are written from Black's side
    Tag promote = NO_TAG;  // Occupancy: the piece pawns promote to (else any)
    bool strict = false;   // stop at the first board that fits nothing
    // A board that fits nothing may be reported once it has stood this long
    // and play leads on from it (or the input ends).
    double settle_seconds = DEFAULT_SETTLE_SECONDS;
    // A live move the board rests on is final after this long, though
    // another reading of the board is still possible.
    double final_seconds = DEFAULT_FINAL_SECONDS;
    // Camera and Occupancy: how long a reading must lead before its move is
    // played (seconds); negative: as soon as it leads clearly.
    double commit_seconds = -1;
    // Observations a second of a live input that carries no times.
    double fps = DEFAULT_FPS;
    // Give State events (a program that shows the board wants them; one
    // that lists moves need not pay for them). state() answers either way.
    bool state_events = true;
    // Keep every closed game (games()); without, each is handed out only
    // with its GameEnd event, and memory stays flat over many games.
    bool keep_games = true;
    std::vector<PgnTag> tags;  // for the PGN of the games (game_pgn)
};

// A board or text the follower cannot take: its input line and why.
class FollowError : public std::runtime_error {
public:
    FollowError(long line, const std::string& reason) : std::runtime_error(reason), line_(line) {}
    [[nodiscard]] long line() const { return line_; }

private:
    long line_;
};

// How a reader of text should read observations for these options: in a
// live mode, the fields after a FEN's placement are padding.
[[nodiscard]] ReaderOptions reader_options(const FollowerOptions& options);

class Follower {
public:
    explicit Follower(FollowerOptions options);
    ~Follower();
    Follower(Follower&&) noexcept;
    Follower& operator=(Follower&&) noexcept;

    // Takes one observation; the events it caused, valid until the next call.
    // Throws FollowError for a board that cannot be taken (one of occupancy
    // alone outside the Occupancy source, a first board the game cannot
    // start from); nothing changes then.
    std::span<const Event> push(const Snapshot& observation);
    // The same for text in any form a reader takes (a FEN or its placement,
    // an occupancy line, a whole position text; several in a row); throws
    // FollowError for text that is not such a board, naming its line. The
    // boards before that line are taken, the rest of that text is passed
    // over, and the next text is read as usual.
    std::span<const Event> push(std::string_view text);
    // `seconds` have passed since the last call: a board that has stood its
    // time is reported, a move held long enough becomes final.
    std::span<const Event> tick(double seconds);
    // The input ended: whatever waits is settled, every game closes (the
    // open one with its result, "*" if it is not over), and a summary ends
    // the events. Nothing is taken after it.
    std::span<const Event> finish();

    // Seconds until tick would do something with no further observation;
    // infinity when nothing waits.
    [[nodiscard]] double wait_limit() const;

    [[nodiscard]] BoardState state() const;
    // OutOfStep: the squares to fix; MoveUnderWay: the squares that differ.
    [[nodiscard]] const std::vector<SquareFix>& squares() const;
    // The closed games (with keep_games), then the open one.
    [[nodiscard]] std::vector<GameRecord> games() const;
    // The open game's position; after finish, the last game's as it closed.
    [[nodiscard]] const Position& position() const;
    // A game has started (a first board it could start from has come).
    [[nodiscard]] bool started() const;
    // Following ended (strict: a board that fit nothing).
    [[nodiscard]] bool stopped() const;
    [[nodiscard]] bool finished() const;
    [[nodiscard]] long observations() const;
    // Boards reported as fitting nothing.
    [[nodiscard]] int unexplained() const;
    [[nodiscard]] const FollowerOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The moves of a game in UCI, separated by blanks.
[[nodiscard]] std::string uci_line(const GameRecord& game);
// The comment after each move of a game in PGN, empty where it has none:
// how long the move took ("[%emt 0:00:07]") where the times are known, and
// the moves a noisy board fitted as well ("also fits: Bxe6").
[[nodiscard]] std::vector<std::string> move_comments(const GameRecord& game);
// A game as PGN (see pgn.h), with the result it closed with.
[[nodiscard]] std::string game_pgn(const GameRecord& game, std::span<const PgnTag> tags = {});

}  // namespace mh
