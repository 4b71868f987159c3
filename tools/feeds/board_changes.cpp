#include "board_changes.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mh::feeds {

CaptureStep capture_step(Captures order, Random& random) {
    switch (order) {
        case Captures::Mixed:
            return random.chance(2) ? CaptureStep::VictimFirst : CaptureStep::AfterLift;
        case Captures::VictimFirst: return CaptureStep::VictimFirst;
        case Captures::Any: return static_cast<CaptureStep>(random.pick(3));
        case Captures::NeverEmpty: break;
    }
    return CaptureStep::NeverEmpty;
}

Square pick_square(BMAP set, Random& random) {
    for (int skip = random.pick(count_squares(set)); skip > 0; --skip) set &= set - 1;
    return lowest_square(set);
}

Changes::Changes(Reports& reports, Random& random, const ChangeNoise& noise, bool occupancy,
                 bool times, std::uint32_t seed)
    : reports_(reports),
      random_(random),
      pace_(stream(seed, Stream::Pace)),
      noise_(noise),
      occupancy_(occupancy),
      times_(times),
      blitz_gap_(pace_.uniform(40, 180)) {}

void Changes::write(const Position& pos, ChessMove move, const std::string& caption) {
    before_ = pos;
    held_ = false;
    first_ = true;
    caption_ = caption;
    board_ = pos.board;
    const Square from = move.from();
    const Square to = move.to();
    const std::uint8_t mover = pos.board[from];
    const std::uint8_t placed =
        move.is_promotion() ? piece_code(pos.side, move.promotion_piece()) : mover;
    brush_ = random_.maybe(noise_.brush);
    near_ = (king_attacks(from) | king_attacks(to)) & ~square_bb(from) & ~square_bb(to);

    if (random_.chance(8)) {  // a piece touched and put back
        BMAP own = pos.bb[pos.side];
        for (std::uint32_t skip = random_.pick(static_cast<std::uint32_t>(std::popcount(own)));
             skip > 0; --skip)
            own &= own - 1;
        const Square touched = lowest_square(own);
        lift(touched);
        put(touched, pos.board[touched]);
    }
    if (move.kind() == ChessMove::CASTLING) {
        const int rank = rank_of(from);
        const bool kingside = file_of(to) > file_of(from);
        const Square rook_from = make_square(kingside ? 7 : 0, rank);
        const Square rook_to = make_square(kingside ? 5 : 3, rank);
        near_ &= ~square_bb(rook_from) & ~square_bb(rook_to);
        castle(from, to, rook_from, rook_to);
    } else if (move.kind() == ChessMove::EN_PASSANT) {
        const Square victim = make_square(file_of(to), rank_of(from));
        near_ &= ~square_bb(victim);
        const bool victim_first = random_.chance(2);
        if (victim_first) lift(victim);
        step(from, to);
        if (!victim_first) lift(victim);
    } else {
        const bool capture = pos.board[to] != EMPTY;
        const CaptureStep order =
            capture ? capture_step(noise_.captures, random_) : CaptureStep::NeverEmpty;
        if (capture && order == CaptureStep::VictimFirst) lift(to);
        lift(from);
        brush();
        const Tag piece = code_piece(mover);
        const bool slider = piece == BISHOP || piece == ROOK || piece == QUEEN;
        bool slid = false;
        if (noise_.slide < 0) {
            if (slider && random_.chance(2)) {
                // Dragged: set down and lifted on each square on the way.
                const int file_step = (file_of(to) > file_of(from)) - (file_of(to) < file_of(from));
                const int rank_step = (rank_of(to) > rank_of(from)) - (rank_of(to) < rank_of(from));
                for (Square sq = from + file_step * 8 + rank_step; sq != to;
                     sq += file_step * 8 + rank_step) {
                    put(sq, mover);
                    lift(sq);
                }
            }
        } else if ((slider || move.kind() == ChessMove::DOUBLE_PUSH) && pace_.maybe(noise_.slide)) {
            slide(from, to, mover);
            slid = true;
        }
        if (capture && order == CaptureStep::AfterLift) lift(to);
        if (capture && order == CaptureStep::NeverEmpty && occupancy_)
            board_[to] = placed;  // the square never reads empty: nothing to report
        else
            put(to, placed, slid ? Gap::Slide : Gap::Hold);
    }
}

void Changes::act(const Position& pos, const Actions& actions, const std::string& caption) {
    before_ = pos;
    held_ = false;
    first_ = true;
    brush_ = false;
    caption_ = caption;
    board_ = pos.board;
    for (const Action& action : actions) {
        if (action.code == EMPTY)
            lift(action.sq);
        else
            put(action.sq, action.code);
        pause_ += action.pause_ms;
    }
    if (held_) reports_.report(seen_, caption_ + ", " + what_, time_, false);
    held_ = false;
}

