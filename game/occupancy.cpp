#include "occupancy.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "notation.h"

namespace mh {

namespace {

constexpr int kShownMoves = 3;
constexpr const char* kOccupancyOnly = "only which squares are occupied is known";

// Equal occupancies give equal keys; a match of keys is confirmed on the
// boards.
std::uint32_t occupancy_key(BMAP occupied) {
    const std::uint64_t key = scrambled(occupied);
    return static_cast<std::uint32_t>(key ^ (key >> 32));
}

BMAP occupancy_after(BMAP occupied, const MoveEffect& effect) {
    return (occupied & ~effect.changed) | effect.left[WHITE] | effect.left[BLACK];
}

// "e4: expected occupied, found empty; ..."
void append_squares(std::string& text, BMAP expected, BMAP seen) {
    BMAP diff = expected ^ seen;
    for (int count = 0; diff; ++count) {
        const Square sq = pop_lowest(diff);
        if (count > 0) text += "; ";
        text += square_text(sq);
        text += has_square(expected, sq) ? ": expected occupied, found empty"
                                         : ": expected empty, found occupied";
    }
}

// The legal moves whose occupancy is closest to the one seen.
std::string diagnosis(const MoveTable& table, BMAP seen) {
    const BMAP occupied = table.position().occupied();
    if (table.effects().empty())
        return in_check(table.position()) ? "the game had ended (checkmate)"
                                          : "the game had ended (stalemate)";
    int best = 65;
    for (const MoveEffect& effect : table.effects())
        best = std::min(best, std::popcount(occupancy_after(occupied, effect) ^ seen));
    std::string text = "closest ";
    if (std::popcount(occupied ^ seen) < best) {
        text += "is the board unchanged (";
        append_squares(text, occupied, seen);
        return text + ')';
    }
    int shown = 0;
    int more = 0;
    BMAP listed_after = 0;
    for (const MoveEffect& effect : table.effects()) {
        const BMAP after = occupancy_after(occupied, effect);
        if (std::popcount(after ^ seen) != best) continue;
        // The promotions of one pawn look alike: named once.
        if (effect.move.is_promotion() && shown > 0 && after == listed_after) continue;
        if (shown == kShownMoves) {
            ++more;
            continue;
        }
        if (shown++ > 0) text += ", ";
        text += uci_text(effect.move);
        text += " (";
        append_squares(text, after, seen);
        text += ')';
        listed_after = after;
    }
    if (more > 0) text += ", and " + std::to_string(more) + " more as close";
    return text;
}

}  // namespace

Occupancy::Occupancy(const Position& start, OccupancyOptions options, bool strict)
    : options_(options), replay_(start, strict), start_occupied_(start.occupied()) {
    now_.build(start);
    track_segment();
    steps_.reserve(4);
}

// The plies of the segment the game is in now start again from its position.
void Occupancy::track_segment() {
    occupied_ = PlyIndex();
    occupied_.push(occupancy_key(replay_.current().occupied()));
    segment_number_ = replay_.segments().back().number;
}

// The moves whose result `seen` is, where each capture's victim square is
// among `seen_empty`; and whether it is a move half made. Of the
// promotions of one pawn only the chosen piece counts.
void Occupancy::fit(const MoveTable& table, BMAP seen, BMAP seen_empty, Fit& out) const {
    out.results.clear();
    out.in_progress = false;
    const Position& pos = table.position();
    const BMAP diff = pos.occupied() ^ seen;
    for (const MoveEffect& effect : table.effects()) {
        if (diff & ~effect.changed) continue;
        const BMAP left = effect.left[WHITE] | effect.left[BLACK];
        // Set down where the move leaves nothing: not this move.
        if (seen & diff & ~left) continue;
        const ChessMove move = effect.move;
        if (move.is_promotion() && move.promotion_piece() != options_.promote) continue;
        if ((seen & effect.changed) == left) {
            const bool capture =
                move.kind() != ChessMove::EN_PASSANT && pos.board[move.to()] != EMPTY;
            if (!capture || has_square(seen_empty, move.to())) {
                out.results.push_back(move);
                continue;
            }
        }
        out.in_progress = true;  // some of it lifted, or the victim not yet seen lifted
    }
}

// A board names no side to move: no note of it.
void Occupancy::push_step(const Snapshot& snapshot) {
    steps_.push_back(replay_.finish_step(snapshot));
    steps_.back().side_differs = false;
}

void Occupancy::commit(const Snapshot& snapshot, int number, ChessMove move) {
    const Position& from = now_.position();
    const Position after = play(from, move);
    replay_.begin_step(snapshot, number);
    replay_.commit_move(move, after);
    push_step(snapshot);
    std::swap(before_, now_);
    now_.build(after);
    open_ = true;
    empty_before_ = empty_now_;
    empty_now_ = 0;
    occupied_.push(occupancy_key(after.occupied()));
}

// A new game (the initial occupancy after moves), or a takeback: of the
// last move always, of an older one only where its occupancy comes once in
// the segment. Back to the initial position, it is a new game, as on a
// board that sees its pieces.
bool Occupancy::go_back(const Snapshot& snapshot) {
    const BMAP seen = snapshot.occupied;
    const int last = static_cast<int>(occupied_.size()) - 1;
    if (last == 0) return false;
    static const Position initial = initial_position();
    Snapshot board = snapshot;
    board.from_fen = true;
    board.side_given = true;
    board.playable = true;
    board.problem.clear();
    const Segment& segment = replay_.segments().back();
    const std::uint32_t key = occupancy_key(seen);
    auto shows = [&](int ply) {
        return occupied_.key(ply) == key && replay_.position_at(segment, ply).occupied() == seen;
    };
    std::optional<int> ply;
    if (shows(last - 1)) {
        ply = last - 1;
    } else {
        for (const int parity : {0, 1})
            for (int at = occupied_.latest(key, parity); at >= 0; at = occupied_.earlier(at)) {
                if (at + 1 >= last || !shows(at)) continue;
                if (ply) return false;  // more than once: which is not known
                ply = at;
            }
    }
    if (ply)
        board.pos = replay_.position_at(segment, *ply);
    else if (seen == initial.occupied())
        board.pos = initial;
    else
        return false;
    replay_.begin_step(board, number_);
    if (!replay_.match_beyond_one(board)) return false;
    push_step(board);
    const Step& step = steps_.back();
    if (step.kind == Step::Kind::Takeback) {
        occupied_.truncate(static_cast<std::size_t>(*ply) + 1);
    } else if (step.kind == Step::Kind::TwoPlies) {
        for (const Position& pos : {step.before[1], replay_.current()})
            occupied_.push(occupancy_key(pos.occupied()));
    } else {
        track_segment();
    }
    open_ = false;
    now_.build(replay_.current());
    empty_now_ = 0;
    return true;
}

// The rules of the live follower, on occupancy.
bool Occupancy::explain(const Snapshot& snapshot) {
    const BMAP seen = snapshot.occupied;
    if (seen == now_.position().occupied()) return true;
    fit(now_, seen, empty_now_, scratch_);
    if (scratch_.results.size() == 1) {
        commit(snapshot, number_, scratch_.results.front());
        return true;
    }
    if (scratch_.results.size() > 1) {
        choices_.clear();
        for (const ChessMove move : scratch_.results)
            choices_.push_back({Choice::Kind::Commit, move});
        hold_choices(snapshot);
        return true;
    }
    const bool under_way = scratch_.in_progress;
    bool in_progress = under_way;
    if (open_ && seen != before_.position().occupied()) {
        fit(before_, seen, empty_before_, scratch_);
        const ChessMove last = replay_.current_segment().moves.back();
        std::erase(scratch_.results, last);
        // A correction that is also the other side's move under way (a
        // piece of the last move's side lifted looks like a capture begun on
        // its square) waits for what follows to tell them apart.
        if (scratch_.results.size() == 1 && !under_way) {
            correct(snapshot, number_, scratch_.results.front());
            return true;
        }
        if (!scratch_.results.empty()) {
            choices_.clear();
            for (const ChessMove move : scratch_.results)
                choices_.push_back({Choice::Kind::Correct, move});
            if (under_way) choices_.push_back({Choice::Kind::Stay, ChessMove{}});
            hold_choices(snapshot);
            return true;
        }
        in_progress = in_progress || scratch_.in_progress;
    }
    if (in_progress) return true;
    return go_back(snapshot);
}

void Occupancy::hold_choices(const Snapshot& snapshot) {
    choice_snapshot_ = snapshot;
    choice_number_ = number_;
    choice_count_ = 1;
    choice_empty_ = ~snapshot.occupied;
    choice_latest_ = snapshot.occupied;
}

void Occupancy::correct(const Snapshot& snapshot, int number, ChessMove move) {
    const Position& before = before_.position();
    const Position after = play(before, move);
    replay_.begin_step(snapshot, number);
    replay_.correct_last(move, before, after);
    push_step(snapshot);
    now_.build(after);
    empty_now_ = 0;
    occupied_.pop();
    occupied_.push(occupancy_key(after.occupied()));
}

// Readings held because they fit alike: kept while what follows fits the
// position each leads to; false when the observation is still to be
// explained.
bool Occupancy::resolve_choice(const Snapshot& snapshot) {
    const BMAP seen = snapshot.occupied;
    ++choice_count_;
    if (seen == choice_latest_) return true;
    std::vector<Choice> kept;
    for (const Choice& choice : choices_) {
        bool fits = false;
        if (choice.kind == Choice::Kind::Stay) {
            fits = seen == now_.position().occupied();
            if (!fits) fit(now_, seen, empty_now_, scratch_);
        } else {
            const Position& from =
                choice.kind == Choice::Kind::Commit ? now_.position() : before_.position();
            choice_table_.build(play(from, choice.move));
            fits = seen == choice_table_.position().occupied();
            if (!fits) fit(choice_table_, seen, choice_empty_ | ~seen, scratch_);
        }
        if (fits || !scratch_.results.empty() || scratch_.in_progress) kept.push_back(choice);
    }
    if (kept.empty()) {
        // What follows fits none of them (the board set up for a new game,
        // say): the board before it was at rest.
        settle_choices();
        if (choices_.empty()) return false;
    }
    choice_empty_ |= ~seen;
    choice_latest_ = seen;
    if (kept.size() == 1) {
        choices_.clear();
        const Choice& choice = kept.front();
        if (choice.kind == Choice::Kind::Commit)
            commit(choice_snapshot_, choice_number_, choice.move);
        else if (choice.kind == Choice::Kind::Correct)
            correct(choice_snapshot_, choice_number_, choice.move);
        if (choice.kind != Choice::Kind::Stay) empty_now_ = choice_empty_;
        return false;
    }
    if (!kept.empty()) choices_ = std::move(kept);
    if (choice_count_ >= options_.settle_observations) report_choice();
    return true;
}

// Moves that fit alike to the end: said, with each of them; the game
// cannot be followed further.
void Occupancy::report_choice() {
    Snapshot shown = choice_snapshot_;
    shown.playable = false;
    shown.problem = kOccupancyOnly;
    Step& step = replay_.begin_step(shown, choice_number_);
    replay_.no_match(shown, false);
    std::string& text = step.diagnosis;
    text = "moves that fit alike: ";
    const Position& pos = now_.position();
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        const Choice& choice = choices_[i];
        if (i > 0) text += ", ";
        if (choice.kind == Choice::Kind::Stay) {
            text += "a move under way";
            continue;
        }
        const Position& from = choice.kind == Choice::Kind::Commit ? pos : before_.position();
        text += san_text(from, choice.move);
        text += ' ';
        text += uci_text(choice.move);
        step.alternatives.push_back(uci_text(choice.move));
        if (choice.kind == Choice::Kind::Correct) text += " in place of the last move";
    }
    step.ambiguous = true;
    step.set_aside = false;
    step.stopped = true;
    stopped_ = true;
    choices_.clear();
    push_step(shown);
}

