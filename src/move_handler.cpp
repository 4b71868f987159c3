#include "move_handler.h"

#include "cur_state.h"

namespace mh {

namespace {

BMAP side_pieces(const State* state, Tag side, Tag piece) {
    return ST_get_bitmap(state, piece) & ST_get_bitmap(state, side);
}

// Squares the side's pieces of this type hold after the move and not before.
BMAP destination_mask(const State* old_state, const State* new_state, Tag side, Tag piece) {
    return side_pieces(new_state, side, piece) & ~side_pieces(old_state, side, piece);
}

// The first square of old's (side, piece) list that is empty in new.
bool find_vacated(const State* old_state, const State* new_state, Tag side, Tag piece, LOC* out) {
    SquareList* cursor = ST_get_List_Table_Location(old_state, side, piece);
    while (const LOC* loc = first_nod_list(&cursor)) {
        if (ST_get_tag_Table_What(new_state, loc->row, loc->col) == EMPTY) {
            *out = LOC_get_both(loc);
            return true;
        }
    }
    return false;
}

// The first square of new's (side, piece) list whose single mask is exactly mask.
bool find_arrived(const State* new_state, Tag side, Tag piece, BMAP mask, LOC* out) {
    SquareList* cursor = ST_get_List_Table_Location(new_state, side, piece);
    while (const LOC* loc = first_nod_list(&cursor)) {
        if (BM_Make_coord(loc->row, loc->col) == mask) {
            *out = LOC_get_both(loc);
            return true;
        }
    }
    return false;
}

}  // namespace

Move* determine_move(const State* new_state, std::ostream& trace, NoMove* why, Tag* piece_out) {
    NoMove ignored_why;
    Tag ignored_piece;
    if (why == nullptr) why = &ignored_why;
    if (piece_out == nullptr) piece_out = &ignored_piece;
    *why = NoMove::None;
    *piece_out = NO_TAG;

    const State* old_state = cur_state_get();
    if (old_state == nullptr) {
        *why = NoMove::NoCurrentState;
        return nullptr;
    }
    const Tag side = ST_get_col_on_move(old_state);
    if (side != WHITE && side != BLACK) {
        *why = NoMove::BadSide;
        return nullptr;
    }

    MovePtr move(move_new());
    move_set_what_col(move.get(), side);
    trace << "2 8\n" << std::flush;

    bool changed[PAWN + 1] = {};
    for (Tag tag = KING; tag <= PAWN; ++tag) {
        changed[tag] =
            !BM_Compare_BMAPs(side_pieces(old_state, side, tag), side_pieces(new_state, side, tag));
        trace << (changed[tag] ? "1 " : "0 ") << std::flush;
    }

    LOC square{};
    if (changed[KING] && changed[ROCK]) {
        trace << "ROCADAAAAAAAA\n" << std::flush;
        move_set_p_tag_pro(move.get(), 0);
        move_set_p_tag(move.get(), KING);
        *piece_out = KING;
        const BMAP mask = destination_mask(old_state, new_state, side, KING);
        if (!find_arrived(new_state, side, KING, mask, &square)) {
            *why = NoMove::CastlingUnmatched;
            return nullptr;
        }
        move_set_poz_dst(move.get(), square);
        if (!find_vacated(old_state, new_state, side, KING, &square)) {
            *why = NoMove::SourceNotFound;
            return nullptr;
        }
        move_set_poz_src(move.get(), square);
        if (!find_vacated(old_state, new_state, side, ROCK, &square)) {
            *why = NoMove::RookSourceNotFound;
            *piece_out = ROCK;
            return nullptr;
        }
        move_set_p_rock(move.get(), square);
        move_set_m_tag(move.get(), 1);
        *piece_out = NO_TAG;
        return move.release();
    }

    if (changed[PAWN]) {
        *why = NoMove::Pawn;
        return nullptr;
    }

    if (changed[KNIGHT]) trace << "Caluuu sugeeeeeeee\n" << std::flush;
    move_set_p_tag_pro(move.get(), 0);
    Tag piece = NO_TAG;
    for (Tag tag = KING; tag <= KNIGHT; ++tag)
        if (changed[tag]) piece = tag;
    if (piece == NO_TAG) {
        *why = NoMove::NothingChanged;
        return nullptr;
    }
    move_set_p_tag(move.get(), piece);
    const bool left = find_vacated(old_state, new_state, side, piece, &square);
    if (left) move_set_poz_src(move.get(), square);
    const BMAP mask = destination_mask(old_state, new_state, side, piece);
    BM_print(mask, trace);
    trace << '\n' << std::flush;
    if (!left || !find_arrived(new_state, side, piece, mask, &square)) {
        *why = left ? NoMove::DestinationNotFound : NoMove::SourceNotFound;
        *piece_out = piece;
        return nullptr;
    }
    move_set_poz_dst(move.get(), square);
    move_set_m_tag(move.get(), 0);
    return move.release();
}

std::string no_move_reason(NoMove why, Tag piece) {
    static constexpr std::string_view kPieces[] = {"king",   "queen",  "rook",
                                                   "bishop", "knight", "pawn"};
    const std::string name(piece >= KING && piece <= PAWN ? kPieces[piece - KING] : "piece");
    switch (why) {
        case NoMove::Pawn: return "a pawn moved";
        case NoMove::CastlingUnmatched: return "castling, but the king's new square was not found";
        case NoMove::NothingChanged: return "no piece of the side to move changed";
        case NoMove::BadSide: return "the side to move is neither WHITE nor BLACK";
        case NoMove::NoCurrentState: return "no position before the move";
        case NoMove::SourceNotFound: return "the " + name + "'s starting square was not found";
        case NoMove::DestinationNotFound: return "the " + name + "'s destination was not found";
        case NoMove::RookSourceNotFound:
            return "castling, but the rook's starting square was not found";
        case NoMove::None: break;
    }
    return "unknown reason";
}

}  // namespace mh
