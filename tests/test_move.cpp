/*
 * Checks how a move record is printed, created, accessed and filled from text. Printing tests
 * compare the whole output with an expected text built separately, so a changed blank or line
 * break fails. Reading tests feed move_read a string stream, flatten the record into a Fields
 * value and compare all ten numbers at once. In a LOC, row holds the board file and col the rank
 * less one, so g1 is {6, 0}.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "move.h"

namespace mh {
namespace {

std::string printed(const Move& move) {
    std::ostringstream out;
    move_print(&move, out);
    return out.str();
}

// Repeats the printed layout literally, blanks before line breaks included. The squares arrive
// already formatted, so a wrong coordinate conversion in move_print can't hide behind the same
// conversion here.
std::string move_text(const char* p_tag, const char* src, const char* dst, int m_tag,
                      const char* pro, const char* rock, const char* col) {
    return std::string("{\n p_tag = ") + p_tag + " \n\n poz_src = " + src +
           " \n\n poz_dst = " + dst + " \n\n m_tag = " + std::to_string(m_tag) +
           " \n\n p_tag_pro = " + pro + " \n\n p_rock = " + rock + " \n\n what_col = " + col +
           " \n}";
}

TEST(MovePrint, KnightMoveByteForByte) {
    // Value-initialisation matters: the fields not set below must be zero, which prints as tag
    // White, square ( a , 1 ) and colour White.
    Move m{};
    move_set_p_tag(&m, KNIGHT);
    move_set_poz_src(&m, LOC{6, 0});
    move_set_poz_dst(&m, LOC{5, 2});
    EXPECT_EQ(printed(m),
              move_text("Knight", "( g , 1 )", "( f , 3 )", 0, "White", "( a , 1 )", "White"));
}

TEST(MovePrint, OutOfRangeValuesPrintAsXAndErrtag) {
    Move m{};
    // Fields are written directly to give move_print values outside its tables. Each coordinate is
    // judged by itself: {224, 2} prints X for the file but still 3 for the rank, and {3, 8} prints
    // d and X. m_tag has no such limit and prints as the number 255.
    m.p_tag = 9;
    m.poz_dst = LOC{224, 2};
    m.poz_src = LOC{3, 8};
    m.m_tag = 255;
    m.p_tag_pro = NO_TAG;
    m.p_rock = LOC{255, 255};
    m.what_col = BLACK;
    EXPECT_EQ(printed(m),
              move_text("ERRTAG", "( d , X )", "( X , 3 )", 255, "ERRTAG", "( X , X )", "Black"));
}

TEST(MoveRecord, NewIsZeroedAndAccessorsRoundTrip) {
    MovePtr m(move_new());
    EXPECT_EQ(printed(*m),
              move_text("White", "( a , 1 )", "( a , 1 )", 0, "White", "( a , 1 )", "White"));
    // The values differ from the zeros checked above, so a setter that stored nothing would be
    // noticed.
    move_set_m_tag(m.get(), 1);
    move_set_p_tag_pro(m.get(), QUEEN);
    move_set_p_rock(m.get(), LOC{7, 0});
    move_set_what_col(m.get(), BLACK);
    EXPECT_EQ(move_get_m_tag(m.get()), 1);
    EXPECT_EQ(move_get_p_tag_pro(m.get()), QUEEN);
    EXPECT_EQ(move_get_p_rock(m.get()).row, 7);
    EXPECT_EQ(move_get_what_col(m.get()), BLACK);
}

// Plain ints let a failed comparison show stored bytes as numbers rather than characters. Member
// order is a contract: fields_of and the expected rows below fill it by position, and a swap of
// two ints would still compile.
struct Fields {
    int p_tag, src_row, src_col, dst_row, dst_col, m_tag, pro, rock_row, rock_col, col;
    bool operator==(const Fields&) const = default;
};

Fields fields_of(const Move& m) {
    return {m.p_tag, m.poz_src.row, m.poz_src.col, m.poz_dst.row, m.poz_dst.col,
            m.m_tag, m.p_tag_pro,   m.p_rock.row,  m.p_rock.col,  m.what_col};
}

// GoogleTest finds this operator through the namespace of Fields, so it has to stay beside the
// type for failures to be readable.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << '{' << f.p_tag << ' ' << f.src_row << ',' << f.src_col << ' ' << f.dst_row << ','
               << f.dst_col << ' ' << f.m_tag << ' ' << f.pro << ' ' << f.rock_row << ','
               << f.rock_col << ' ' << f.col << '}';
}

TEST(MoveRead, LinesAndTokens) {
    // Expected numbers follow Fields: tag, source, destination, m_tag, promotion tag, rook square,
    // colour. Values end up in 8 bits: m_tag=257 leaves 1, and file E gives 69 - 97 = -28, stored
    // as 228. An unreadable coordinate or unknown colour word becomes 255, while a field whose
    // token is skipped keeps 0. The length limit counts key, equals sign and value:
    // p_tag_pro=queen12345 is 9 + 1 + 10 = 20 and is dropped.
    const struct {
        const char* name;
        std::string line;
        Fields want;
    } cases[] = {
        {"full line",
         "{p_tag=knight;poz_src=(g,1);poz_dst=(f,3);m_tag=0;p_tag_pro=white;p_rock=(a,1);"
         "what_col=white}\n",
         {6, 6, 0, 5, 2, 0, 0, 0, 0, 0}},
        {"blanks, tabs, colons, backspace",
         "p_tag=QUEEN \t what_col=Black:\bm_tag=1",
         {3, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"m_tag wraps to 8 bits", "m_tag=257", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"m_tag negative and signed", "m_tag=-1", {0, 0, 0, 0, 0, 255, 0, 0, 0, 0}},
        {"m_tag huge", "m_tag=9999999999999", {0, 0, 0, 0, 0, 255, 0, 0, 0, 0}},
        {"m_tag not a number", "m_tag=x", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"upper-case file is not a row", "poz_src=(E,2)", {0, 228, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"rank out of range", "poz_src=(e,9)", {0, 4, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"trailing text ignored", "poz_dst=(e,2)x p_rock=(h,1", {0, 0, 0, 4, 1, 0, 0, 7, 0, 0}},
        {"no parentheses", "poz_src=e2", {0, 255, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"no comma", "poz_src=(e2)", {0, 4, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"ends after comma", "poz_src=(e,", {0, 4, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"empty value", "poz_src=", {0, 255, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"unknown word", "what_col=blue", {0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {"keys are case-sensitive", "P_TAG=king Poz_src=(b,2)", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"later token wins", "p_tag=king p_tag=bishop", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"token without = skipped",
         "knight p_tag = rock what_col=black",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"token of 20 characters skipped",
         "p_tag_pro=queen12345 p_tag=pawn",
         {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"token of 19 characters taken", "what_col=1234567890", {0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {"only the first line is read",
         "p_tag=king\np_tag=queen\n",
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty line", "\n", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"end of input", "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"printed move text reads as zero",
         "{\n p_tag = Knight \n",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.line);
        MovePtr m(move_read(in));
        // Stops the test before the record is dereferenced; even an empty stream must yield one.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(fields_of(*m), c.want);
    }
}

TEST(MoveRead, LongLineIsCutAfter144CharactersAndRestStaysInStream) {
    // 140 delimiters, then "p_tag=king" straddling the cut at 144.
    std::string line = std::string(140, ' ') + "m_ta" + "g=3 p_tag=king\n";
    // The cut falls inside the m_tag token: 140 blanks plus the four characters m_ta make 144. The
    // first read therefore sees a token without an equals sign, and the second begins at g=3.
    std::istringstream in(line);
    MovePtr first(move_read(in));
    EXPECT_EQ(first->m_tag, 0);
    EXPECT_EQ(first->p_tag, 0);
    MovePtr second(move_read(in));
    EXPECT_EQ(second->m_tag, 0);  // "g=3" has key "g"
    EXPECT_EQ(second->p_tag, KING);
}

TEST(MoveRead, TwoLinesReadOneAfterAnother) {
    std::istringstream in("p_tag=king\r\nwhat_col=black\n");
    MovePtr first(move_read(in));
    MovePtr second(move_read(in));
    // The input is used up by now, and reading on still returns a zeroed record rather than null.
    MovePtr third(move_read(in));
    EXPECT_EQ(first->p_tag, NO_TAG);  // a carriage return is no delimiter: "KING\r"
    EXPECT_EQ(second->what_col, BLACK);
    EXPECT_EQ(fields_of(*third), (Fields{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MoveRead, AddToMoveUpperCasesTagValueInPlace) {
    Move m{};
    // Has to be a named string, because the call changes its argument and the test looks at it
    // afterwards.
    std::string value = "bishop";
    add_to_move(&m, "p_tag_pro", value);
    EXPECT_EQ(value, "BISHOP");
    EXPECT_EQ(m.p_tag_pro, BISHOP);
}

TEST(MoveRead, ReadErrorLeavesTheRecordZeroedAndTheStreamBad) {
    std::ifstream in(MH_FIXTURES, std::ios::binary);  // a directory: reading it fails
    ASSERT_TRUE(in.is_open());
    MovePtr m(move_read(in));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(fields_of(*m), (Fields{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The bad bit is what separates this case from plain end of input, which also gives a zeroed
    // record.
    EXPECT_TRUE(in.bad());
}

}  // namespace
}  // namespace mh
