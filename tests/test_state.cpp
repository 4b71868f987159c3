/*
 * Reads position texts into State records and checks that the bitmaps, the table of tags and the
 * square lists describe the same board, and that the move cursor starts in the right place.
 * Reading problems are told apart by ReadStatus together with a null result. The later tests
 * compare dump with stored text, and the layout test uses dump as a quick way to compare whole
 * states. BM_init runs before the first test of either suite.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "state.h"
#include "state_helpers.h"

namespace mh {
namespace {

using namespace mh::testing;

class StateTest : public ::testing::Test {
protected:
    // Runs once before the first test of this suite. The dump suite makes the same call for
    // itself, so either can be run alone, and BM_init is called twice when both run in one
    // process.
    static void SetUpTestSuite() { BM_init(); }
};

TEST_F(StateTest, InitialPositionInThreeViews) {
    StatePtr s = read_state(read_file(fixture_path("initial.txt")));
    ASSERT_NE(s, nullptr);
    // Each byte is a file and each bit in it a rank, rank 1 lowest. White on ranks 1 and 2 gives 1
    // + 2 = 0x03 in every byte, Black on ranks 7 and 8 gives 0xC0, and the pawns of both colours
    // on ranks 2 and 7 give 0x42.
    EXPECT_EQ(ST_get_bitmap(s.get(), WHITE), 0x0303030303030303u);
    EXPECT_EQ(ST_get_bitmap(s.get(), BLACK), 0xC0C0C0C0C0C0C0C0u);
    EXPECT_EQ(ST_get_bitmap(s.get(), KING), set_of({"e1", "e8"}));
    EXPECT_EQ(ST_get_bitmap(s.get(), QUEEN), set_of({"d1", "d8"}));
    EXPECT_EQ(ST_get_bitmap(s.get(), ROCK), set_of({"a1", "h1", "a8", "h8"}));
    EXPECT_EQ(ST_get_bitmap(s.get(), BISHOP), set_of({"c1", "f1", "c8", "f8"}));
    EXPECT_EQ(ST_get_bitmap(s.get(), KNIGHT), set_of({"b1", "g1", "b8", "g8"}));
    EXPECT_EQ(ST_get_bitmap(s.get(), PAWN), 0x4242424242424242u);

    // The table takes the file first and then the rank, so 3, 7 is d8. White pieces are stored as
    // the bare tag, black ones with BLACK_OFFSET added; the piece bitmaps above do not separate
    // the colours.
    EXPECT_EQ(ST_get_tag_Table_What(s.get(), 4, 0), KING);
    EXPECT_EQ(ST_get_tag_Table_What(s.get(), 3, 7), BLACK_OFFSET + QUEEN);
    EXPECT_EQ(ST_get_tag_Table_What(s.get(), 0, 6), BLACK_OFFSET + PAWN);
    EXPECT_EQ(ST_get_tag_Table_What(s.get(), 4, 4), EMPTY);

    const struct {
        Tag colour, piece;
        const char* squares;
    } lists[] = {
        {WHITE, KING, "e1"},      {WHITE, QUEEN, "d1"},
        {WHITE, ROCK, "h1 a1"},   {WHITE, BISHOP, "f1 c1"},
        {WHITE, KNIGHT, "g1 b1"}, {WHITE, PAWN, "h2 g2 f2 e2 d2 c2 b2 a2"},
        {BLACK, KING, "e8"},      {BLACK, ROCK, "h8 a8"},
        {BLACK, KNIGHT, "g8 b8"}, {BLACK, PAWN, "h7 g7 f7 e7 d7 c7 b7 a7"},
    };
    // The lists run against the reading order: cells are read from a8 to h1 and the square met
    // last comes first, hence "h1 a1". Code that walks a list meets the squares in this order.
    for (const auto& l : lists) {
        SCOPED_TRACE(std::string(tag_to_text(l.colour)) + " " + std::string(tag_to_text(l.piece)));
        EXPECT_EQ(squares(ST_get_List_Table_Location(s.get(), l.colour, l.piece)), l.squares);
    }

    EXPECT_EQ(ST_get_col_on_move(s.get()), WHITE);
    EXPECT_EQ(ST_get_piece_to_move(s.get()), KNIGHT);
    EXPECT_EQ(ST_get_move_index(s.get()), 0);
    // Compares pointers, not contents: the cursor is the knight list of the side to move, so it is
    // valid only as long as that list.
    EXPECT_EQ(ST_get_cur_poz_in_list(s.get()), ST_get_List_Table_Location(s.get(), WHITE, KNIGHT));
}

TEST_F(StateTest, LayoutsReadTheSame) {
    const std::string reference = dump(read_state(read_file(fixture_path("initial.txt"))).get());
    for (const char* name : {"initial_one_line.txt", "initial_one_cell_per_line.txt",
                             "initial_spaced.txt", "initial_crlf.txt"}) {
        SCOPED_TRACE(name);
        ReadStatus status{};
        StatePtr s = read_state(read_file(fixture_path(name)), &status);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(status, ReadStatus::Ok);
        EXPECT_EQ(dump(s.get()), reference);
    }
}

TEST_F(StateTest, TwoPositionsFromOneStream) {
    std::istringstream in(read_file(fixture_path("two_positions.txt")));
    // The first read has to stop after its 64th cell. Anything taken beyond that would be lost to
    // the second read, which needs its header whole.
    StatePtr first(state_read(in));
    StatePtr second(state_read(in));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ST_get_col_on_move(first.get()), WHITE);
    EXPECT_EQ(ST_get_col_on_move(second.get()), BLACK);
    EXPECT_EQ(squares(ST_get_List_Table_Location(second.get(), WHITE, KNIGHT)), "b1 f3");
    EXPECT_EQ(ST_get_cur_poz_in_list(second.get()),
              ST_get_List_Table_Location(second.get(), BLACK, KNIGHT));
    ReadStatus status{};
    EXPECT_EQ(state_read(in, &status), nullptr);
    EXPECT_EQ(status, ReadStatus::NoPosition);
}

TEST_F(StateTest, HeaderLines) {
    // Cuts off the fixture's own 15-character header, so that each case can put its header before
    // the same board.
    const std::string board = read_file(fixture_path("initial.txt")).substr(15);
    const struct {
        const char* header;
        Tag side;
    } cases[] = {
        {">white", WHITE},
        {"Side to move>White", WHITE},  // 18 characters: read whole
        {"Side to move is >WHITE", WHITE},
        {"a>b>black", BLACK},
        {"Side to move is a very long line indeed >BLACK", BLACK},
        {"x>BLACK\r", BLACK},
        {"x> BLACK", NO_TAG},
        {"x>WHITE ", NO_TAG},
        {"x>", NO_TAG},
        {"x>king", KING},
        {"x>WHITE>", NO_TAG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        StatePtr s = read_state(std::string("no mark here\n") + c.header + "\n" + board);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ST_get_col_on_move(s.get()), c.side);
        // Nothing of the header reaches the board.
        EXPECT_EQ(ST_get_tag_Table_What(s.get(), 0, 7), BLACK_OFFSET + ROCK);
        EXPECT_EQ(ST_get_bitmap(s.get(), WHITE), 0x0303030303030303u);
        // Only a colour has a knight list to start from. With KING or NO_TAG as the side the board
        // is still read, but the cursor is null.
        if (c.side <= BLACK)
            EXPECT_EQ(ST_get_cur_poz_in_list(s.get()),
                      ST_get_List_Table_Location(s.get(), c.side, KNIGHT));
        else
            EXPECT_EQ(ST_get_cur_poz_in_list(s.get()), nullptr);
    }
}

TEST_F(StateTest, LettersThatNameNoPieceAreEmpty) {
    // The four letters and four dashes make the first rank, and 56 more cells make 64. If an
    // unknown letter were skipped instead of counted as an empty cell, the text would be four
    // cells short and give no state.
    StatePtr s = read_state(">white\nxXzZ----" + std::string(56, '-'));
    ASSERT_NE(s, nullptr);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(ST_get_tag_Table_What(s.get(), row, 7), EMPTY);
    for (Tag t = 0; t < 8; ++t) EXPECT_EQ(ST_get_bitmap(s.get(), t), 0u);
    for (Tag c : {WHITE, BLACK})
        for (Tag p = KING; p <= PAWN; ++p)
            EXPECT_TRUE(is_empty_list(ST_get_List_Table_Location(s.get(), c, p)));
}

TEST_F(StateTest, EndOfInputEndsPromptlyWithoutAState) {
    const std::string cells63(63, '-');
    // NoPosition means that no line with ">" was found, Incomplete that a header was found but
    // fewer than 64 cells after it. Digits, blanks and punctuation are not cells, or the last case
    // would be filled up by its junk.
    const struct {
        const char* name;
        std::string text;
        ReadStatus status;
    } cases[] = {
        {"empty", "", ReadStatus::NoPosition},
        {"lines without mark", "hello\nworld\n", ReadStatus::NoPosition},
        {"header only", "x>WHITE\n", ReadStatus::Incomplete},
        {"header without newline", "x>WHITE", ReadStatus::Incomplete},
        {"63 cells", "x>WHITE\n" + cells63 + "\n", ReadStatus::Incomplete},
        {"63 cells and junk", "x>WHITE\n" + cells63 + "123 ,;!\n\n", ReadStatus::Incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as Ok, which no case expects, so the status must have been written by the failed
        // read.
        ReadStatus status = ReadStatus::Ok;
        EXPECT_EQ(read_state(c.text, &status), nullptr);
        EXPECT_EQ(status, c.status);
    }
    ReadStatus status{};
    // One more letter makes the 64th cell, and the position is complete without a line end after
    // it.
    StatePtr s = read_state("x>WHITE\n" + cells63 + "K", &status);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(status, ReadStatus::Ok);
}

TEST_F(StateTest, RecordAccessorsAndRelease) {
    ST_free(nullptr);
    // Held as a plain pointer because the test releases the record itself with ST_free at the end.
    State* fresh = ST_new();
    EXPECT_EQ(ST_get_List_Table_Location(fresh, BLACK, PAWN), nullptr);
    std::uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    ST_set_Table_What(fresh, bytes);
    // The 64 bytes are laid out file by file: file 2, rank 5 is byte 2 * 8 + 5 = 21.
    EXPECT_EQ(ST_get_tag_Table_What(fresh, 2, 5), 21);
    ST_set_tag_Table_What(fresh, 2, 5, EMPTY);
    EXPECT_EQ(ST_get_tag_Table_What(fresh, 2, 5), EMPTY);
    ST_set_bitmap(fresh, PAWN, 42);
    EXPECT_EQ(ST_get_bitmap(fresh, PAWN), 42u);
    SquareList* knights = new_list<LOC>();
    ST_set_List_Table_Location(fresh, BLACK, KNIGHT, knights);
    // The lists sit in a table of two colours by six pieces, both counted from 0: Black is row 1
    // and the knight, fifth after king, queen, rook and bishop, is column 4.
    EXPECT_EQ(fresh->Table_Location[1][4], knights);
    EXPECT_EQ(ST_get_List_Table_Location(fresh, BLACK, KNIGHT), knights);
    ST_set_move_index(fresh, 3);
    ST_set_piece_to_move(fresh, QUEEN);
    ST_set_col_on_move(fresh, BLACK);
    // The cursor now shares the list held in the knight slot. It is a second pointer to the list,
    // not a second owner.
    ST_set_cur_poz_in_list(fresh, knights);
    EXPECT_EQ(ST_get_move_index(fresh), 3);
    EXPECT_EQ(ST_get_piece_to_move(fresh), QUEEN);
    EXPECT_EQ(ST_get_col_on_move(fresh), BLACK);
    EXPECT_EQ(ST_get_cur_poz_in_list(fresh), knights);
    ST_free(fresh);  // one list set, eleven slots never set: passed over
}

}  // namespace
}  // namespace mh

namespace mh {
namespace {

using namespace mh::testing;

class StateDumpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BM_init(); }
};

TEST_F(StateDumpTest, NullState) {
    const std::string rule(62, '-');
    EXPECT_EQ(dump(nullptr), "\n{\n" + rule + "\nError : Void state\n" + rule + "\n}\n");
}

TEST_F(StateDumpTest, FreshRecordAndInitialPositionByteForByte) {
    StatePtr fresh(ST_new());
    // In a fresh record the list slots are still null, so this also shows that dump copes with
    // lists that were never set.
    EXPECT_EQ(dump(fresh.get()), read_file(fixture_path("new_state.dump")));
    StatePtr initial = read_state(read_file(fixture_path("initial.txt")));
    const SquareList* cursor = ST_get_cur_poz_in_list(initial.get());
    EXPECT_EQ(dump(initial.get()), read_file(fixture_path("initial.dump")));
    EXPECT_EQ(ST_get_cur_poz_in_list(initial.get()), cursor);  // the dump walks a copy
}

TEST_F(StateDumpTest, EmptyListsAndMissingKnights) {
    // Black to move with no black knights; white has only a king.
    StatePtr s = read_state("x>black\nk-------" + std::string(48, '-') + "----K---");
    ASSERT_NE(s, nullptr);
    const std::string text = dump(s.get());
    // A heading followed at once by the next one shows that an empty list prints nothing after its
    // colon.
    EXPECT_NE(text.find("\nTable_Location[White][Queen]:\nTable_Location[White][Rock]:"),
              std::string::npos);
    EXPECT_NE(text.find("\nTable_Location[Black][King]: ( a , 8 ) \n"), std::string::npos);
    // The blank at the end of the searched text matters: the cursor line below does print "Void
    // List", but with a line end after it.
    EXPECT_EQ(text.find("Void List "), std::string::npos);
    EXPECT_NE(text.find("\nColor on move : Black\n"), std::string::npos);
    EXPECT_NE(text.find("\nCurrent piece location : Void List\n"), std::string::npos);
}

}  // namespace
}  // namespace mh
