// Rules positions: what cannot be played from is refused with a reason.
#include <gtest/gtest.h>

#include <sstream>

#include "position_text.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

TEST(RulesPosition, RefusesWhatCannotBePlayedFrom) {
    struct Case {
        const char* board;
        const char* side;
        const char* error;
    };
    const Case cases[] = {
        {"----k-------------------------------------------------------K---", "GREEN",
         "side to move \"GREEN\" is neither WHITE nor BLACK"},
        {"----k-----------------------------------------------------------", "WHITE",
         "White has no king"},
        {"----k-----------------------------------------------------K-K---", "WHITE",
         "White has 2 kings"},
        {"----k-------------------------------------------------------K--P", "WHITE",
         "a pawn stands on h1"},
        {"R---k-------------------------------------------------------K---", "WHITE",
         "the side not to move (Black) is in check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::istringstream in(std::string("To move >") + c.side + "\n" + c.board + "\n");
        PositionTextReader reader(in);
        PositionText scanned;
        ASSERT_EQ(reader.read(scanned), ReadStatus::Ok);
        std::string error;
        EXPECT_FALSE(position_from_text(scanned, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

// Debug builds check every position play makes: a position whose castling
// rights its rooks no longer allow stops them at the next move.
TEST(RulesPositionDeathTest, PlayChecksConsistencyInDebugBuilds) {
    Position pos = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Square a1 = make_square(0, 0), a2 = make_square(0, 1), h1 = make_square(7, 0);
    EXPECT_TRUE(is_consistent(play(pos, ChessMove(a1, a2))));
    pos.bb[WHITE] &= ~square_bb(h1);  // the h1 rook taken off, White's O-O right kept
    pos.bb[ROOK] &= ~square_bb(h1);
    pos.board[h1] = EMPTY;
    ASSERT_FALSE(is_consistent(pos));
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    EXPECT_DEATH((void)play(pos, ChessMove(a1, a2)), "is_consistent");
#endif
}

}  // namespace
}  // namespace mh
