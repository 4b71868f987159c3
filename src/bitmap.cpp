/*
 * Edits and queries sets of squares held in 64-bit words: editing functions change the caller's
 * word through a pointer, queries take it by value. Display functions turn a line and column into
 * a square before they touch a bit. The only stored data is the constant mask table.
 */
#include "bitmap.h"

namespace mh {

namespace {

constexpr std::array<BMAP, 64> make_masks() {
    std::array<BMAP, 64> masks{};
    for (Square sq = 0; sq < 64; ++sq) masks[static_cast<std::size_t>(sq)] = square_bb(sq);
    return masks;
}

}  // namespace

// The extern declaration in bitmap.h gives this table external linkage; a constexpr variable is
// otherwise private to its source file.
constexpr std::array<BMAP, 64> M = make_masks();
static_assert(M[0] == 1 && M[9] == BMAP{1} << 9 && M[63] == BMAP{1} << 63);

void BM_init() {}

BMAP BM_Make_pos(int index) { return square_bb(index); }
BMAP BM_Make_coord(int row, int col) { return square_bb(make_square(row, col)); }
int BM_Get_first_elem(BMAP bmap) { return lowest_square(bmap); }
int BM_Get_bit_from_coord(BMAP bmap, int row, int col) {
    return has_square(bmap, make_square(row, col));
}
int BM_Get_bit_from_index(BMAP bmap, int index) { return has_square(bmap, index); }
int BM_Get_bit_from_BMAP(BMAP a, BMAP b) { return (a & b) != 0; }
void BM_Put_piece_at_coord(BMAP* bmap, int row, int col) { *bmap |= BM_Make_coord(row, col); }
void BM_Put_piece_at_BMAP(BMAP* bmap, BMAP m) { *bmap |= m; }
void BM_Put_piece_at_pos(BMAP* bmap, int index) { *bmap |= square_bb(index); }
void BM_Clear_piece_at_coord(BMAP* bmap, int row, int col) { *bmap &= ~BM_Make_coord(row, col); }
void BM_Clear_piece_at_BMAP(BMAP* bmap, BMAP m) { *bmap &= ~m; }
int BM_Compare_BMAPs(BMAP a, BMAP b) { return a == b; }
int BM_Equal1_BMAPs(BMAP a, BMAP b) { return (a & b) != 0; }
void BM_Clear_BMAP(BMAP* bmap) { *bmap = 0; }
void BM_Fill_BMAP(BMAP* bmap) { *bmap = ~BMAP{0}; }

void BM_print(BMAP bmap, std::ostream& out) {
    char grid[BM_GRID_SIZE];
    grid[0] = '\n';
    for (int line = 0; line < 8; ++line) {
        char* cell = grid + 1 + line * 17;
        for (int column = 0; column < 8; ++column) {
            cell[2 * column] = has_square(bmap, drawn_square(line, column)) ? '1' : '0';
            cell[2 * column + 1] = ' ';
        }
        cell[16] = '\n';
    }
    // The grid has no terminating zero, so its length must be passed.
    out.write(grid, sizeof grid);
}

int BM_row(int line, int column) { return file_of(drawn_square(line, column)); }
int BM_col(int line, int column) { return rank_of(drawn_square(line, column)); }

void BM_Put_piece_at_mat_coord(BMAP* bmap, int line, int column) {
    *bmap |= square_bb(drawn_square(line, column));
}

BMAP Mat_to_BM(const std::uint8_t matrix[64]) {
    BMAP result = 0;
    // Cell 0 is a8, bit 7; cell 63 is h1, bit 56.
    for (int cell = 0; cell < 64; ++cell)
        if (matrix[cell] != 0) result |= square_bb(cell_square(cell));
    return result;
}

}  // namespace mh
