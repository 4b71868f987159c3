// One position kept three ways (bitmaps, square table, square lists) plus the
// side to move; its builder from a position text, and its full dump.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "bitmap.h"
#include "list.h"
#include "position_text.h"
#include "util.h"

namespace mh {

using SquareList = ListNode<LOC>;

struct State {
    // [WHITE], [BLACK]: every piece of that colour; [KING..PAWN]: of either.
    std::array<BMAP, 8> V_BMAP;
    // Square content code per [row][col].
    std::array<std::array<std::uint8_t, 8>, 8> Table_What;
    // Squares per [colour][piece tag - KING]; owned by the state.
    std::array<std::array<SquareList*, 6>, 2> Table_Location;
    Tag piece_to_move;
    std::uint8_t move_index;
    SquareList* cur_poz_in_list;  // points into one of the lists; owns nothing
    Tag col_on_move;
};

[[nodiscard]] State* ST_new();
void ST_free(State* state);  // null is accepted

struct StateDeleter {
    void operator()(State* state) const { ST_free(state); }
};
using StatePtr = std::unique_ptr<State, StateDeleter>;

[[nodiscard]] BMAP ST_get_bitmap(const State* state, Tag tag);
void ST_set_bitmap(State* state, Tag tag, BMAP bmap);
// Table_What[i][j] = bytes[i * 8 + j].
void ST_set_Table_What(State* state, const std::uint8_t bytes[64]);
[[nodiscard]] std::uint8_t ST_get_tag_Table_What(const State* state, int row, int col);
void ST_set_tag_Table_What(State* state, int row, int col, std::uint8_t code);
[[nodiscard]] SquareList* ST_get_List_Table_Location(const State* state, Tag colour, Tag piece);
// Hands the list to the state; a list held before is not released.
void ST_set_List_Table_Location(State* state, Tag colour, Tag piece, SquareList* list);
[[nodiscard]] Tag ST_get_piece_to_move(const State* state);
void ST_set_piece_to_move(State* state, Tag tag);
[[nodiscard]] std::uint8_t ST_get_move_index(const State* state);
void ST_set_move_index(State* state, std::uint8_t index);
[[nodiscard]] SquareList* ST_get_cur_poz_in_list(const State* state);
void ST_set_cur_poz_in_list(State* state, SquareList* node);
[[nodiscard]] Tag ST_get_col_on_move(const State* state);
void ST_set_col_on_move(State* state, Tag colour);

// Builds the state of a scanned position text: the cells fill the three
// views, the side word (matched whole, any case) names the side to move; a
// side that is no colour leaves cur_poz_in_list null.
[[nodiscard]] State* state_from_text(const PositionText& text);

// Reads one position text (see PositionTextReader) and builds its state.
// Leaves the stream after the 64th cell. Returns null when the input ends
// first; status, when given, says why.
[[nodiscard]] State* state_read(std::istream& in, ReadStatus* status = nullptr);

// Why a position could not be taken, for an error message: "NAME: the board
// ran into the header on line N (is a rank missing?)" when a ">" was met among
// its cells, else "NAME is incomplete (fewer than 64 cells)".
[[nodiscard]] std::string unread_position_reason(std::string_view name, const PositionText& text);

// Writes every field of the state for inspection; a null state is reported.
void state_print(const State* state, std::ostream& out);

}  // namespace mh
