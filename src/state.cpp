/*
 * Builds, reads, frees and prints a position held as bitmaps, a square table and square lists. A
 * position text is read first, and only a complete one is turned into a state, whose three views
 * are filled together cell by cell. After that the setters each change one field alone, so code
 * that moves a piece has to update all three views itself.
 */
#include "state.h"

#include <string>

namespace mh {

// The braces zero every field, so list pointers start out null.
State* ST_new() { return new State{}; }

void ST_free(State* state) {
    if (state == nullptr) return;
    // The lists own their LOC entries, so LOC_free goes along with each one. cur_poz_in_list only
    // points into these lists and must not be freed separately.
    for (auto& lists : state->Table_Location)
        for (SquareList* list : lists) free_list(list, LOC_free);
    delete state;
}

BMAP ST_get_bitmap(const State* state, Tag tag) { return state->V_BMAP[tag]; }
void ST_set_bitmap(State* state, Tag tag, BMAP bmap) { state->V_BMAP[tag] = bmap; }

// Bitmaps and lists are left untouched. As an example of the layout, bytes[10] goes to
// Table_What[1][2].
void ST_set_Table_What(State* state, const std::uint8_t bytes[64]) {
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) state->Table_What[i][j] = bytes[i * 8 + j];
}

std::uint8_t ST_get_tag_Table_What(const State* state, int row, int col) {
    return state->Table_What[row][col];
}
void ST_set_tag_Table_What(State* state, int row, int col, std::uint8_t code) {
    state->Table_What[row][col] = code;
}
// Piece tags start at KING, so subtracting it puts the king's list in slot 0; a colour tag passed
// as piece would index outside the array.
SquareList* ST_get_List_Table_Location(const State* state, Tag colour, Tag piece) {
    return state->Table_Location[colour][piece - KING];
}
void ST_set_List_Table_Location(State* state, Tag colour, Tag piece, SquareList* list) {
    state->Table_Location[colour][piece - KING] = list;
}
Tag ST_get_piece_to_move(const State* state) { return state->piece_to_move; }
void ST_set_piece_to_move(State* state, Tag tag) { state->piece_to_move = tag; }
std::uint8_t ST_get_move_index(const State* state) { return state->move_index; }
void ST_set_move_index(State* state, std::uint8_t index) { state->move_index = index; }
SquareList* ST_get_cur_poz_in_list(const State* state) { return state->cur_poz_in_list; }
void ST_set_cur_poz_in_list(State* state, SquareList* node) { state->cur_poz_in_list = node; }
Tag ST_get_col_on_move(const State* state) { return state->col_on_move; }
void ST_set_col_on_move(State* state, Tag colour) { state->col_on_move = colour; }

