// Cross-check of the two readers of a scanned position text: the State the
// design's model builds and the placement the rules build must hold the same
// pieces on the same squares with the same side to move.
#pragma once

#include <bit>
#include <optional>
#include <string>

#include "position.h"
#include "position_text.h"
#include "state.h"

namespace mh::testing {

// The first difference between the two readings of text, in words; empty
// when they agree (also when both refuse the side word).
inline std::string board_readers_differ(const PositionText& text) {
    const StatePtr state(state_from_text(text));
    const std::optional<Position> pos = placement_from_text(text);
    const Tag side = ST_get_col_on_move(state.get());
    if (!pos) return side == WHITE || side == BLACK ? "only the State takes the side word" : "";
    if (side != pos->side) return "side to move differs";
    for (Tag tag = WHITE; tag <= PAWN; ++tag)
        if (ST_get_bitmap(state.get(), tag) != pos->bb[tag])
            return "bitmap of " + std::string(tag_to_text(tag)) + " differs";
    for (Square sq = 0; sq < 64; ++sq)
        if (ST_get_tag_Table_What(state.get(), file_of(sq), rank_of(sq)) != pos->board[sq])
            return "content of " + square_text(sq) + " differs";
    for (Tag colour : {WHITE, BLACK})
        for (Tag piece = KING; piece <= PAWN; ++piece) {
            BMAP listed = 0;
            int count = 0;
            const SquareList* list = ST_get_List_Table_Location(state.get(), colour, piece);
            for (const SquareList* node = list->next; node != nullptr; node = node->next, ++count)
                listed |= square_bb(make_square(node->data->row, node->data->col));
            if (listed != pos->pieces(colour, piece) || count != std::popcount(listed))
                return "squares of " + std::string(tag_to_text(colour)) + " " +
                       std::string(tag_to_text(piece)) + " differ";
        }
    return {};
}

}  // namespace mh::testing
