// Follows a game through a sequence of snapshots: finds the legal move that
// leads to each one, or two moves when one snapshot went missing, or a
// takeback to an earlier position, or a new game when the board is set up
// again; says which squares disagree when nothing fits, and then starts a
// new segment of the game from the snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board_match.h"
#include "events.h"
#include "move_table.h"
#include "movegen.h"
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

// A stretch of the game that was followed without a break.
struct Segment {
    int number = 1;  // segments and games share one count, from 1
    Position start;
    std::vector<ChessMove> moves;  // the main line: moves taken back are gone
    // When each move was seen (seconds; negative: not known), for as many
    // moves as any time is known; and when the segment's first board was.
    std::vector<double> times;
    double start_time = -1;
    Position current;  // start with every move played
    // Internal: the plies of the main line (the start is ply 0) by the key
    // of their board, and the whole position after every CHECKPOINT_EVERY-th
    // ply, to find and rebuild earlier positions for takebacks.
    PlyIndex plies;
    std::vector<Position> checkpoints;
    // Started from a snapshot that matched nothing, and nothing matched
    // since: a later snapshot may still continue the segment before it.
    bool provisional = false;
    // Started from a placement whose side to move is not known for sure (a
    // position text, a FEN of the placement alone): until its first move,
    // the other side may be found to move instead.
    bool side_open = false;
};

inline constexpr int CHECKPOINT_EVERY = 256;

// What one step, from the current position to a snapshot, came to.
struct Step {
    enum class Kind {
        Move,        // one legal move
        TwoPlies,    // two legal moves: the snapshot between them is missing
        Takeback,    // the board of an earlier position of the segment
        Unchanged,   // the board of the current position
        NewGame,     // the initial position after another: a new game starts
        Correction,  // the last move replaced by another from the same position
        NoMatch,     // none of these
    };
    Kind kind = Kind::Move;
    int number = 0;    // steps count from 1; the first snapshot is not one
    long line = 0;     // of the snapshot
    double time = -1;  // when the snapshot was seen, if known
    // Move, TwoPlies, Correction: the moves, and the position each was
    // played from.
    int move_count = 0;
    std::array<ChessMove, 2> moves{};
    std::array<Position, 2> before{};
    ChessMove replaced{};  // Correction: the move taken back and replaced
    int takeback_ply = 0;  // Takeback: main-line moves of the segment kept
    int segment = 1;       // number of the segment the game is in afterwards
    // Matched only from the segment before a snapshot that matched nothing,
    // which is then set aside, and its segment (number `dropped`) dropped.
    bool resumed = false;
    int dropped = 0;
    // The snapshot names the other side than the game has to move (the
    // game's turn wins).
    bool side_differs = false;
    Tag side_named = WHITE;
    // NoMatch: the closest legal moves and the squares where each differs,
    // as text, e.g. "closest e2e4 (e4: expected P, found -)".
    std::string diagnosis;
    std::vector<SquareFix> squares;  // NoMatch: where the board differs from the game
    bool new_segment = false;        // NoMatch: a segment starts from the snapshot
    bool set_aside = false;          // NoMatch: not playable, the game goes on without it
    std::string problem;             // set_aside: why not
    bool stopped = false;            // NoMatch in strict mode: the game ends here
    bool ambiguous = false;          // NoMatch: more than one move fits (the diagnosis names them)
    std::vector<std::string> alternatives;  // ambiguous: the moves, in UCI
    // The game as the step left it: its position and the moves of its main
    // line, whatever later steps of the same observation do.
    Position after;
    int plies = 0;
};

// The game so far, in segments. A snapshot that starts a new segment is
// taken whole, as the first one is, except that a position text or a bare
// placement other than the initial position carries the game's move number
// on.
class Replay {
public:
    // strict: stop at the first snapshot that matches nothing.
    explicit Replay(const Position& first, bool strict = false);
    // From a first snapshot: one that is not sure of its side to move (see
    // Segment::side_open) gets the side whose move explains the next one.
    explicit Replay(const Snapshot& first, bool strict = false);

