// Square numbering, square names and where a square stands on a drawn board:
// the helpers every layer uses, and their Debug checks.
#include <gtest/gtest.h>

#include <string>

#include "squares.h"

namespace mh {
namespace {

TEST(Squares, NamesRoundTripOnEverySquare) {
    for (Square sq = 0; sq < 64; ++sq) {
        const std::string name = square_text(sq);
        SCOPED_TRACE(name);
        ASSERT_EQ(name.size(), 2u);
        EXPECT_EQ(name[0], "abcdefgh"[file_of(sq)]);
        EXPECT_EQ(name[1], "12345678"[rank_of(sq)]);
        EXPECT_EQ(square_from_text(name), sq);
        EXPECT_EQ(file_from_letter(name[0]), file_of(sq));
        EXPECT_EQ(rank_from_digit(name[1]), rank_of(sq));
    }
    EXPECT_EQ(square_text(make_square(4, 3)), "e4");
    EXPECT_EQ(square_text(make_square(0, 7)), "a8");
}

TEST(Squares, TextThatNamesNoSquare) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},          {"file only", "e"},
        {"file past h", "i4"},  {"rank 9", "e9"},
        {"rank 0", "e0"},       {"upper-case file", "E4"},
        {"rank first", "4e"},   {"three characters", "e44"},
        {"blank after", "e4 "}, {"letter before a", "`1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(square_from_text(c.text), NO_SQUARE);
    }
    for (char ch : std::string("`iA0")) EXPECT_EQ(file_from_letter(ch), -1) << ch;
    for (char ch : std::string("09a")) EXPECT_EQ(rank_from_digit(ch), -1) << ch;
}

// A drawn board has rank 8 on top and file a on the left; its cells are read
// a8..h8, a7..h7, ..., a1..h1.
TEST(Squares, DrawnBoardAndCellOrder) {
    const struct {
        int cell;
        const char* square;
    } cases[] = {
        {0, "a8"}, {7, "h8"}, {8, "a7"}, {27, "d5"}, {36, "e4"}, {56, "a1"}, {63, "h1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.square);
        EXPECT_EQ(square_text(cell_square(c.cell)), c.square);
        EXPECT_EQ(drawn_square(c.cell / 8, c.cell % 8), cell_square(c.cell));
    }
    // Every square is shown by exactly one cell.
    BMAP seen = 0;
    for (int cell = 0; cell < 64; ++cell) seen |= square_bb(cell_square(cell));
    EXPECT_EQ(seen, ~BMAP{0});
}

TEST(Squares, SetHelpers) {
    const BMAP e4_and_b2 = square_bb(make_square(4, 3)) | square_bb(make_square(1, 1));
    EXPECT_TRUE(has_square(e4_and_b2, make_square(4, 3)));
    EXPECT_FALSE(has_square(e4_and_b2, make_square(3, 4)));
    EXPECT_EQ(lowest_square(e4_and_b2), make_square(1, 1));
    EXPECT_EQ(lowest_square(0), NO_SQUARE);
    EXPECT_TRUE(several(e4_and_b2));
    BMAP b = e4_and_b2;
    EXPECT_EQ(pop_lowest(b), make_square(1, 1));
    EXPECT_FALSE(several(b));
    EXPECT_EQ(pop_lowest(b), make_square(4, 3));
    EXPECT_EQ(b, 0u);
    // A file is one byte, a rank one bit of each byte.
    EXPECT_EQ(file_bb(4) & rank_bb(3), square_bb(make_square(4, 3)));
    EXPECT_EQ(std::popcount(file_bb(7) | rank_bb(0)), 15);
}

// Debug builds stop at a square out of range instead of shifting past 64 bits.
TEST(SquaresDeathTest, OutOfRangeSquaresStopDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    volatile int bad = 64;
    EXPECT_DEATH((void)square_bb(bad), "is_square");
    EXPECT_DEATH((void)square_bb(-1 + 0 * bad), "is_square");
    EXPECT_DEATH((void)make_square(bad - 56, 0), "file");
    EXPECT_DEATH((void)make_square(0, bad - 65), "rank");
    EXPECT_DEATH((void)square_text(bad), "is_square");
    BMAP empty = 0;
    EXPECT_DEATH((void)pop_lowest(empty), "b != 0");
#endif
}

}  // namespace
}  // namespace mh
