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

Move* determine_move(const State* new_state, std::ostream& trace, NoMove* why) {
    NoMove ignored;
    if (why == nullptr) why = &ignored;
    *why = NoMove::None;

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
        changed[tag] = !BM_Compare_BMAPs(side_pieces(old_state, side, tag),
                                         side_pieces(new_state, side, tag));
        trace << (changed[tag] ? "1 " : "0 ") << std::flush;
    }

    LOC square{};
    if (changed[KING] && changed[ROCK]) {
        trace << "ROCADAAAAAAAA\n" << std::flush;
        move_set_p_tag_pro(move.get(), 0);
        move_set_p_tag(move.get(), KING);
        if (find_vacated(old_state, new_state, side, KING, &square))
            move_set_poz_src(move.get(), square);
        const BMAP mask = destination_mask(old_state, new_state, side, KING);
        if (!find_arrived(new_state, side, KING, mask, &square)) {
            *why = NoMove::CastlingUnmatched;
            return nullptr;
        }
        move_set_poz_dst(move.get(), square);
        move_set_m_tag(move.get(), 1);
        if (find_vacated(old_state, new_state, side, ROCK, &square))
            move_set_p_rock(move.get(), square);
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
    if (find_vacated(old_state, new_state, side, piece, &square))
        move_set_poz_src(move.get(), square);
    const BMAP mask = destination_mask(old_state, new_state, side, piece);
    BM_print(mask, trace);
    trace << '\n' << std::flush;
    if (find_arrived(new_state, side, piece, mask, &square)) move_set_poz_dst(move.get(), square);
    move_set_m_tag(move.get(), 0);
    return move.release();
}

}  // namespace mh
