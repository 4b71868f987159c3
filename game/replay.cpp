#include "replay.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "notation.h"

namespace mh {

namespace {

// Plies a game's line is given room for at its first move: most games are
// longer than what doubling from one move would reach in a few steps.
constexpr std::size_t LINE_ROOM = 64;

// Equal boards give equal keys; a match of keys is confirmed on the boards.
// Each bitmap is scrambled first: a piece lifted changes two bitmaps on one
// square, and a sum of plain products can then come out the same.
std::uint32_t board_key(const std::array<BMAP, 8>& bb) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < bb.size(); ++i)
        key = std::rotl(key, 8) ^ scrambled(bb[i] + (i + 1) * 0x9e3779b97f4a7c15);
    return static_cast<std::uint32_t>(key ^ (key >> 32));
}

}  // namespace

std::size_t PlyIndex::home(std::uint32_t key, int parity) const {
    const std::uint64_t mixed = (key ^ (parity ? 0x5bd1e9955bd1e995 : 0)) * 0x9e3779b97f4a7c15;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
}

// The slot holding `key` and `parity`, or the empty slot where it would go.
std::size_t PlyIndex::slot_of(std::uint32_t key, int parity) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key, parity);; i = (i + 1) & mask) {
        const int ply = slots_[i];
        if (ply < 0 || (keys_[static_cast<std::size_t>(ply)] == key && (ply & 1) == parity))
            return i;
    }
}

// A segment of one board keeps the first small table; past it a game's line
// gets room for LINE_ROOM plies at once rather than doubling from four.
void PlyIndex::grow() {
    const std::size_t size = slots_.empty() ? 8 : std::max(slots_.size() * 2, 2 * LINE_ROOM);
    std::vector<int> old(size, -1);
    old.swap(slots_);
    keys_.reserve(size / 2);
    earlier_.reserve(size / 2);
    for (const int ply : old)
        if (ply >= 0) slots_[slot_of(key(ply), ply & 1)] = ply;
}

void PlyIndex::push(std::uint32_t key) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const int ply = static_cast<int>(keys_.size());
    keys_.push_back(key);
    const std::size_t i = slot_of(key, ply & 1);
    earlier_.push_back(slots_[i]);
    if (slots_[i] < 0) ++used_;
    slots_[i] = ply;
}

void PlyIndex::pop() {
    const int ply = static_cast<int>(keys_.size()) - 1;
    std::size_t i = slot_of(keys_.back(), ply & 1);
    const int before = earlier_.back();
    keys_.pop_back();
    earlier_.pop_back();
    if (before >= 0) {
        slots_[i] = before;
        return;
    }
    // The last ply of its key and parity: the slot is emptied, and the
    // entries after it in the run move back where their search finds them.
    --used_;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots_[j] >= 0; j = (j + 1) & mask) {
        const int moved = slots_[j];
        const std::size_t want = home(key(moved), moved & 1);
        // Stays unless its home lies cyclically after the emptied slot i
        // and up to j.
        const bool stays = i < j ? (want > i && want <= j) : (want > i || want <= j);
        if (stays) continue;
        slots_[i] = moved;
        i = j;
    }
    slots_[i] = -1;
}

int PlyIndex::latest(std::uint32_t key, int parity) const {
    if (slots_.empty()) return -1;
    return slots_[slot_of(key, parity)];
}

Segment Replay::new_segment(const Position& start, bool side_open) {
    Segment segment;
    segment.number = ++segment_count_;
    segment.start = start;
    segment.current = start;
    segment.side_open = side_open;
    segment.start_time = time_;
    segment.plies.push(board_key(start.bb));
    segment.checkpoints.push_back(start);
    return segment;
}

Replay::Replay(const Position& first, bool strict) : strict_(strict) {
    segments_.push_back(new_segment(first));
}

namespace {

// A snapshot that does not name its side for sure: the initial position is
// White to move; any other keeps the side it names until a move decides.
bool side_open(const Snapshot& snapshot) { return !snapshot.from_fen || !snapshot.side_given; }

Position segment_start(const Snapshot& snapshot) {
    if (side_open(snapshot) && snapshot.pos.bb == initial_position().bb) return initial_position();
    // Only the rights its kings and rooks still allow: a board seen with a
    // rook lifted cannot castle with that rook.
    Position start = snapshot.pos;
    start.castling &= castling_from_placement(start);
    return start;
}

}  // namespace

Replay::Replay(const Snapshot& first, bool strict) : strict_(strict) {
    time_ = first.time;
    const Position start = segment_start(first);
    segments_.push_back(new_segment(start, side_open(first) && !(start == initial_position())));
}

bool Replay::turn_side(Segment& segment) {
    Position turned = segment.start;
    turned.side = not_col(turned.side);
    turned.ep = NO_SQUARE;
    if (!position_problem(turned).empty()) return false;
    segment.start = segment.current = turned;
    segment.checkpoints.front() = turned;
    return true;
}

