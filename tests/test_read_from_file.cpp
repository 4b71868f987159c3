/*
 * Checks the loaders of the move table and the initial state, and the table's printer. The loaders
 * take no path, so a test first calls enter to pick the folder and then loads; what the folder
 * holds decides whether the load is full, partial or fails. The working directory belongs to the
 * whole process, so the fixture restores it after each test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "read_from_file.h"
#include "state_helpers.h"

namespace mh {
namespace {

using namespace mh::testing;
namespace fs = std::filesystem;

// Runs each test from a chosen folder; the loaders read paths below it.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BM_init();
        // Saved before the test calls enter, or TearDown would return to the test's folder.
        saved_ = fs::current_path();
    }
    void TearDown() override { fs::current_path(saved_); }
    static void enter(const fs::path& dir) { fs::current_path(dir); }

private:
    fs::path saved_;
};

TEST_F(LoaderTest, ShippedMoveTable) {
    enter(MH_SOURCE_DIR);
    MoveTable table{};
    Read_all_possible_moves(table);
    constexpr int king = 0, queen = 1, rook = 2, bishop = 3, knight = 4;
    EXPECT_EQ(table[knight][0][0], set_of({"b3", "c2"}));
    EXPECT_EQ(table[king][0][0], set_of({"a2", "b1", "b2"}));
    // From d4, seven squares on one diagonal and six on the other: 13, which with the rook's 14
    // makes the queen's 27 below.
    EXPECT_EQ(table[bishop][3][3], set_of({"a1", "b2", "c3", "e5", "f6", "g7", "h8", "a7", "b6",
                                           "c5", "e3", "f2", "g1"}));
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
            const BMAP self = BM_Make_coord(row, col);
            EXPECT_EQ(std::popcount(table[rook][row][col]), 14);
            EXPECT_EQ(table[queen][row][col], table[rook][row][col] | table[bishop][row][col]);
            for (int piece = 0; piece < TABLE_PIECES; ++piece)
                EXPECT_EQ(table[piece][row][col] & self, 0u) << piece;
        }
    EXPECT_EQ(std::popcount(table[queen][3][3]), 27);
    EXPECT_EQ(std::popcount(table[knight][3][3]), 8);
}

TEST_F(LoaderTest, TableFilesOfOtherLengths) {
    enter(fixture_path("table_a1"));  // 2560 bytes, then 8 more that are not read
    MoveTable table{};
    Read_all_possible_moves(table);
    for (int piece = 0; piece < TABLE_PIECES; ++piece)
        EXPECT_EQ(table[piece][0][0], static_cast<BMAP>(piece + 1));
    EXPECT_EQ(table[4][7][7], 0x0102030405060708u);

    enter(fixture_path("table_short"));  // a1's record, a1 king, then 3 bytes
    // Filled with 77 so that an entry the file does not reach differs from one read as zero.
    MoveTable kept;
    for (auto& piece : kept)
        for (auto& row : piece) row.fill(BMAP{77});
    Read_all_possible_moves(kept);
    // The piece index runs fastest in the file: 11 and 15 are the first and last piece of [0][0],
    // and the next value, 16, is the first piece of [0][1].
    EXPECT_EQ(kept[0][0][0], 11u);
    EXPECT_EQ(kept[4][0][0], 15u);
    EXPECT_EQ(kept[0][0][1], 16u);
    EXPECT_EQ(kept[1][0][1], 77u);  // the partial value is left as it was
    EXPECT_EQ(kept[4][7][7], 77u);
}

TEST_F(LoaderTest, MissingTableEndsTheProcessWithStatus1) {
    enter(fixture_path("."));  // holds no Database folder
    MoveTable table{};
    // The statement runs in a child process, so the exit and the redirected cout do not touch this
    // one. Only stderr is matched, hence the redirect.
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            Read_all_possible_moves(table);
        },
        ::testing::ExitedWithCode(1), "^Eroare la deschiderea fisierului All_moves.in$");
}

TEST_F(LoaderTest, InitialState) {
    enter(MH_SOURCE_DIR);
    StatePtr initial(Read_initial_state());
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(dump(initial.get()), read_file(fixture_path("initial.dump")));
    enter(fixture_path("."));
    EXPECT_EQ(Read_initial_state(), nullptr);
}

TEST_F(LoaderTest, PrintTable) {
    MoveTable table{};
    table[0][0][0] = BM_Make_coord(1, 1);
    table[4][7][7] = BM_Make_coord(6, 5);
    std::ostringstream out;
    print_all_possible_moves(out, table);
    // In the size below, 4 + 5 + 4 + 6 + 6 are the name lengths and 7 is the blank, the bracketed
    // square and its newline.
    const std::string text = out.str();
    // 320 blocks: "Name (r c)\n", the grid, a newline; names King .. Knight.
    EXPECT_EQ(text.size(), 64u * ((4 + 5 + 4 + 6 + 6) + 5 * (7 + BM_GRID_SIZE + 1)));
    std::ostringstream first;
    first << "King (a 1)\n";
    BM_print(BM_Make_coord(1, 1), first);
    first << "\nKing (a 2)\n";
    EXPECT_EQ(text.substr(0, first.str().size()), first.str());
    std::ostringstream last;
    last << "Knight (h 8)\n";
    BM_print(BM_Make_coord(6, 5), last);
    last << '\n';
    EXPECT_EQ(text.substr(text.size() - last.str().size()), last.str());
}

}  // namespace
}  // namespace mh