void Occupancy::report_held() {
    Snapshot shown = *held_;
    shown.playable = false;
    shown.problem = kOccupancyOnly;
    Step& step = replay_.begin_step(shown, held_number_);
    replay_.no_match(shown, false);
    step.diagnosis = diagnosis(now_, shown.occupied);
    push_step(shown);
    reported_ = true;
}

std::span<const Step> Occupancy::observe(const Snapshot& snapshot) {
    ++number_;
    steps_.clear();
    if (stopped()) return steps_;
    empty_now_ |= ~snapshot.occupied;
    empty_before_ |= ~snapshot.occupied;
    if (!choices_.empty() && resolve_choice(snapshot)) return steps_;
    if (explain(snapshot)) {
        if (held_) {
            if (!reported_) passed_over_ += held_count_;
            held_.reset();
        }
        if (replay_.segments().back().number != segment_number_) track_segment();
        return steps_;
    }
    if (!held_) {
        held_ = snapshot;
        held_number_ = number_;
        held_count_ = 0;
        reported_ = false;
    }
    ++held_count_;
    if (!reported_ && held_count_ >= options_.settle_observations) report_held();
    return steps_;
}

// Readings held to the end: a board at rest is the position after a move,
// not a move under way; if that leaves one reading, it is taken.
void Occupancy::settle_choices() {
    std::erase_if(choices_, [](const Choice& c) { return c.kind == Choice::Kind::Stay; });
    if (choices_.size() != 1) return;
    const Choice choice = choices_.front();
    const Position& from =
        choice.kind == Choice::Kind::Commit ? now_.position() : before_.position();
    if (play(from, choice.move).occupied() != choice_latest_) return;
    choices_.clear();
    if (choice.kind == Choice::Kind::Commit)
        commit(choice_snapshot_, choice_number_, choice.move);
    else
        correct(choice_snapshot_, choice_number_, choice.move);
    empty_now_ = choice_empty_;
}

std::span<const Step> Occupancy::settle() {
    steps_.clear();
    if (!choices_.empty()) settle_choices();
    if (!choices_.empty()) report_choice();
    if (held_ && !reported_) report_held();
    return steps_;
}

}  // namespace mh