void Replay::push_ply(Segment& segment, ChessMove move, const Position& after) {
    segment.current = after;
    if (segment.moves.capacity() == 0) segment.moves.reserve(LINE_ROOM);
    segment.moves.push_back(move);
    if (time_ >= 0 || !segment.times.empty()) {
        segment.times.resize(segment.moves.size(), -1);
        segment.times.back() = time_;
    }
    segment.plies.push(board_key(segment.current.bb));
    if (segment.moves.size() % CHECKPOINT_EVERY == 0)
        segment.checkpoints.push_back(segment.current);
}

Position Replay::position_at(const Segment& segment, int ply) const {
    const int checkpoint = ply / CHECKPOINT_EVERY;
    Position pos = segment.checkpoints[static_cast<std::size_t>(checkpoint)];
    for (int i = checkpoint * CHECKPOINT_EVERY; i < ply; ++i)
        pos = play(pos, segment.moves[static_cast<std::size_t>(i)]);
    return pos;
}

// The legal move from pos whose result is the seen board, and the position
// after it. A move changes at most four squares (castling).
bool Replay::one_move(const Position& pos, const Position& seen, Position& after, ChessMove& move) {
    const BMAP diff = board_difference(pos, seen);
    if (diff == 0 || std::popcount(diff) > 4 || (pos.bb[pos.side] & ~seen.occupied()) == 0)
        return false;
    generate_legal(pos, moves_);
    const ChessMove* found = move_giving(pos, moves_, seen, diff);
    if (!found) return false;
    move = *found;
    after = play(pos, move);
    return true;
}

bool Replay::match_one(const Position& pos, const Position& seen, Match& found) {
    if (!one_move(pos, seen, found.after[0], found.moves[0])) return false;
    found.kind = Step::Kind::Move;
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
        if (one_move(middle, seen, found.after[1], found.moves[1])) {
            found.kind = Step::Kind::TwoPlies;
            found.moves[0] = first;
            found.after[0] = middle;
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
            if (ply >= now || position_at(segment, ply).bb != seen.bb) continue;
            found.kind = Step::Kind::Takeback;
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
        found.kind = Step::Kind::NewGame;
        return true;
    }
    return match_takeback(segment, seen, found);
}

bool Replay::match(const Segment& segment, const Position& seen, Match& found) {
    if (segment.current.bb == seen.bb) {
        found.kind = Step::Kind::Unchanged;
        return true;
    }
    return match_one(segment.current, seen, found) || match_beyond_one(segment, seen, found);
}

// A segment not sure of its side, still without a move: a move by the other
// side explains the seen board (whole: by one or two moves).
bool Replay::match_side_open(Segment& segment, const Position& seen, Match& found, bool whole) {
    if (!segment.side_open || !segment.moves.empty() || !turn_side(segment)) return false;
    if (match_one(segment.current, seen, found) ||
        (whole && match_two(segment.current, seen, found)))
        return true;
    turn_side(segment);
    return false;
}

void Replay::apply(Segment& segment, const Match& found) {
    step_.kind = found.kind;
    switch (found.kind) {
        case Step::Kind::Move:
        case Step::Kind::TwoPlies:
            step_.move_count = found.kind == Step::Kind::Move ? 1 : 2;
            for (int i = 0; i < step_.move_count; ++i) {
                const auto index = static_cast<std::size_t>(i);
                step_.moves[index] = found.moves[index];
                step_.before[index] = segment.current;
                push_ply(segment, found.moves[index], found.after[index]);
            }
            break;
        case Step::Kind::Takeback: {
            const auto ply = static_cast<std::size_t>(found.ply);
            segment.current = position_at(segment, found.ply);
            segment.moves.resize(ply);
            if (segment.times.size() > ply) segment.times.resize(ply);
            segment.plies.truncate(ply + 1);
            segment.checkpoints.resize(ply / CHECKPOINT_EVERY + 1);
            step_.takeback_ply = found.ply;
            break;
        }
        case Step::Kind::NewGame:
            segments_.push_back(new_segment(initial_position()));
            fallback_ = -1;
            break;
        case Step::Kind::Unchanged:
        case Step::Kind::Correction:
        case Step::Kind::NoMatch: break;
    }
}

void Replay::diagnose(const Position& pos, const Position& seen) {
    step_.diagnosis = closest_moves_text(pos, seen);
}

