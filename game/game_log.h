// The one owner of the games being followed: their segments, moves,
// takebacks, corrections, new games and reported boards. Sources that
// observe a board command it (play this move, correct that one, take back
// to a ply, start a new game, report a board, resume); each command adds the
// events it causes, and a game is handed out once nothing can change it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "events.h"
#include "snapshot.h"

namespace mh {

// The plies of a main line by the key of their board, to find an earlier ply
// with a given board in constant expected time. For each key and each parity
// of ply it holds the latest ply, and for each ply the one before it with
// the same key and parity. Plies are added and removed at the end only.
class PlyIndex {
public:
    // Adds the next ply, whose board has `key`.
    void push(std::uint32_t key);
    // Removes the latest ply.
    void pop();
    // Keeps the first `count` plies.
    void truncate(std::size_t count) {
        while (keys_.size() > count) pop();
    }
    [[nodiscard]] std::size_t size() const { return keys_.size(); }
    [[nodiscard]] std::uint32_t key(int ply) const { return keys_[static_cast<std::size_t>(ply)]; }
    // The latest ply of `parity` (0 even, 1 odd) with `key`, or -1.
    [[nodiscard]] int latest(std::uint32_t key, int parity) const;
    // The ply before `ply` with the same key and parity, or -1.
    [[nodiscard]] int earlier(int ply) const { return earlier_[static_cast<std::size_t>(ply)]; }

private:
    [[nodiscard]] std::size_t home(std::uint32_t key, int parity) const;
    [[nodiscard]] std::size_t slot_of(std::uint32_t key, int parity) const;
    void grow();

    std::vector<std::uint32_t> keys_;  // of each ply's board, 32 bits of its key
    std::vector<int> earlier_;
    std::vector<int> slots_;  // open addressing: the latest ply of a key and parity, or -1
    std::size_t used_ = 0;
};

// Equal placements give equal keys (a match of keys is confirmed on the boards).
[[nodiscard]] std::uint32_t board_key(const std::array<BMAP, 8>& bb);

// Where a command comes from: the observation that caused it, its input
// line and when its board was seen (negative: not known).
struct Seen {
    long observation = 0;
    long line = 0;
    double time = -1;
};

// A stretch of the game that was followed without a break.
struct Segment {
    int number = 1;  // segments and games share one count, from 1
    Position start;
    std::vector<ChessMove> moves;  // the main line: moves taken back are gone
    // When each move was seen (seconds; negative: not known), for as many
    // moves as any time is known; and when the segment's first board was.
    std::vector<double> times;
    double start_time = -1;
    // Per move, the mover's time left on a clock beside the board (seconds;
    // negative: not known), for as many moves as any is known.
    std::vector<double> clocks;
    // Per move, other moves the board fitted as well (UCI), for as many
    // moves as any has them.
    std::vector<std::vector<std::string>> alike;
    // Moves from this ply on are not final yet (a source may still correct
    // them); moves.size() when every move is final.
    int open_from = 0;
    // Where each move not final yet was seen, from ply open_from + 1 on.
    std::vector<Seen> open_seen;
    Position current;  // start with every move played
    // The plies of the main line (the start is ply 0) by the key of their
    // board, and the whole position after every CHECKPOINT_EVERY-th ply, to
    // find and rebuild earlier positions.
    PlyIndex plies;
    std::vector<Position> checkpoints;
    // Started from a board that matched nothing, and nothing matched since:
    // the board may still come back to the segment before it.
    bool provisional = false;
    // Started from a placement whose side to move is not known for sure (a
    // position text, a FEN of the placement alone): until its first move,
    // the other side may be found to move instead.
    bool side_open = false;
};

inline constexpr int CHECKPOINT_EVERY = 256;

// A board that fits nothing, as reported.
struct Report {
    std::string diagnosis;           // the closest moves in words
    std::vector<SquareFix> squares;  // where the board differs from the game
    // What becomes of the game: a segment starts from `start` (provisional:
    // the board may still come back to the game before it), or the board
    // is set aside (`problem` says why), or following stops (strict).
    bool new_segment = false;
    bool provisional = true;
    Position start;
    bool side_open = false;
    bool set_aside = false;
    std::string problem;
    bool stop = false;
};

class GameLog {
public:
    // Queries.
    [[nodiscard]] bool started() const { return !segments_.empty(); }
    [[nodiscard]] const Segment& segment() const { return segments_.back(); }
    [[nodiscard]] const Position& current() const { return segments_.back().current; }
    // Main-line moves of the open segment.
    [[nodiscard]] int plies() const { return static_cast<int>(segments_.back().moves.size()); }
    // Counts the times moves were taken off the record (taken back or
    // corrected): what was cached of its moves is stale once it changes.
    [[nodiscard]] long revision() const { return revision_; }
    [[nodiscard]] Position position_at(const Segment& segment, int ply) const;
    [[nodiscard]] Position position_at(int ply) const { return position_at(segment(), ply); }
    // The segments not yet handed out.
    [[nodiscard]] const std::vector<Segment>& segments() const { return segments_; }
    // The segment a provisional one may give way to, or null.
    [[nodiscard]] const Segment* fallback() const {
        return fallback_ >= 0 ? &segments_[static_cast<std::size_t>(fallback_)] : nullptr;
    }
    [[nodiscard]] bool stopped() const { return stopped_; }
    [[nodiscard]] int unexplained() const { return unexplained_; }
    [[nodiscard]] int games() const { return games_; }

