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
    effect.left[us] = effect.left[piece] = square_bb(to);
    if (move.kind() == ChessMove::EN_PASSANT) {
        effect.changed |= square_bb(make_square(to / 8, from % 8));
    } else if (move.kind() == ChessMove::CASTLING) {
        const int rank = from % 8;
        const bool kingside = to > from;  // files run with the square numbers
        const BMAP rook_to = square_bb(make_square(kingside ? 5 : 3, rank));
        effect.changed |= square_bb(make_square(kingside ? 7 : 0, rank)) | rook_to;
        effect.left[us] |= rook_to;
        effect.left[ROOK] |= rook_to;
    }
    return effect;
}

void MoveTable::build(const Position& pos) {
    pos_ = pos;
    generate_legal(pos, list_);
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
        if (diff & ~effect.changed) continue;
        const BMAP wrong = mismatch(effect, seen, diff);
        if (diff == effect.changed && wrong == 0) {
            found.result = &effect;
            return found;
        }
        if ((wrong & seen_occupied) == 0) found.in_progress = true;
    }
    return found;
}

}  // namespace mh
