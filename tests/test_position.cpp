// Rules positions: what cannot be played from is refused with a reason.
#include <gtest/gtest.h>

#include <sstream>

#include "position_text.h"
#include "records.h"
#include "rules_helpers.h"
#include "state_helpers.h"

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
    // Cell 4 is e8 and cell 60 is e1. The extra king stands on c1, the pawn on cell 63, h1, and
    // the rook of the last row gives check along the empty squares b8 to d8 while White is to
    // move.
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
        // The reader takes every one of these boards; whether it can be played from is decided by
        // position_from_text().
        ASSERT_EQ(reader.read(scanned), ReadStatus::Ok);
        std::string error;
        EXPECT_FALSE(position_from_text(scanned, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

// The position text of a FEN's placement and side.
std::string text_of_fen(std::string_view fen) {
    // Only the first two fields of the FEN are carried over; castling rights, en passant square
    // and counters are dropped.
    const std::string_view side = fen.substr(fen.find(' ') + 1, 1) == "w" ? "WHITE" : "BLACK";
    return testing::position_text(side, fen.substr(0, fen.find(' ')));
}

// Material no game can reach is refused alike by FEN, position text and
// State; what promotions can explain is accepted.
TEST(RulesPosition, MaterialTheInitialSetAndPromotionsCannotExplainIsRefused) {
    BM_init();
    struct Case {
        const char* name;
        const char* fen;
        const char* problem;  // empty: accepted
    };
    // For each side the total may be 16, the pawns 8, and the pieces beyond one queen and two each
    // of rook, bishop and knight no more than the pawns missing from 8. QQQQ is 3 queens too many:
    // 5 pawns explain them, 6 do not. A missing rook explains nothing. The total comes before the
    // pawns, so 9 pawns beside 8 pieces read as 17 pieces; the nine-pawn row leaves out a knight
    // to reach the pawn message.
    const Case cases[] = {
        {"initial set", kInitialFen, ""},
        {"nine queens, two of every other piece",
         "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", ""},
        {"a seventeenth piece", "R5NR/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
         "White has 17 pieces"},
        {"a ninth pawn, counted as a seventeenth piece",
         "rnbqkbnr/pppppppp/p7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Black has 17 pieces"},
        {"nine pawns", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPPPPPP/RNBQKB1R w KQkq - 0 1",
         "White has 9 pawns"},
        {"a second queen beside eight pawns",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBQR w KQkq - 0 1",
         "White has 1 piece beyond the initial set but no missing pawn"},
        {"a third bishop for one missing pawn",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBBR w KQkq - 0 1", ""},
        {"three more queens for three missing pawns",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPP3/QQQQKBNR w Kkq - 0 1", ""},
        {"three more queens for two missing pawns",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPP2/QQQQKBNR w Kkq - 0 1",
         "White has 3 pieces beyond the initial set but only 2 missing pawns"},
        {"four more knights for four missing pawns",
         "nnnnkbnn/pppp4/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", ""},
        {"four more knights for three missing pawns",
         "nnnnkbnn/ppppp3/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",
         "Black has 4 pieces beyond the initial set but only 3 missing pawns"},
        {"a rook, a bishop and a knight fewer do not pay for a second queen",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1Q1QK3 w kq - 0 1",
         "White has 1 piece beyond the initial set but no missing pawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string want = c.problem;
        std::string error;
        const std::optional<Position> from_fen = position_from_fen(c.fen, &error);
        EXPECT_EQ(from_fen.has_value(), want.empty());
        // The FEN reader puts the field in front of the same reason; the other two give it bare.
        if (!want.empty()) {
            EXPECT_EQ(error, "field 1 (placement): " + want);
        }

        const std::string text = text_of_fen(c.fen);
        std::istringstream in(text);
        PositionTextReader reader(in);
        PositionText scanned;
        ASSERT_EQ(reader.read(scanned), ReadStatus::Ok);
        // An accepted board is expected to leave the message empty, so a text from the step before
        // must not remain.
        error.clear();
        const std::optional<Position> from_text = position_from_text(scanned, &error);
        EXPECT_EQ(error, want);
        // Read for comparison only, the board is taken as it stands.
        EXPECT_TRUE(placement_from_text(scanned).has_value());

        StatePtr state = testing::read_state(text);
        ASSERT_NE(state, nullptr);
        error.clear();
        const std::optional<Position> from_state = position_from_state(state.get(), &error);
        EXPECT_EQ(error, want);
        if (want.empty()) {
            ASSERT_TRUE(from_fen && from_text && from_state);
            // Placement and side are all the text carries over from the FEN, so only these are
            // compared with it; text and State come from the same input and must agree in full.
            EXPECT_EQ(from_text->bb, from_fen->bb);
            EXPECT_EQ(from_text->side, from_fen->side);
            EXPECT_EQ(from_state, from_text);
        }
    }
}

// Debug builds check every position play makes: a position whose castling
// rights its rooks no longer allow stops them at the next move.
TEST(RulesPositionDeathTest, PlayChecksConsistencyInDebugBuilds) {
    Position pos = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // File first, then rank, both from 0.
    const Square a1 = make_square(0, 0), a2 = make_square(0, 1), h1 = make_square(7, 0);
    EXPECT_TRUE(is_consistent(play(pos, ChessMove(a1, a2))));
    // Colour set, piece set and board array are changed together, so that the castling right is
    // the one thing left that does not fit.
    pos.bb[WHITE] &= ~square_bb(h1);  // the h1 rook taken off, White's O-O right kept
    pos.bb[ROOK] &= ~square_bb(h1);
    pos.board[h1] = EMPTY;
    ASSERT_FALSE(is_consistent(pos));
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    // The a1 rook moves, not the missing one, so the stale h1 right is carried into the new
    // position. EXPECT_DEATH runs the call in a child process and looks for the name in the failed
    // assertion's output.
    EXPECT_DEATH((void)play(pos, ChessMove(a1, a2)), "is_consistent");
#endif
}

}  // namespace
}  // namespace mh
