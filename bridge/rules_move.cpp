/*
 * Finds the move that turns a first position into a second board. Both entry points refuse a first
 * position that cannot be played from, then pass it to move_between, which compares the boards,
 * looks for a move with the position as it stands, and only then tries guessed en passant squares.
 */
#include "rules_move.h"

#include "board_match.h"
#include "records.h"

namespace mh {

namespace {

// En passant squares the opponent's last move could have opened: behind a
// pawn of theirs on its fourth rank, with its double step's squares empty.
BMAP en_passant_candidates(const Position& pos) {
    const Tag them = not_col(pos.side);
    // Ranks count from 0: with White to move, a black pawn on e5 has rank 4, passed e6 (5) and
    // started on e7 (6).
    const int pawn_rank = pos.side == WHITE ? 4 : 3;
    const int step = pos.side == WHITE ? 1 : -1;
    BMAP candidates = 0;
    BMAP pawns = pos.pieces(them, PAWN);
    while (pawns) {
        const Square sq = pop_lowest(pawns);
        if (rank_of(sq) != pawn_rank) continue;
        const Square passed = make_square(file_of(sq), pawn_rank + step);
        const Square start = make_square(file_of(sq), pawn_rank + 2 * step);
        if (!(pos.occupied() & (square_bb(passed) | square_bb(start))))
            candidates |= square_bb(passed);
    }
    return candidates;
}

// The move from a playable first position to the second board.
RulesMove move_between(Position from, const PositionText& second, bool guess_en_passant) {
    RulesMove result;
    // Only the second position's pieces count: any side word will do.
    PositionText board_only = second;
    board_only.side_word = "WHITE";
    const Position seen = *placement_from_text(board_only);

    // Equal boards need no search, since a move always changes the placement; the outcome stays at
    // its default, NoMove.
    if (board_difference(from, seen) == 0) {
        result.from = from;
        result.reason = "its pieces stand as in the first";
        return result;
    }
    std::optional<ChessMove> move = move_to_board(from, seen);
    // Once a move is found, or with guessing off, there are no candidates and the loop is skipped.
    for (BMAP candidates = move || !guess_en_passant ? 0 : en_passant_candidates(from);
         candidates && !move;) {
        // Each guess goes on a fresh copy, so a failed one leaves from unchanged for the next try
        // and for closest_moves_text.
        Position with_ep = from;
        with_ep.ep = pop_lowest(candidates);
        move = move_to_board(with_ep, seen);
        if (move) from = with_ep;
    }
    result.from = from;
    if (!move) {
        result.outcome = RulesMove::Outcome::NoMove;
        result.reason = closest_moves_text(from, seen);
        return result;
    }
    result.outcome = RulesMove::Outcome::Found;
    result.move = *move;
    result.record.reset(move_record(from, *move));
    return result;
}

}  // namespace

RulesMove rules_move(const PositionText& first, const PositionText& second) {
    RulesMove result;
    const std::optional<Position> from = position_from_text(first, &result.reason);
    if (!from) {
        result.outcome = RulesMove::Outcome::Unplayable;
        return result;
    }
    return move_between(*from, second, true);
}

RulesMove rules_move(const Position& first, const PositionText& second, bool guess_en_passant) {
    RulesMove result;
    result.reason = position_problem(first);
    if (!result.reason.empty()) {
        result.outcome = RulesMove::Outcome::Unplayable;
        return result;
    }
    // An en passant square the position already has is never replaced by a guess.
    return move_between(first, second, guess_en_passant && first.ep == NO_SQUARE);
}

}  // namespace mh