// Castling in the order the noise asks: the king's set-down after a hold,
// the king slid over the square between when pieces slide.
void Changes::castle(Square king_from, Square king_to, Square rook_from, Square rook_to) {
    Castling order = noise_.castling;
    if (order == Castling::Mixed)
        order = random_.chance(2) ? Castling::RookFirst : Castling::KingFirst;
    else if (order == Castling::Any)
        order = static_cast<Castling>(static_cast<int>(Castling::KingFirst) + pace_.pick(3));
    const std::uint8_t king = board_[king_from];
    const auto king_move = [&] {
        lift(king_from);
        brush();
        // Slid over the square between, unless the rook stands there already.
        const Square between = (king_from + king_to) / 2;
        if (noise_.slide >= 0 && board_[between] == EMPTY && pace_.maybe(noise_.slide)) {
            slide(king_from, king_to, king);
            put(king_to, king, Gap::Slide);
        } else {
            put(king_to, king, Gap::Hold);
        }
    };
    if (order == Castling::RookFirst) step(rook_from, rook_to);
    if (order == Castling::KingHeld) {
        lift(king_from);
        step(rook_from, rook_to);
        put(king_to, king, Gap::Hold);
    } else {
        king_move();
    }
    if (order == Castling::KingFirst) step(rook_from, rook_to);
}

// A piece (lifted already) slid over the squares between from and to: set
// down and taken up on each.
void Changes::slide(Square from, Square to, std::uint8_t piece) {
    const int file_step = (file_of(to) > file_of(from)) - (file_of(to) < file_of(from));
    const int rank_step = (rank_of(to) > rank_of(from)) - (rank_of(to) < rank_of(from));
    for (Square sq = from + file_step * 8 + rank_step; sq != to; sq += file_step * 8 + rank_step) {
        put(sq, piece, Gap::Slide);
        change(sq, EMPTY, "lift ", "set ", Gap::Slide);
    }
}

void Changes::step(Square from, Square to) {
    const std::uint8_t piece = board_[from];
    lift(from);
    brush();
    put(to, piece, Gap::Hold);
}

// A square changed, and perhaps bounced back and forth once.
void Changes::change(Square sq, std::uint8_t code, const char* verb, const char* undone, Gap gap) {
    const std::uint8_t old = board_[sq];
    board_[sq] = code;
    report(verb + square_text(sq), gap);
    if (random_.maybe(noise_.bounce)) {
        board_[sq] = old;
        report(undone + square_text(sq), Gap::Bounce);
        board_[sq] = code;
        report(verb + square_text(sq), Gap::Bounce);
    }
}

// Once a move: a piece beside the moving one knocked off its square and put
// back, when the move is to brush one.
void Changes::brush() {
    if (!brush_) return;
    brush_ = false;
    BMAP standing = 0;
    for (BMAP near = near_; near != 0;) {
        const Square sq = pop_lowest(near);
        if (board_[sq] != EMPTY) standing |= square_bb(sq);
    }
    if (standing == 0) return;
    const Square sq = pick_square(standing, random_);
    const std::uint8_t piece = board_[sq];
    board_[sq] = EMPTY;
    report("brush " + square_text(sq), Gap::Brush);
    board_[sq] = piece;
    report("back " + square_text(sq), Gap::Brush);
}

// The board as it stands, with the side to move of the position before the
// move and what rights the placement still allows. Each is reported when the
// next comes: the last is the position after the move.
void Changes::report(const std::string& what, Gap gap) {
    if (held_) reports_.report(seen_, caption_ + ", " + what_, time_, false);
    held_ = true;
    what_ = what;
    if (times_) time_ += gap_ms(gap) + pause_;
    pause_ = 0;
    first_ = false;
    Position& seen = seen_;
    seen = empty_position();
    for (Square sq = 0; sq < 64; ++sq)
        if (board_[sq] != EMPTY)
            put_piece(seen, code_colour(board_[sq]), code_piece(board_[sq]), sq);
    seen.side = before_.side;
    seen.castling = before_.castling & castling_from_placement(seen);
    seen.halfmove = before_.halfmove;
    seen.fullmove = before_.fullmove;
}

// The time from the change before: 0.2 to 1.2 s, a bounce 0.02 to 0.08 s,
// a brush 0.1 to 0.5 s; a blitz player's changes come at the game's pace
// (a usual gap of 40 to 180 ms, each half to twice it) after 0.15 to 1.5 s
// to see the move; holds and slides as the noise says.
std::int64_t Changes::gap_ms(Gap gap) {
    if (gap == Gap::Hold && noise_.hold_max > 0)
        return pace_.millis(noise_.hold_min, noise_.hold_max);
    if (gap == Gap::Slide) return noise_.blitz ? pace_.between(20, 120) : pace_.between(40, 300);
    switch (gap) {
        case Gap::Change:
        case Gap::Hold:
        case Gap::Slide:
            if (!noise_.blitz) return random_.between(200, 1200);
            if (first_) return pace_.millis(0.15, 1.5);
            return std::max<std::int64_t>(1, std::llround(blitz_gap_ * pace_.uniform(0.5, 2)));
        case Gap::Bounce: return random_.between(20, 80);
        case Gap::Brush: return random_.between(100, 500);
    }
    return 0;
}

}  // namespace mh::feeds
