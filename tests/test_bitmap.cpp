/*
 * Checks 64-square sets held in a BMAP: single-square masks, editing in place, queries, comparison
 * and the printed grid. Two coordinate systems meet here: board coordinates (file, rank) select
 * bit file * 8 + rank, while display positions count lines from the top and columns from the left,
 * so display position 0,0 is a8, bit 7. The BitmapTest fixture calls BM_init once before its
 * tests; the Masks test stands outside it to read the masks first.
 */
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <type_traits>

#include "bitmap.h"

namespace mh {
namespace {

class BitmapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BM_init(); }
};

std::string grid(BMAP bmap) {
    std::ostringstream out;
    BM_print(bmap, out);
    return out.str();
}

// The grid as the lines of cells it shows, top line first.
std::string expected_grid(const char* const lines[8]) {
    // A leading newline, then eight lines of eight cells, each cell followed by a space: 1 + 8 *
    // 17 = 137 characters, the size BM_GRID_SIZE must have.
    std::string text = "\n";
    for (int i = 0; i < 8; ++i) {
        for (const char* c = lines[i]; *c; ++c) (text += *c) += ' ';
        text += '\n';
    }
    return text;
}

// The masks are constants made at compile time: right before BM_init runs,
// and unchanged by it, so a program that forgets it gets the same answers.
TEST(Masks, RightWithoutInitAndUnchangedByIt) {
    static_assert(std::is_const_v<decltype(M)>);
    // A copy, so that a change made by BM_init would show in the comparison below.
    const std::array<BMAP, 64> before = M;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(before[i], BMAP{1} << i) << i;
    BM_init();
    // The second call checks that repeating the initialisation changes nothing either.
    BM_init();
    EXPECT_EQ(M, before);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            SCOPED_TRACE(square_text(make_square(row, col)));
            const BMAP one = BM_Make_coord(row, col);
            EXPECT_EQ(one, BMAP{1} << (row * 8 + col));
            EXPECT_EQ(BM_Make_pos(row * 8 + col), one);
            EXPECT_EQ(BM_Get_first_elem(one), row * 8 + col);
            // The complement holds every square but this one, so a query that looked at any other
            // bit would give 1.
            EXPECT_EQ(BM_Get_bit_from_coord(~one, row, col), 0);
            EXPECT_EQ(BM_Get_bit_from_index(one, row * 8 + col), 1);
        }
}

TEST_F(BitmapTest, MasksAndFirstElement) {
    for (int i = 0; i < 64; ++i) EXPECT_EQ(M[i], BMAP{1} << i) << i;
    EXPECT_EQ(BM_Make_pos(61), BM_Make_coord(7, 5));
    const struct {
        BMAP bmap;
        int first;
    } cases[] = {
        {0, 64}, {BMAP{1} << 63, 63}, {12, 2}, {1, 0}, {~BMAP{0}, 0},
    };
    // The empty set gives 64, one past the last index; 12 has bits 2 and 3 set, and the lower one,
    // 2, is returned.
    for (const auto& c : cases) EXPECT_EQ(BM_Get_first_elem(c.bmap), c.first) << c.bmap;
}

TEST_F(BitmapTest, SetOperations) {
    BMAP b = 0;
    BM_Put_piece_at_coord(&b, 4, 3);
    BM_Put_piece_at_pos(&b, 0);
    BM_Put_piece_at_BMAP(&b, BM_Make_coord(7, 7) | BM_Make_coord(1, 1));
    EXPECT_EQ(b, BM_Make_pos(35) | 1 | BM_Make_pos(63) | BM_Make_pos(9));
    EXPECT_EQ(BM_Get_bit_from_coord(b, 4, 3), 1);
    // Coordinates 3,4 are bit 28, not the 35 set above, so swapped arguments would be noticed.
    EXPECT_EQ(BM_Get_bit_from_coord(b, 3, 4), 0);
    EXPECT_EQ(BM_Get_bit_from_index(b, 63), 1);
    EXPECT_EQ(BM_Get_bit_from_BMAP(b, BM_Make_pos(9)), 1);
    BM_Clear_piece_at_coord(&b, 4, 3);
    BM_Clear_piece_at_BMAP(&b, BM_Make_pos(63) | BM_Make_pos(9));
    EXPECT_EQ(b, BMAP{1});
    BM_Fill_BMAP(&b);
    EXPECT_EQ(b, ~BMAP{0});
    BM_Clear_BMAP(&b);
    EXPECT_EQ(b, BMAP{0});
    EXPECT_EQ(BM_Compare_BMAPs(6, 6), 1);
    EXPECT_EQ(BM_Equal1_BMAPs(6, 6), 1);
    EXPECT_EQ(BM_Compare_BMAPs(1, 2), 0);
    EXPECT_EQ(BM_Equal1_BMAPs(1, 2), 0);
    // 6 holds bits 1 and 2, and 2 holds bit 1: the sets overlap without being equal.
    // BM_Compare_BMAPs asks for equality and gives 0, while BM_Equal1_BMAPs gives 1 here and 0 for
    // the disjoint 1 and 2.
    EXPECT_EQ(BM_Compare_BMAPs(6, 2), 0);
    EXPECT_EQ(BM_Equal1_BMAPs(6, 2), 1);
}

TEST_F(BitmapTest, GridOrientationA8TopLeftH1BottomRight) {
    const char* a8[8] = {"10000000", "00000000", "00000000", "00000000",
                         "00000000", "00000000", "00000000", "00000000"};
    const char* h1[8] = {"00000000", "00000000", "00000000", "00000000",
                         "00000000", "00000000", "00000000", "00000001"};
    const char* f3_and_b8[8] = {"01000000", "00000000", "00000000", "00000000",
                                "00000000", "00000100", "00000000", "00000000"};
    EXPECT_EQ(grid(BM_Make_coord(0, 7)), expected_grid(a8));
    EXPECT_EQ(grid(BM_Make_coord(7, 0)), expected_grid(h1));
    EXPECT_EQ(grid(BM_Make_coord(5, 2) | BM_Make_coord(1, 7)), expected_grid(f3_and_b8));
    EXPECT_EQ(grid(0).size(), BM_GRID_SIZE);
    const char* full[8] = {"11111111", "11111111", "11111111", "11111111",
                           "11111111", "11111111", "11111111", "11111111"};
    EXPECT_EQ(grid(~BMAP{0}), expected_grid(full));
}

TEST_F(BitmapTest, DisplayPositions) {
    EXPECT_EQ(BM_row(3, 5), 5);
    EXPECT_EQ(BM_col(3, 5), 4);
    BMAP b = 0;
    BM_Put_piece_at_mat_coord(&b, 0, 0);
    EXPECT_EQ(b, BM_Make_coord(0, 7));
    std::uint8_t matrix[64] = {};
    matrix[0] = 1;
    EXPECT_EQ(Mat_to_BM(matrix), BMAP{1} << 7);
    // Every cell lands on the square its display position shows.
    for (int line = 0; line < 8; ++line)
        for (int column = 0; column < 8; ++column) {
            std::uint8_t one[64] = {};
            // A value other than 1 shows that a nonzero cell sets exactly one bit, whatever its
            // value.
            one[line * 8 + column] = 9;
            BMAP expect = 0;
            BM_Put_piece_at_mat_coord(&expect, line, column);
            EXPECT_EQ(Mat_to_BM(one), expect) << line << ',' << column;
        }
}

}  // namespace
}  // namespace mh
