#include "live.h"

#include <algorithm>
#include <utility>

namespace mh {

Live::Live(const Snapshot& first, LiveOptions options, bool strict)
    : replay_(first, strict), options_(options) {
    now_.build(replay_.current());
    steps_.reserve(4);
}

// A board names no side to move, whatever its FEN says: no note of it.
void Live::push_step(const Snapshot& snapshot) {
    steps_.push_back(replay_.finish_step(snapshot));
    steps_.back().side_differs = false;
}

bool Live::commit(const Snapshot& snapshot, const MoveEffect& effect) {
    taken_back_.clear();
    taken_back_times_.clear();
    const Position& from = now_.position();
    replay_.begin_step(snapshot, number_);
    replay_.commit_move(effect.move, play(from, effect.move));
    push_step(snapshot);
    std::swap(before_, now_);
    now_.build(replay_.current());
    open_ = true;
    return true;
}

// A first position not sure of its side: the other side's move, whole or
// half made, explains the board.
bool Live::try_other_side(const Snapshot& snapshot, BMAP diff) {
    Segment& segment = replay_.current_segment();
    if (!segment.side_open || !segment.moves.empty() || !replay_.turn_side(segment)) return false;
    now_.build(replay_.current());
    const MoveTable::Fit fit = now_.fit(snapshot.pos, diff);
    if (fit.result) return commit(snapshot, *fit.result);
    if (fit.in_progress) return true;
    replay_.turn_side(segment);
    now_.build(replay_.current());
    return false;
}

// The rules in order; false when none explains the board.
bool Live::explain(const Snapshot& snapshot) {
    const Position& seen = snapshot.pos;
    const BMAP diff = board_difference(now_.position(), seen);
    if (diff == 0) return true;  // nothing happened
    const MoveTable::Fit fit = now_.fit(seen, diff);
    if (fit.result) return commit(snapshot, *fit.result);
    bool correcting = false;
    if (open_) {
        const Position& before = before_.position();
        const BMAP before_diff = board_difference(before, seen);
        const ChessMove last = replay_.current_segment().moves.back();
        if (before_diff != 0) {
            const MoveTable::Fit other = before_.fit(seen, before_diff);
            if (other.result && other.result->move != last) {
                taken_back_.clear();
                taken_back_times_.clear();
                replay_.begin_step(snapshot, number_);
                replay_.correct_last(other.result->move, before, play(before, other.result->move));
                push_step(snapshot);
                now_.build(replay_.current());
                return true;
            }
            correcting = other.in_progress;
        }
    }
    if (fit.in_progress || correcting) return true;
    if (try_other_side(snapshot, diff)) return true;

    // The initial position after a chain of takebacks: the board was set
    // back piece by piece to start again. The game is put back as it was
    // before the chain, and a new one starts.
    static const Position initial = initial_position();
    if (!taken_back_.empty() && seen.bb == initial.bb) {
        Snapshot again = snapshot;  // each move at the time it was first seen
        for (std::size_t i = 0; i < taken_back_.size(); ++i) {
            const Position from = replay_.current();
            again.time = taken_back_times_[i];
            replay_.begin_step(again, number_);
            replay_.commit_move(taken_back_[i], play(from, taken_back_[i]));
            push_step(again);
        }
        taken_back_.clear();
        taken_back_times_.clear();
    }
    // The moves a takeback would remove, kept for that.
    const Segment& segment = replay_.current_segment();
    const std::vector<ChessMove>& moves = segment.moves;
    const std::size_t kept_from = moves.size() - std::min(moves.size(), kTakenBackKept);
    tail_.assign(moves.begin() + static_cast<long>(kept_from), moves.end());
    tail_times_.assign(tail_.size(), -1);
    for (std::size_t i = kept_from; i < segment.times.size(); ++i)
        tail_times_[i - kept_from] = segment.times[i];
    replay_.begin_step(snapshot, number_);
    if (!replay_.match_beyond_one(snapshot) && !replay_.resume(snapshot)) return false;
    push_step(snapshot);
    const Step& step = steps_.back();
    if (step.kind == Step::Kind::Takeback && !step.resumed &&
        static_cast<std::size_t>(step.takeback_ply) >= kept_from) {
        const auto first =
            static_cast<long>(static_cast<std::size_t>(step.takeback_ply) - kept_from);
        taken_back_.insert(taken_back_.begin(), tail_.begin() + first, tail_.end());
        taken_back_times_.insert(taken_back_times_.begin(), tail_times_.begin() + first,
                                 tail_times_.end());
    } else if (step.kind != Step::Kind::Unchanged) {
        taken_back_.clear();
        taken_back_times_.clear();
    }
    open_ = step.kind == Step::Kind::TwoPlies;
    if (open_) before_.build(step.before[1]);
    if (step.kind != Step::Kind::Unchanged || step.resumed) now_.build(replay_.current());
    return true;
}

// The first board of the stretch is diagnosed; the game goes on from the
// latest.
void Live::report_held() {
    const Snapshot& held = *held_;
    replay_.begin_step(held, held_number_);
    replay_.no_match(held, true, &latest_);
    push_step(held);
    held_.reset();
    lasted_ = false;
    open_ = false;
    now_.build(replay_.current());
}

// Whether `next` is `from` again, or a move from it made or half made (by
// either side when `from` does not name its side for sure).
bool Live::leads_on(const Snapshot& from, const Snapshot& next) {
    if (!from.playable) return false;
    const BMAP diff = board_difference(from.pos, next.pos);
    if (diff == 0) return true;
    Position pos = from.pos;
    for (int side = 0; side < 2; ++side) {
        if (side == 1) {
            if (from.from_fen && from.side_given) break;
            pos.side = not_col(pos.side);
            pos.ep = NO_SQUARE;
            if (!position_problem(pos).empty()) break;
        }
        resume_.build(pos);
        const MoveTable::Fit fit = resume_.fit(next.pos, diff);
        if (fit.result || fit.in_progress) return true;
    }
    return false;
}

// An observation that no rule explains.
void Live::hold(const Snapshot& snapshot) {
    if (!held_) {
        held_ = snapshot;
        held_number_ = number_;
        held_count_ = 0;
        held_repeats_ = 0;
        latest_ = snapshot;
    }
    held_repeats_ = latest_.pos.bb == snapshot.pos.bb ? held_repeats_ + 1 : 1;
    latest_ = snapshot;
    ++held_count_;
    if (held_repeats_ >= options_.settle_observations)
        report_held();
    else if (held_count_ >= options_.settle_observations)
        lasted_ = true;
}

std::span<const Step> Live::observe(const Snapshot& snapshot) {
    return observe(snapshot, number_ + 1);
}

std::span<const Step> Live::observe(const Snapshot& snapshot, int number) {
    number_ = number;
    steps_.clear();
    if (replay_.stopped()) return steps_;
    if (explain(snapshot)) {
        if (held_) {
            passed_over_ += held_count_;
            held_.reset();
            lasted_ = false;
        }
        return steps_;
    }
    if (lasted_ && leads_on(latest_, snapshot)) {
        report_held();
        if (replay_.stopped() || explain(snapshot)) return steps_;
    }
    hold(snapshot);
    return steps_;
}

std::span<const Step> Live::settle() {
    steps_.clear();
    if (held_) report_held();
    return steps_;
}

}  // namespace mh
