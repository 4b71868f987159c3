#include "replay.h"

#include <bit>
#include <charconv>

#include "notation.h"

namespace mh {

namespace {

// Closest moves and differing squares a diagnosis names at most.
constexpr int kShownMoves = 3;
constexpr int kShownSquares = 6;

// Equal boards give equal keys; a match of keys is confirmed on the boards.
std::uint64_t board_key(const std::array<BMAP, 8>& bb) {
    constexpr std::array<std::uint64_t, 8> kFactor = {
        0x9e3779b97f4a7c15, 0xbf58476d1ce4e5b9, 0x94d049bb133111eb, 0xd6e8feb86659fd93,
        0xa0761d6478bd642f, 0xe7037ed1a0b428db, 0x8ebc6af09c88c6e3, 0x589965cc75374cc3};
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < bb.size(); ++i) key += bb[i] * kFactor[i];
    return key ^ (key >> 29);
}

const char* game_over_text(const Position& pos) {
    return in_check(pos) ? "the game had ended (checkmate)" : "the game had ended (stalemate)";
}

}  // namespace

BMAP differing_squares(const Position& a, const Position& b) {
    BMAP diff = 0;
    for (std::size_t i = 0; i < a.bb.size(); ++i) diff |= a.bb[i] ^ b.bb[i];
    return diff;
}

Segment Replay::new_segment(const Position& start, bool side_open) {
    Segment segment;
    segment.number = ++segment_count_;
    segment.start = start;
    segment.current = start;
    segment.side_open = side_open;
    segment.keys.push_back(board_key(start.bb));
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
    return snapshot.pos;
}

}  // namespace