State* state_from_text(const PositionText& text) {
    StatePtr state(ST_new());
    // Every list must exist before the board loop, which appends squares through these pointers. A
    // piece type with no squares keeps an empty list, not a null one.
    for (Tag colour : {WHITE, BLACK})
        for (Tag piece = KING; piece <= PAWN; ++piece)
            ST_set_List_Table_Location(state.get(), colour, piece, new_list<LOC>());

    std::array<BMAP, 8> bitmaps{};
    // Line by line, so that each cell's square is a fixed offset in its line.
    for (int line = 0; line < 8; ++line) {
        for (int column = 0; column < 8; ++column) {
            const Square sq = drawn_square(line, column);
            // The first index of the table is the file and the second the rank, whatever the names
            // row and col suggest.
            const int row = file_of(sq);
            const int col = rank_of(sq);
            const std::uint8_t code =
                letter_to_code(text.cells[static_cast<std::size_t>(line * 8 + column)]);
            state->Table_What[row][col] = code;
            if (code == EMPTY) continue;
            // Each piece sets its bit in two bitmaps, its colour's and its type's, so intersecting
            // the two yields one side's pieces of that type.
            BM_Put_piece_at_coord(&bitmaps[code_colour(code)], row, col);
            BM_Put_piece_at_coord(&bitmaps[code_piece(code)], row, col);
            LOC* loc = LOC_new();
            LOCp_set_both(loc, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
            // The list takes over the LOC, which is released with it in ST_free.
            add_nod_list(
                ST_get_List_Table_Location(state.get(), code_colour(code), code_piece(code)), loc);
        }
    }

    state->V_BMAP = bitmaps;
    std::string word = text.side_word;  // text_to_tag upper-cases its argument
    const Tag side = text_to_tag(word);
    ST_set_col_on_move(state.get(), side);
    ST_set_move_index(state.get(), 0);
    ST_set_piece_to_move(state.get(), KNIGHT);
    // The cursor starts at the list matching the piece to move set above. The check on side comes
    // first because Table_Location has rows for the two colours only.
    ST_set_cur_poz_in_list(state.get(), side <= BLACK
                                            ? ST_get_List_Table_Location(state.get(), side, KNIGHT)
                                            : nullptr);
    return state.release();
}

State* state_read(std::istream& in, ReadStatus* status) {
    PositionText text;
    // The text is local, so a caller wanting unread_position_reason after a failure has to run the
    // reader itself and keep the text.
    const ReadStatus read = PositionTextReader(in).read(text);
    if (status != nullptr) *status = read;
    return read == ReadStatus::Ok ? state_from_text(text) : nullptr;
}

std::string unread_position_reason(std::string_view name, const PositionText& text) {
    std::string reason(name);
    if (text.header_among_cells_line != 0)
        return reason + ": the board ran into the header on line " +
               std::to_string(text.header_among_cells_line) + " (is a rank missing?)";
    return reason + " is incomplete (fewer than 64 cells)";
}

void state_print(const State* state, std::ostream& out) {
    const std::string rule(62, '-');
    out << "\n{\n" << rule << '\n';
    if (state == nullptr) {
        out << "Error : Void state\n" << rule << "\n}\n";
        return;
    }

    out << "\n~~~V_BMAP~~~ : \n";
    for (Tag tag = 0; tag < 8; ++tag) {
        out << "\n V[" << tag_to_text(tag) << "]=\n";
        BM_print(state->V_BMAP[tag], out);
    }

    out << "\n~~~Table_What~~~:\n\n";
    for (int line = 0; line < 8; ++line) {
        // Eight letter and blank pairs plus a newline make 17 characters. There is no terminating
        // null, hence the write with an explicit size.
        char text[17];
        // The table is indexed by square, not by drawing order, so BM_row and BM_col translate
        // each drawn cell.
        for (int column = 0; column < 8; ++column) {
            text[2 * column] =
                tag_to_letter(state->Table_What[BM_row(line, column)][BM_col(line, column)]);
            text[2 * column + 1] = ' ';
        }
        text[16] = '\n';
        out.write(text, sizeof text);
    }

    out << "\n~~~Table_Location~~~:\n";
    for (Tag colour : {WHITE, BLACK}) {
        for (Tag piece = KING; piece <= PAWN; ++piece) {
            out << "\nTable_Location[" << tag_to_text(colour) << "][" << tag_to_text(piece) << "]:";
            const SquareList* list = ST_get_List_Table_Location(state, colour, piece);
            if (list == nullptr) {
                out << " Void List ";
                continue;
            }
            // The walk begins at list->next because the head node carries no square.
            for (const SquareList* node = list->next; node != nullptr; node = node->next)
                out << " ( " << row_to_letter(node->data->row) << " , "
                    << col_to_letter(node->data->col) << " ) ";
        }
    }

    // move_index is a std::uint8_t, which a stream would write as a character; to_string makes it
    // a number.
    out << "\n\nColor on move : " << tag_to_text(state->col_on_move) << '\n'
        << "\nPiece to move: " << tag_to_text(state->piece_to_move) << '\n'
        << "\nMove index: " << std::to_string(state->move_index) << '\n';

    SquareList* cursor = state->cur_poz_in_list;  // a copy: the state's cursor stays
    // A null cursor and one with no square to give both print as Void List.
    const LOC* current = cursor != nullptr ? first_nod_list(&cursor) : nullptr;
    if (current != nullptr)
        out << "\nCurrent piece location : ( " << row_to_letter(current->row) << " , "
            << col_to_letter(current->col) << " )\n";
    else
        out << "\nCurrent piece location : Void List\n";
    out << rule << "\n}\n";
}

}  // namespace mh
