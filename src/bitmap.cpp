#include "bitmap.h"

#include <bit>

namespace mh {

std::array<BMAP, 64> M{};

void BM_init() {
    M[0] = 1;
    for (std::size_t i = 1; i < M.size(); ++i) M[i] = M[i - 1] << 1;
}

BMAP BM_Make_pos(int index) { return M[index]; }
BMAP BM_Make_coord(int row, int col) { return M[row * 8 + col]; }
int BM_Get_first_elem(BMAP bmap) { return std::countr_zero(bmap); }
int BM_Get_bit_from_coord(BMAP bmap, int row, int col) { return (bmap & M[row * 8 + col]) != 0; }
int BM_Get_bit_from_index(BMAP bmap, int index) { return (bmap & M[index]) != 0; }
int BM_Get_bit_from_BMAP(BMAP a, BMAP b) { return (a & b) != 0; }
void BM_Put_piece_at_coord(BMAP* bmap, int row, int col) { *bmap |= M[row * 8 + col]; }
void BM_Put_piece_at_BMAP(BMAP* bmap, BMAP m) { *bmap |= m; }
void BM_Put_piece_at_pos(BMAP* bmap, int index) { *bmap |= M[index]; }
void BM_Clear_piece_at_coord(BMAP* bmap, int row, int col) { *bmap &= ~M[row * 8 + col]; }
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
            cell[2 * column] = BM_Get_bit_from_coord(bmap, column, 7 - line) ? '1' : '0';
            cell[2 * column + 1] = ' ';
        }
        cell[16] = '\n';
    }
    out.write(grid, sizeof grid);
}

int BM_row(int /*line*/, int column) { return column; }
int BM_col(int line, int /*column*/) { return 7 - line; }

void BM_Put_piece_at_mat_coord(BMAP* bmap, int line, int column) {
    BM_Put_piece_at_coord(bmap, BM_row(line, column), BM_col(line, column));
}

BMAP Mat_to_BM(const std::uint8_t matrix[64]) {
    BMAP result = 0;
    int index = 0;
    for (int column = 0; column < 8; ++column)
        for (int line = 7; line >= 0; --line, ++index)
            if (matrix[line * 8 + column] != 0) BM_Put_piece_at_pos(&result, index);
    return result;
}

}  // namespace mh