Step& Replay::begin_step(const Snapshot& snapshot, int number) {
    step_.kind = Step::Kind::NoMatch;
    step_.number = number;
    step_.line = snapshot.line;
    time_ = snapshot.time;
    step_.time = snapshot.time;
    step_.move_count = 0;
    step_.replaced = ChessMove{};
    step_.takeback_ply = 0;
    step_.resumed = false;
    step_.dropped = 0;
    step_.side_differs = false;
    step_.side_named = snapshot.pos.side;
    step_.diagnosis.clear();
    step_.squares.clear();
    step_.new_segment = false;
    step_.set_aside = false;
    step_.problem.clear();
    step_.stopped = false;
    step_.ambiguous = false;
    step_.alternatives.clear();
    return step_;
}

void Replay::commit_move(ChessMove move, const Position& after) {
    Segment& segment = segments_.back();
    step_.kind = Step::Kind::Move;
    step_.move_count = 1;
    step_.moves[0] = move;
    step_.before[0] = segment.current;
    push_ply(segment, move, after);
    segment.provisional = false;
    segment.side_open = false;
    fallback_ = -1;
}

// `before` is the position before the last move.
void Replay::correct_last(ChessMove move, const Position& before, const Position& after) {
    Segment& segment = segments_.back();
    step_.kind = Step::Kind::Correction;
    step_.move_count = 1;
    step_.moves[0] = move;
    step_.before[0] = before;
    step_.replaced = segment.moves.back();
    if (segment.moves.size() % CHECKPOINT_EVERY == 0) segment.checkpoints.pop_back();
    segment.moves.pop_back();
    if (segment.times.size() > segment.moves.size()) segment.times.pop_back();
    segment.plies.pop();
    segment.current = before;
    push_ply(segment, move, after);
}

bool Replay::match_beyond_one(const Snapshot& snapshot) {
    Match& found = found_;
    const Position& seen = snapshot.pos;
    if (match_beyond_one(segments_.back(), seen, found) ||
        match_side_open(segments_.back(), seen, found, true)) {
        apply(segments_.back(), found);
        segments_.back().provisional = false;
        segments_.back().side_open = false;
        fallback_ = -1;
        return true;
    }
    return false;
}

void Replay::no_match(const Snapshot& diagnosed, bool provisional, const Snapshot* resume) {
    step_.kind = Step::Kind::NoMatch;
    ++unmatched_;
    diagnose(current(), diagnosed.pos);
    step_.squares = diagnosed.occupancy_only ? squares_to_fix(current(), diagnosed.occupied)
                                             : squares_to_fix(current(), diagnosed.pos);
    const Snapshot& snapshot = resume ? *resume : diagnosed;
    if (strict_) {
        stopped_ = step_.stopped = true;
    } else if (!snapshot.playable) {
        step_.set_aside = true;
        step_.problem = snapshot.problem;
    } else {
        Position start = segment_start(snapshot);
        if (side_open(snapshot) && !(start == initial_position())) {
            const Position& last = current();
            start.fullmove = last.fullmove + (last.side == BLACK && start.side == WHITE ? 1 : 0);
        }
        if (!provisional)
            fallback_ = -1;
        else if (fallback_ < 0)
            fallback_ = static_cast<int>(segments_.size()) - 1;
        else
            segments_.pop_back();  // a provisional segment that led nowhere
        segments_.push_back(
            new_segment(start, side_open(snapshot) && !(start == initial_position())));
        segments_.back().provisional = provisional;
        step_.new_segment = true;
    }
}

const Step& Replay::finish_step(const Snapshot& snapshot) {
    if (step_.kind != Step::Kind::NoMatch && (snapshot.side_given || !snapshot.from_fen))
        step_.side_differs = snapshot.pos.side != current().side;
    step_.segment = segments_.back().number;
    step_.after = current();
    step_.plies = static_cast<int>(segments_.back().moves.size());
    return step_;
}

// The game before a segment started from a board that fit nothing, when the
// board has come back to it: that segment is dropped.
bool Replay::resume(const Snapshot& snapshot) {
    Match& found = found_;
    if (fallback_ < 0 ||
        !match(segments_[static_cast<std::size_t>(fallback_)], snapshot.pos, found))
        return false;
    const int dropped = segments_.back().number;
    segments_.resize(static_cast<std::size_t>(fallback_) + 1);
    apply(segments_.back(), found);
    step_.resumed = found.kind != Step::Kind::NewGame;
    if (step_.resumed) step_.dropped = dropped;
    fallback_ = -1;
    return true;
}

const Step& Replay::add(const Snapshot& snapshot) {
    begin_step(snapshot, ++steps_);
    const Position& seen = snapshot.pos;
    Match& found = found_;
    Segment& segment = segments_.back();
    if (match(segment, seen, found) || match_side_open(segment, seen, found, true)) {
        apply(segment, found);
        if (found.kind != Step::Kind::NewGame) {
            segment.provisional = false;
            if (found.kind != Step::Kind::Unchanged) segment.side_open = false;
        }
        fallback_ = -1;
    } else if (!resume(snapshot)) {
        no_match(snapshot, true);
    }
    return finish_step(snapshot);
}

}  // namespace mh