    // Matches the next snapshot; the result stays valid until the next call.
    const Step& add(const Snapshot& snapshot);

    [[nodiscard]] const Position& current() const { return segments_.back().current; }
    // The segments not yet released (see release_closed).
    [[nodiscard]] const std::vector<Segment>& segments() const { return segments_; }
    [[nodiscard]] bool stopped() const { return stopped_; }
    [[nodiscard]] int unmatched() const { return unmatched_; }

    // Hands each segment that nothing can change any more to emit(const
    // Segment&), oldest first, and forgets it; at_end: every segment.
    template <typename Emit>
    void release_closed(Emit&& emit, bool at_end = false) {
        std::size_t keep = segments_.size() - 1;
        if (fallback_ >= 0) keep = static_cast<std::size_t>(fallback_);
        if (at_end) keep = segments_.size();
        if (keep == 0) return;
        for (std::size_t i = 0; i < keep; ++i) emit(std::as_const(segments_[i]));
        segments_.erase(segments_.begin(), segments_.begin() + static_cast<long>(keep));
        if (fallback_ >= 0) fallback_ -= static_cast<int>(keep);
    }

private:
    // The live followers take their steps one by one.
    friend class Live;
    friend class Occupancy;
    friend class Decoder;

    // The steps of a live follower (see live.h), each between begin_step and
    // finish_step: one legal move, the last move replaced, the steps that
    // need more than one move's search (two plies, a new game, a takeback),
    // and a snapshot that matches nothing.
    Step& begin_step(const Snapshot& snapshot, int number);
    void commit_move(ChessMove move, const Position& after);
    void correct_last(ChessMove move, const Position& before, const Position& after);
    bool match_beyond_one(const Snapshot& snapshot);
    // The new segment starts from `resume` when given (a later board of the
    // same unexplained stretch), else from the snapshot diagnosed.
    void no_match(const Snapshot& snapshot, bool provisional, const Snapshot* resume = nullptr);
    const Step& finish_step(const Snapshot& snapshot);
    // The board has come back to the game before a provisional segment (one
    // started from a board that fit nothing): it goes on, that one dropped.
    bool resume(const Snapshot& snapshot);
    // Puts the other side to move in a segment that is still open about it.
    bool turn_side(Segment& segment);
    Segment& current_segment() { return segments_.back(); }

    struct Match {
        Step::Kind kind = Step::Kind::NoMatch;
        std::array<ChessMove, 2> moves{};
        std::array<Position, 2> after{};  // the position after each move
        int ply = 0;
    };

    bool match(const Segment& segment, const Position& seen, Match& found);
    bool match_beyond_one(const Segment& segment, const Position& seen, Match& found);
    bool match_one(const Position& pos, const Position& seen, Match& found);
    bool match_two(const Position& pos, const Position& seen, Match& found);
    bool match_takeback(const Segment& segment, const Position& seen, Match& found);
    bool match_side_open(Segment& segment, const Position& seen, Match& found, bool whole);
    bool one_move(const Position& pos, const Position& seen, Position& after, ChessMove& move);
    void apply(Segment& segment, const Match& found);
    void push_ply(Segment& segment, ChessMove move, const Position& after);
    [[nodiscard]] Position position_at(const Segment& segment, int ply) const;
    void diagnose(const Position& pos, const Position& seen);
    Segment new_segment(const Position& start, bool side_open = false);

    std::vector<Segment> segments_;
    int segment_count_ = 0;
    int fallback_ = -1;  // segment a provisional one may give way to
    bool strict_;
    bool stopped_ = false;
    double time_ = -1;  // of the snapshot being matched
    int unmatched_ = 0;
    int steps_ = 0;
    Step step_;
    Match found_;
    MoveList list_;
    MoveList moves_;  // of the position one_move looks from
};

}  // namespace mh