    // The events the commands since the last take_events, in order.
    [[nodiscard]] std::vector<Event>& events() { return events_; }

    // Commands. Each adds its events; the last one added is returned where
    // a source may note more on it.
    //
    // The first segment, from `start`.
    Event& start(const Position& start, const Seen& at, bool side_open = false);
    // A clock's reading beside the board: moves played from now on carry
    // their mover's time, and the last move its mover's time as the clock
    // now shows it (pressed, any increment added).
    void read_clock(const ClockReading& reading, double time = -1);
    // A move from the current position, at ply plies() + 1.
    Event& play(ChessMove move, const Seen& at, bool final = true);
    // The move at `ply` (from 1) replaced by `move`, from the same position;
    // the moves after it, if any, stay (they must be legal after it).
    Event& correct(int ply, ChessMove move, const Seen& at, bool final = true);
    // The moves after `ply` taken back.
    Event& take_back(int ply, const Seen& at);
    // The moves up to `ply` can no longer change: each not final yet gets
    // a Final event.
    void finalize(int ply, const Seen& at);
    // The initial position set up again: a new game.
    Event& new_game(const Seen& at);
    // A settled board repeated the game's position.
    Event& unchanged(const Seen& at);
    // A board that fits nothing.
    Event& report(Report report, const Seen& at);
    // A position set up on the board and left standing: a game from it
    // (provisional, as a reported segment is; not a board unexplained).
    Event& set_up(const Position& start, bool side_open, const Seen& at);
    // The board has come back to the game before a provisional segment:
    // that one is dropped, and the game goes on (a Resume event).
    Event& resume(const Seen& at);
    // The provisional segment (if any) is no longer one.
    void confirm();
    // The provisional segment is dropped without a word (the game before it
    // goes on, as a new game follows).
    void drop_provisional();
    // A square keeps reading `reads` where the game has `stands`.
    Event& bias(Square square, char reads, char stands, const Seen& at);
    // Other moves the board fitted as well as the one at `ply`.
    void set_alike(int ply, std::vector<std::string> moves);
    // Puts the other side to move in a segment still open about it; false
    // when that side cannot be to move.
    bool turn_side();

    // Hands out each game nothing can change any more (a GameEnd event
    // each), oldest first; at_end: every one, the open game with its result.
    void release(bool at_end);
    // The closed games kept, and whether closed games are kept at all.
    void keep_games(bool keep) { keep_games_ = keep; }
    [[nodiscard]] const std::vector<GameRecord>& kept() const { return kept_; }

    // A segment as the game it is so far.
    [[nodiscard]] GameRecord record_of(const Segment& segment) const;

private:
    // An event of the open game, its data for the command to fill in.
    template <class Data>
    Data& add(Event::Kind kind, const Seen& at);
    long revision_ = 0;
    Segment new_segment(const Position& start, double time, bool side_open);
    // The segment from `start` goes on the record; a provisional one keeps
    // the game before it to come back to.
    void push_segment(const Position& start, double time, bool side_open, bool provisional);
    void push_ply(Segment& segment, ChessMove move, const Position& after, double time,
                  double clock = -1);
    void pop_ply(Segment& segment);
    static void trim_open(Segment& segment);
    void close_game(const Segment& segment);
    void emit_game_end(GameRecord record);

    std::vector<Segment> segments_;
    std::vector<Event> events_;
    int segment_count_ = 0;
    ClockReading clock_;
    // The readings with their times, where the input gives times: a move's
    // clock is its mover's time as read before the next move was made,
    // however late either is played.
    struct TimedReading {
        double time;
        ClockReading reading;
    };
    std::vector<TimedReading> readings_;
    [[nodiscard]] double clock_before(Tag side, double time) const;
    int fallback_ = -1;  // segment a provisional one may give way to
    bool stopped_ = false;
    int unexplained_ = 0;
    // Games handed out, kept when asked, and the first empty one for when
    // none has moves.
    int games_ = 0;
    bool keep_games_ = true;
    std::vector<GameRecord> kept_;
    bool have_empty_ = false;
    GameRecord first_empty_;
};

}  // namespace mh
