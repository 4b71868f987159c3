/*
 * Turns each legal move into bitmaps of the squares it changes and what it leaves there, then
 * judges an observed board against them. A table is built for one position, and every later fit is
 * measured from that position through a mask of differing squares that the caller supplies. The
 * exact test wants that mask to equal the move's changed squares with the right pieces on them;
 * the looser one accepts a move partly carried out. A separate query tells whether a move just
 * made could be the first part of a longer one.
 */
#include "move_table.h"

namespace mh {

// What a legal move does to the board, without playing it: the mover leaves
// its square for the target (as the promoted piece), en passant empties the
// taken pawn's square, castling moves the rook too.
MoveEffect move_effect(const Position& pos, ChessMove move) {
    MoveEffect effect;
    effect.move = move;
    const Square from = move.from();
    const Square to = move.to();
    const Tag us = pos.side;
    const Tag piece = move.is_promotion() ? move.promotion_piece() : code_piece(pos.board[from]);
    effect.changed = square_bb(from) | square_bb(to);
    // Colours and piece types index the same array, so the mover is entered under both. A changed
    // square set in no bitmap is one the move leaves empty.
    effect.left[us] = effect.left[piece] = square_bb(to);
    if (move.kind() == ChessMove::EN_PASSANT) {
        // The taken pawn stands on the target's file and the mover's rank: for e5 to d6 that is
        // d5.
        effect.changed |= square_bb(make_square(to / 8, from % 8));
    } else if (move.kind() == ChessMove::CASTLING) {
        const int rank = from % 8;
        const bool kingside = to > from;  // files run with the square numbers
        const BMAP rook_to = square_bb(make_square(kingside ? 5 : 3, rank));
        // The rook's corner goes into `changed` only, so it must end empty. White kingside changes
        // e1, f1, g1 and h1 and leaves pieces on f1 and g1.
        effect.changed |= square_bb(make_square(kingside ? 7 : 0, rank)) | rook_to;
        effect.left[us] |= rook_to;
        effect.left[ROOK] |= rook_to;
    }
    return effect;
}

void MoveTable::build(const Position& pos) {
    pos_ = pos;
    generate_legal(pos, list_);
    // Rebuilding overwrites the effects, so a `Fit::result` taken from this table earlier must not
    // be used afterwards.
    effects_.clear();
    for (const ChessMove move : list_) effects_.push_back(move_effect(pos, move));
}

BMAP mismatch(const MoveEffect& effect, const Position& seen, BMAP diff) {
    BMAP wrong = 0;
    for (std::size_t i = 0; i < seen.bb.size(); ++i) wrong |= (seen.bb[i] ^ effect.left[i]) & diff;
    return wrong;
}

const ChessMove* move_giving(const Position& pos, const MoveList& moves, const Position& seen,
                             BMAP diff) {
    // Castling passes this filter too, through the king's own two squares.
    const BMAP vacated = pos.bb[pos.side] & ~seen.occupied();
    for (const ChessMove& move : moves) {
        if (!has_square(vacated, move.from()) || !has_square(diff, move.to())) continue;
        if (gives(move_effect(pos, move), seen, diff)) return &move;
    }
    return nullptr;
}

MoveTable::Fit MoveTable::fit(const Position& seen, BMAP diff) const {
    Fit found;
    const BMAP seen_occupied = seen.occupied();
    for (const MoveEffect& effect : effects_) {
        // One difference outside the move's squares rules it out, however well the rest agrees.
        if (diff & ~effect.changed) continue;
        const BMAP wrong = mismatch(effect, seen, diff);
        if (diff == effect.changed && wrong == 0) {
            found.result = &effect;
            return found;
        }
        // A wrong square that is empty is tolerated: with a capture's victim lifted first, the
        // target differs and lacks the mover, yet nothing false stands there. The loop goes on, as
        // a later move may match exactly. An empty `diff` would make every move count as in
        // progress.
        if ((wrong & seen_occupied) == 0) found.in_progress = true;
    }
    return found;
}

// The squares a move could still be carried on to: a slider's further
// squares on its line, castling for a king or rook that made castling's
// first part; with the move's own target. Empty when nothing extends it.
BMAP extension_squares(const Position& pos, ChessMove move) {
    if (move.kind() != ChessMove::NORMAL) return 0;
    const Tag piece = code_piece(pos.board[move.from()]);
    const bool capture = pos.board[move.to()] != EMPTY;
    // The direction of travel as -1, 0 or 1 on each axis; a1 to a4 gives 0 and 1, so the next
    // square is a5.
    const int df =
        (file_of(move.to()) > file_of(move.from())) - (file_of(move.to()) < file_of(move.from()));
    const int dr =
        (rank_of(move.to()) > rank_of(move.from())) - (rank_of(move.to()) < rank_of(move.from()));
    // Most moves cannot be carried on: seen without generating moves.
    const int next_file = file_of(move.to()) + df;
    const int next_rank = rank_of(move.to()) + dr;
    const bool slider_on = (piece == BISHOP || piece == ROOK || piece == QUEEN) && !capture &&
                           next_file >= 0 && next_file < 8 && next_rank >= 0 && next_rank < 8 &&
                           (pos.board[make_square(next_file, next_rank)] == EMPTY ||
                            code_colour(pos.board[make_square(next_file, next_rank)]) != pos.side);
    const std::uint8_t rights =
        pos.castling &
        (pos.side == WHITE ? WHITE_KINGSIDE | WHITE_QUEENSIDE : BLACK_KINGSIDE | BLACK_QUEENSIDE);
    const bool castling_on = (piece == KING || piece == ROOK) && rights != 0 && dr == 0;
    // A pawn's single step from its first rank, the double step open.
    const bool pawn_on = piece == PAWN && df == 0 && !capture &&
                         rank_of(move.from()) == (pos.side == WHITE ? 1 : 6) && next_rank >= 0 &&
                         next_rank < 8 && pos.board[make_square(next_file, next_rank)] == EMPTY;
    if (!slider_on && !castling_on && !pawn_on) return 0;
    MoveList list;
    generate_legal(pos, list);
    BMAP extension = 0;
    if (slider_on) {
        BMAP further = 0;
        // This ray runs to the board's edge regardless of pieces; matching it against the legal
        // moves drops squares that are blocked or would leave the king in check.
        for (int f = file_of(move.to()) + df, r = rank_of(move.to()) + dr;
             f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr)
            further |= square_bb(make_square(f, r));
        for (const ChessMove other : list)
            if (other.from() == move.from() && has_square(further, other.to()))
                extension |= square_bb(other.to());
    }
    if (pawn_on)
        for (const ChessMove other : list)
            if (other.from() == move.from() && other.kind() == ChessMove::DOUBLE_PUSH)
                extension |= square_bb(other.to());
    if (castling_on) {
        for (const ChessMove other : list) {
            if (other.kind() != ChessMove::CASTLING) continue;
            const MoveEffect castling = move_effect(pos, other);
            const bool kingside = other.to() > other.from();
            const int rank = rank_of(other.from());
            // The square the king crosses is also where the rook lands, so one target serves both
            // first parts: king e1 to f1, or rook h1 to f1.
            const Square king_over = make_square(kingside ? 5 : 3, rank);
            const Square rook_from = make_square(kingside ? 7 : 0, rank);
            const bool first_part = piece == KING
                                        ? move.from() == other.from() && move.to() == king_over
                                        : move.from() == rook_from && move.to() == king_over;
            if (first_part) extension |= castling.changed;
        }
    }
    // The move's own target is added only when something extends it, so zero still means the move
    // is complete.
    return extension ? extension | square_bb(move.to()) : 0;
}

}  // namespace mh
