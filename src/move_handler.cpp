#include "move_handler.h"

#include <string_view>
#include <utility>

#include "cur_state.h"

namespace mh {

namespace {

// The two positions of one determination and the side whose pieces are
// compared (the side to move before the move).
struct Comparison {
    const State* old_state;
    const State* new_state;
    Tag side;

    [[nodiscard]] BMAP before(Tag piece) const {
        return ST_get_bitmap(old_state, piece) & ST_get_bitmap(old_state, side);
    }
    [[nodiscard]] BMAP after(Tag piece) const {
        return ST_get_bitmap(new_state, piece) & ST_get_bitmap(new_state, side);
    }
    // Squares the side's pieces of this type hold after the move and not before.
    [[nodiscard]] BMAP destination_mask(Tag piece) const { return after(piece) & ~before(piece); }

    // The first square of old's (side, piece) list that is empty in new.
    bool find_vacated(Tag piece, LOC* out) const {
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
    bool find_arrived(Tag piece, BMAP mask, LOC* out) const {
        SquareList* cursor = ST_get_List_Table_Location(new_state, side, piece);
        while (const LOC* loc = first_nod_list(&cursor)) {
            if (BM_Make_coord(loc->row, loc->col) == mask) {
                *out = LOC_get_both(loc);
                return true;
            }
        }
        return false;
    }
};

// Why no move was determined, and the piece type that reason concerns.
struct Failure {
    NoMove& why;
    Tag& piece;

    Move* no_move(NoMove reason, Tag about) {
        why = reason;
        piece = about;
        return nullptr;
    }
};

// The trace that tests and the end-to-end cases pin byte for byte: these
// words, their blanks and newlines, and a flush after each item, are part of
// the program's output and must not change.
constexpr std::string_view TRACE_START = "2 8\n";
constexpr std::string_view TRACE_CASTLING = "ROCADAAAAAAAA\n";     // ends the flags line
constexpr std::string_view TRACE_KNIGHT = "Caluuu sugeeeeeeee\n";  // ends the flags line

// King and rook both changed: the king's move, with the rook's old square.
Move* castling_move(const Comparison& c, MovePtr move, std::ostream& trace, Failure failure) {
    trace << TRACE_CASTLING << std::flush;
    move_set_p_tag_pro(move.get(), 0);
    move_set_p_tag(move.get(), KING);
    LOC square{};
    if (!c.find_arrived(KING, c.destination_mask(KING), &square))
        return failure.no_move(NoMove::CastlingUnmatched, KING);
    move_set_poz_dst(move.get(), square);
    if (!c.find_vacated(KING, &square)) return failure.no_move(NoMove::SourceNotFound, KING);
    move_set_poz_src(move.get(), square);
    if (!c.find_vacated(ROCK, &square)) return failure.no_move(NoMove::RookSourceNotFound, ROCK);
    move_set_p_rock(move.get(), square);
    move_set_m_tag(move.get(), 1);
    return move.release();
}

// One piece type other than the pawn changed (the last in the order king,
// queen, rook, bishop, knight when several did): its move, with the squares
// it reached traced as a grid.
Move* single_piece_move(const Comparison& c, const bool (&changed)[PAWN + 1], MovePtr move,
                        std::ostream& trace, Failure failure) {
    if (changed[KNIGHT]) trace << TRACE_KNIGHT << std::flush;
    move_set_p_tag_pro(move.get(), 0);
    Tag piece = NO_TAG;
    for (Tag tag = KING; tag <= KNIGHT; ++tag)
        if (changed[tag]) piece = tag;
    if (piece == NO_TAG) return failure.no_move(NoMove::NothingChanged, NO_TAG);
    move_set_p_tag(move.get(), piece);
    LOC square{};
    const bool left = c.find_vacated(piece, &square);
    if (left) move_set_poz_src(move.get(), square);
    const BMAP mask = c.destination_mask(piece);
    BM_print(mask, trace);
    trace << '\n' << std::flush;
    if (!left) return failure.no_move(NoMove::SourceNotFound, piece);
    if (!c.find_arrived(piece, mask, &square))
        return failure.no_move(NoMove::DestinationNotFound, piece);
    move_set_poz_dst(move.get(), square);
    move_set_m_tag(move.get(), 0);
    return move.release();
}

// The move from old_state to new_state, traced; see determine_move.
Move* determine_move_from(const State* old_state, const State* new_state, std::ostream& trace,
                          Failure failure) {
    failure.no_move(NoMove::None, NO_TAG);
    if (old_state == nullptr) return failure.no_move(NoMove::NoCurrentState, NO_TAG);
    const Comparison c{old_state, new_state, ST_get_col_on_move(old_state)};
    if (c.side != WHITE && c.side != BLACK) return failure.no_move(NoMove::BadSide, NO_TAG);

    MovePtr move(move_new());
    move_set_what_col(move.get(), c.side);
    trace << TRACE_START << std::flush;
    // One flag per piece type, king to pawn, each "0 " or "1 ".
    bool changed[PAWN + 1] = {};
    for (Tag tag = KING; tag <= PAWN; ++tag) {
        changed[tag] = !BM_Compare_BMAPs(c.before(tag), c.after(tag));
        trace << (changed[tag] ? "1 " : "0 ") << std::flush;
    }

    if (changed[KING] && changed[ROCK]) return castling_move(c, std::move(move), trace, failure);
    // A pawn's change ends the trace after the flags, with no newline.
    if (changed[PAWN]) return failure.no_move(NoMove::Pawn, NO_TAG);
    return single_piece_move(c, changed, std::move(move), trace, failure);
}

}  // namespace

Move* determine_move(const State* new_state, std::ostream& trace, NoMove* why, Tag* piece) {
    NoMove ignored_why;
    Tag ignored_piece;
    return determine_move_from(
        cur_state_get(), new_state, trace,
        Failure{why != nullptr ? *why : ignored_why, piece != nullptr ? *piece : ignored_piece});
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
