/*
 * Reads a State square by square into a Position the rules can play from, and writes a rules move
 * as a Move record with its squares turned into LOC values.
 */
#include "records.h"

namespace mh {

namespace {

LOC loc_of(Square sq) {
    LOC loc{};
    linear_to_matrix(static_cast<std::uint8_t>(sq), &loc);
    return loc;
}

}  // namespace

std::optional<Position> position_from_state(const State* state, std::string* error) {
    Position pos = empty_position();
    const Tag side = ST_get_col_on_move(state);
    if (side != WHITE && side != BLACK) {
        if (error) *error = "the side to move is neither WHITE nor BLACK";
        return std::nullopt;
    }
    pos.side = side;
    for (Square sq = 0; sq < 64; ++sq) {
        const std::uint8_t code = ST_get_tag_Table_What(state, file_of(sq), rank_of(sq));
        const Tag piece = code_piece(code);
        // Codes outside KING to PAWN leave the square empty.
        if (piece >= KING && piece <= PAWN) put_piece(pos, code_colour(code), piece, sq);
    }
    return playable_position(pos, error);
}

// The caller owns the returned record. pos must be the board before the move, where the piece
// still stands on its source square.
Move* move_record(const Position& pos, ChessMove move) {
    MovePtr record(move_new());
    const Square from = move.from();
    const Square to = move.to();
    move_set_p_tag(record.get(), code_piece(pos.board[from]));
    move_set_poz_src(record.get(), loc_of(from));
    move_set_poz_dst(record.get(), loc_of(to));
    if (move.kind() == ChessMove::CASTLING) {
        move_set_m_tag(record.get(), 1);
        // A king going from file 4 to 6 takes the rook of file 7, to 2 that of file 0.
        const int rook_file = file_of(to) > file_of(from) ? 7 : 0;
        move_set_p_rock(record.get(), loc_of(make_square(rook_file, rank_of(from))));
    }
    if (move.is_promotion()) move_set_p_tag_pro(record.get(), move.promotion_piece());
    move_set_what_col(record.get(), pos.side);
    return record.release();
}

}  // namespace mh
