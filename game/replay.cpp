#include "replay.h"

#include <bit>

#include "board_match.h"
#include "move_table.h"
#include "notation.h"

namespace mh {

Position segment_start(const Snapshot& snapshot) {
    if (side_open(snapshot) && snapshot.pos.bb == initial_position().bb) return initial_position();
    // Only the rights its kings and rooks still allow: a board seen with a
    // rook lifted cannot castle with that rook.
    Position start = snapshot.pos;
    start.castling &= castling_from_placement(start);
    return start;
}

void Replay::start(const Position& first) { log_.start(first, {}); }

void Replay::start(const Snapshot& first) {
    const Position start = segment_start(first);
    log_.start(start, {0, first.line, first.time},
               side_open(first) && !(start == initial_position()));
}

// The legal move from pos whose result is the seen board. A move changes at
// most four squares (castling).
bool Replay::one_move(const Position& pos, const Position& seen, ChessMove& move) {
    const BMAP diff = board_difference(pos, seen);
    if (diff == 0 || std::popcount(diff) > 4 || (pos.bb[pos.side] & ~seen.occupied()) == 0)
        return false;
    generate_legal(pos, moves_);
    const ChessMove* found = move_giving(pos, moves_, seen, diff);
    if (!found) return false;
    move = *found;
    return true;
}

bool Replay::match_one(const Position& pos, const Position& seen, Match& found) {
    if (!one_move(pos, seen, found.moves[0])) return false;
    found.kind = Match::Kind::Move;
    return true;
}

// Every first move is played; a second move is looked for only where the
// board after the first differs from the seen one as one move can.
bool Replay::match_two(const Position& pos, const Position& seen, Match& found) {
    // Two plies by the two sides change two squares at least (a piece taken
    // back by one of its kind) and eight at most (two castlings).
    const int changed = std::popcount(board_difference(pos, seen));
    if (changed < 2 || changed > 8) return false;
    const BMAP seen_empty = ~seen.occupied();
    generate_legal(pos, list_);
    for (const ChessMove first : list_) {
        const Position middle = play(pos, first);
        const BMAP diff = board_difference(middle, seen);
        if ((middle.bb[middle.side] & seen_empty & diff) == 0 || std::popcount(diff) > 4) continue;
        if (one_move(middle, seen, found.moves[1])) {
            found.kind = Match::Kind::TwoPlies;
            found.moves[0] = first;
            return true;
        }
    }
    return false;
}

// The latest earlier ply of the main line with the seen board, preferring
// one where the side the snapshot names is to move: found through the index
// of board keys, a match of keys confirmed on the boards.
bool Replay::match_takeback(const Segment& segment, const Position& seen, Match& found) {
    const std::uint32_t key = board_key(seen.bb);
    const int now = static_cast<int>(segment.moves.size());
    const int same_side = (segment.start.side ^ seen.side) & 1;
    for (const int parity : {same_side, same_side ^ 1}) {
        for (int ply = segment.plies.latest(key, parity); ply >= 0;
             ply = segment.plies.earlier(ply)) {
            if (ply >= now || log_.position_at(segment, ply).bb != seen.bb) continue;
            found.kind = Match::Kind::Takeback;
            found.ply = ply;
            return true;
        }
    }
    return false;
}

// Two plies, a new game (the initial position set up again), a takeback.
// A new game wins over a takeback to the start: a board set up again is
// how games begin, and nothing of the game before is lost.
bool Replay::match_beyond_one(const Segment& segment, const Position& seen, Match& found) {
    if (match_two(segment.current, seen, found)) return true;
    static const Position initial = initial_position();
    // Not from a segment that may still give way to the one before it.
    if (seen.bb == initial.bb && segment.current.bb != initial.bb && !segment.provisional) {
        found.kind = Match::Kind::NewGame;
        return true;
    }
    return match_takeback(segment, seen, found);
}

bool Replay::match(const Segment& segment, const Position& seen, Match& found) {
    if (segment.current.bb == seen.bb) {
        found.kind = Match::Kind::Unchanged;
        return true;
    }
    return match_one(segment.current, seen, found) || match_beyond_one(segment, seen, found);
}

// A segment not sure of its side, still without a move: a move by the other
// side explains the seen board (by one or two moves).
bool Replay::match_side_open(const Position& seen, Match& found) {
    if (!log_.turn_side()) return false;
    if (match_one(log_.current(), seen, found) || match_two(log_.current(), seen, found))
        return true;
    log_.turn_side();
    return false;
}

Event& Replay::apply(const Match& found, const Seen& at) {
    switch (found.kind) {
        case Match::Kind::Move: return log_.play(found.moves[0], at);
        case Match::Kind::TwoPlies: {
            log_.play(found.moves[0], at).get<MoveData>().inferred = true;
            Event& second = log_.play(found.moves[1], at);
            second.get<MoveData>().inferred = true;
            return second;
        }
        case Match::Kind::Takeback: return log_.take_back(found.ply, at);
        case Match::Kind::NewGame: return log_.new_game(at);
        case Match::Kind::Unchanged:
        case Match::Kind::NoMatch: break;
    }
    log_.confirm();
    return log_.unchanged(at);
}

void Replay::no_match(const Snapshot& snapshot, const Seen& at) {
    Report report;
    report.diagnosis = closest_moves_text(log_.current(), snapshot.pos);
    report.squares = snapshot.occupancy_only ? squares_to_fix(log_.current(), snapshot.occupied)
                                             : squares_to_fix(log_.current(), snapshot.pos);
    if (strict_) {
        report.stop = true;
    } else if (!snapshot.playable) {
        report.set_aside = true;
        report.problem = snapshot.problem;
    } else {
        report.new_segment = true;
        report.start = segment_start(snapshot);
        report.side_open = side_open(snapshot) && !(report.start == initial_position());
        if (report.side_open) {
            // A placement carries the game's move number on.
            const Position& last = log_.current();
            report.start.fullmove =
                last.fullmove + (last.side == BLACK && report.start.side == WHITE ? 1 : 0);
        }
    }
    log_.report(std::move(report), at);
}

void Replay::add(const Snapshot& snapshot, long number) {
    const Seen at{number, snapshot.line, snapshot.time};
    const Position& seen = snapshot.pos;
    Match& found = found_;
    Event* last = nullptr;
    const Segment& segment = log_.segment();
    if (match(segment, seen, found) ||
        (segment.side_open && segment.moves.empty() && match_side_open(seen, found))) {
        last = &apply(found, at);
    } else if (const Segment* fallback = log_.fallback();
               fallback && match(*fallback, seen, found)) {
        // The board has come back to the game before a segment started from
        // a board that fit nothing: that one is dropped.
        if (found.kind == Match::Kind::NewGame) {
            log_.drop_provisional();
            last = &apply(found, at);
        } else {
            log_.resume(at);
            last = &apply(found, at);
            last->settled()->resumed = true;
        }
    } else {
        no_match(snapshot, at);
        return;
    }
    if (snapshot.side_given || !snapshot.from_fen) {
        SettledNotes& notes = *last->settled();
        notes.side_differs = snapshot.pos.side != log_.current().side;
        notes.side_named = snapshot.pos.side;
    }
}

}  // namespace mh
