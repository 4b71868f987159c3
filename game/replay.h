// Follows a game through a sequence of settled snapshots: finds the legal
// move that leads to each one, or two moves when one snapshot went missing,
// or a takeback to an earlier position, or a new game when the board is set
// up again; reports a board that matches nothing, and then starts a new
// segment of the game from it. It commands the game's record (game_log.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game_log.h"
#include "movegen.h"
#include "snapshot.h"
#include "source_decoder.h"

namespace mh {

class Replay : public SourceDecoder {
public:
    // strict: stop at the first snapshot that matches nothing.
    Replay(GameLog& log, bool strict = false) : log_(log), strict_(strict) {}

    // The game starts from a position, or from a first snapshot: one that is
    // not sure of its side to move (see Segment::side_open) gets the side
    // whose move explains the next one.
    void start(const Position& first);
    void start(const Snapshot& first);
    // Matches the next snapshot, observation `number`.
    void add(const Snapshot& snapshot, long number);
    void observe(const Snapshot& board, long number, double time) override {
        (void)time;
        add(board, number);
    }

private:
    struct Match {
        enum class Kind { Move, TwoPlies, Takeback, Unchanged, NewGame, NoMatch };
        Kind kind = Kind::NoMatch;
        std::array<ChessMove, 2> moves{};
        int ply = 0;
    };

    bool match(const Segment& segment, const Position& seen, Match& found);
    bool match_beyond_one(const Segment& segment, const Position& seen, Match& found);
    bool match_one(const Position& pos, const Position& seen, Match& found);
    bool match_two(const Position& pos, const Position& seen, Match& found);
    bool match_takeback(const Segment& segment, const Position& seen, Match& found);
    bool match_side_open(const Position& seen, Match& found);
    bool one_move(const Position& pos, const Position& seen, ChessMove& move);
    // Commands the record to make the match; the last event it added.
    Event& apply(const Match& found, const Seen& at);
    void no_match(const Snapshot& snapshot, const Seen& at);

    GameLog& log_;
    bool strict_;
    Match found_;
    MoveList list_;
    MoveList moves_;  // of the position one_move looks from
};

// Where a new segment starts from a snapshot: the initial position when it
// is one and names no side for sure; else the placement with only the
// castling rights its kings and rooks still allow.
[[nodiscard]] Position segment_start(const Snapshot& snapshot);
// A snapshot that does not name its side for sure.
[[nodiscard]] inline bool side_open(const Snapshot& snapshot) {
    return !snapshot.from_fen || !snapshot.side_given;
}

}  // namespace mh