Replay::Replay(const Snapshot& first, bool strict) : strict_(strict) {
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
    segment.moves.push_back(move);
    segment.keys.push_back(board_key(segment.current.bb));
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

// The play-and-compare loop of both searches: a move leaves its from-square
// empty and changes its to-square, so only a move from a vacated square to a
// differing one is played and its board compared with the seen one.
bool Replay::play_and_compare(const Position& pos, const MoveList& list, BMAP vacated, BMAP diff,
                              const Position& seen, Position& after, ChessMove& move) {
    for (const ChessMove candidate : list) {
        if (!(vacated & square_bb(candidate.from())) || !(diff & square_bb(candidate.to())))
            continue;
        after = play(pos, candidate);
        if (after.bb == seen.bb) {
            move = candidate;
            return true;
        }
    }
    return false;
}

// A move changes at most four squares (castling).
bool Replay::match_one(const Position& pos, const Position& seen, Match& found) {
    const BMAP diff = differing_squares(pos, seen);
    const BMAP vacated = pos.bb[pos.side] & ~seen.occupied();
    if (vacated == 0 || std::popcount(diff) > 4) return false;
    generate_legal(pos, list_);
    if (!play_and_compare(pos, list_, vacated, diff, seen, found.after[0], found.moves[0]))
        return false;
    found.kind = Step::Kind::Move;
    return true;
}

// Every first move is played; a second move is looked for only where the
// board after the first differs from the seen one as one move can.
bool Replay::match_two(const Position& pos, const Position& seen, Match& found) {
    // Two plies by the two sides change two squares at least (a piece taken
    // back by one of its kind) and eight at most (two castlings).
    const int changed = std::popcount(differing_squares(pos, seen));
    if (changed < 2 || changed > 8) return false;
    const BMAP seen_empty = ~seen.occupied();
    generate_legal(pos, list_);
    for (const ChessMove first : list_) {
        const Position middle = play(pos, first);
        const BMAP diff = differing_squares(middle, seen);
        const BMAP vacated = middle.bb[middle.side] & seen_empty & diff;
        if (vacated == 0 || std::popcount(diff) > 4) continue;
        generate_legal(middle, list2_);
        if (play_and_compare(middle, list2_, vacated, diff, seen, found.after[1], found.moves[1])) {
            found.kind = Step::Kind::TwoPlies;
            found.moves[0] = first;
            found.after[0] = middle;
            return true;
        }
    }
    return false;
}

// The latest earlier ply of the main line with the seen board, preferring
// one where the side the snapshot names is to move.
bool Replay::match_takeback(const Segment& segment, const Position& seen, Match& found) {
    const std::uint64_t key = board_key(seen.bb);
    int chosen = -1;
    for (int ply = static_cast<int>(segment.moves.size()) - 1; ply >= 0; --ply) {
        if (segment.keys[static_cast<std::size_t>(ply)] != key) continue;
        const bool same_side = (segment.start.side ^ (ply & 1)) == seen.side;
        if (chosen >= 0 && !same_side) continue;
        if (position_at(segment, ply).bb != seen.bb) continue;
        chosen = ply;
        if (same_side) break;
    }
    if (chosen < 0) return false;
    found.kind = Step::Kind::Takeback;
    found.ply = chosen;
    return true;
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
            segment.keys.resize(ply + 1);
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

namespace {

// "e4: expected P, found -; ..." for the squares where seen differs from expected.
void append_differences(std::string& text, const Position& expected, const Position& seen) {
    BMAP diff = differing_squares(expected, seen);
    for (int count = 0; diff; ++count) {
        const Square sq = pop_lowest(diff);
        if (count == kShownSquares) {
            text += "; and " + std::to_string(std::popcount(diff) + 1) + " more squares";
            break;
        }
        if (count > 0) text += "; ";
        text += square_text(sq);
        text += ": expected ";
        text += tag_to_letter(expected.board[static_cast<std::size_t>(sq)]);
        text += ", found ";
        text += tag_to_letter(seen.board[static_cast<std::size_t>(sq)]);
    }
}

}  // namespace

void Replay::diagnose(const Position& pos, const Position& seen) {
    std::string& text = step_.diagnosis;
    generate_legal(pos, list_);
    if (list_.size() == 0) {
        text = game_over_text(pos);
        return;
    }
    int best = 65;
    int tied = 0;
    std::array<ChessMove, kShownMoves> shown{};
    for (const ChessMove move : list_) {
        const int distance = std::popcount(differing_squares(play(pos, move), seen));
        if (distance < best) {
            best = distance;
            tied = 0;
        }
        if (distance == best && tied++ < kShownMoves)
            shown[static_cast<std::size_t>(tied - 1)] = move;
    }
    text = "closest ";
    // A snapshot nearer to the board as it stands than to any move's result
    // is a board misread, not a move.
    if (std::popcount(differing_squares(pos, seen)) < best) {
        text += "is the board unchanged (";
        append_differences(text, pos, seen);
        text += ')';
        return;
    }
    for (int i = 0; i < std::min(tied, kShownMoves); ++i) {
        const ChessMove move = shown[static_cast<std::size_t>(i)];
        if (i > 0) text += ", ";
        text += uci_text(move);
        text += " (";
        append_differences(text, play(pos, move), seen);
        text += ')';
    }
    if (tied > kShownMoves)
        text += ", and " + std::to_string(tied - kShownMoves) + " more as close";
}

Step& Replay::begin_step(const Snapshot& snapshot, int number) {
    step_.kind = Step::Kind::NoMatch;
    step_.number = number;
    step_.line = snapshot.line;
    step_.move_count = 0;
    step_.replaced = ChessMove{};
    step_.takeback_ply = 0;
    step_.resumed = false;
    step_.side_differs = false;
    step_.side_named = snapshot.pos.side;
    step_.diagnosis.clear();
    step_.new_segment = false;
    step_.set_aside = false;
    step_.problem.clear();
    step_.stopped = false;
    step_.ambiguous = false;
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
    segment.keys.pop_back();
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
    return step_;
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
    } else if (fallback_ >= 0 &&
               match(segments_[static_cast<std::size_t>(fallback_)], seen, found)) {
        segments_.resize(static_cast<std::size_t>(fallback_) + 1);
        apply(segments_.back(), found);
        step_.resumed = found.kind != Step::Kind::NewGame;
        fallback_ = -1;
    } else {
        no_match(snapshot, true);
    }
    return finish_step(snapshot);
}

namespace {

void append_number(std::string& out, long number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void append_move_number(std::string& out, const Position& pos) {
    append_number(out, pos.fullmove);
    out += pos.side == WHITE ? "." : "...";
}

}  // namespace

void append_note(std::string& out, const Step& step) {
    const std::size_t start = out.size();
    auto separate = [&] {
        if (out.size() > start) out += "; ";
    };
    switch (step.kind) {
        case Step::Kind::Takeback:
            out += "takeback to ply ";
            append_number(out, step.takeback_ply);
            break;
        case Step::Kind::Unchanged: out += "unchanged"; break;
        case Step::Kind::NewGame:
            out += "new game ";
            append_number(out, step.segment);
            break;
        case Step::Kind::NoMatch:
            out += step.ambiguous ? "ambiguous, " : "no legal move leads here; ";
            out += step.diagnosis;
            if (step.stopped) {
                out += "; stopped";
            } else if (step.set_aside) {
                out += "; set aside, not a position to play from: ";
                out += step.problem;
            } else if (step.new_segment) {
                out += "; new segment ";
                append_number(out, step.segment);
            }
            break;
        case Step::Kind::Move:
        case Step::Kind::TwoPlies:
        case Step::Kind::Correction: break;
    }
    if (step.resumed) {
        separate();
        out += "resumes segment ";
        append_number(out, step.segment);
    }
    if (step.side_differs) {
        separate();
        out += "side named ";
        out += tag_to_text(step.side_named);
        out += ", ";
        out += tag_to_text(not_col(step.side_named));
        out += " to move";
    }
}

void append_listing(std::string& out, const Step& step, const Position& current) {
    if (step.move_count == 0) {
        append_number(out, step.number);
        out += ' ';
        append_move_number(out, current);
        out += " - - ";
        append_note(out, step);
        out += '\n';
        return;
    }
    for (int i = 0; i < step.move_count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const Position& before = step.before[index];
        const ChessMove move = step.moves[index];
        append_number(out, step.number);
        out += ' ';
        append_move_number(out, before);
        out += ' ';
        out += san_text(before, move);
        out += ' ';
        out += uci_text(move);
        // The notes of a move line: "inferred" or "replaces SAN" for each
        // move, then on the last line what append_note says of the step,
        // each part after "; ". The blank before the notes is written first
        // and taken away again when no note followed.
        const std::size_t bare = out.size();
        out += ' ';
        if (step.kind == Step::Kind::TwoPlies) out += "inferred";
        if (step.kind == Step::Kind::Correction) {
            out += "replaces ";
            out += san_text(before, step.replaced);
        }
        if (i == step.move_count - 1) {
            const std::size_t mark = out.size();
            if (out.size() > bare + 1) out += "; ";
            const std::size_t note = out.size();
            append_note(out, step);
            if (out.size() == note) out.resize(mark);  // no note: no separator
        }
        if (out.size() == bare + 1) out.resize(bare);
        out += '\n';
    }
}

}  // namespace mh
