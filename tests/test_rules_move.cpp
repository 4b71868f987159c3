// The move between two position texts under the rules (move_handler --rules).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "notation.h"
#include "rules_helpers.h"
#include "rules_move.h"

namespace mh {
namespace {

using testing::position_text;

// Both texts go into one stream and through one reader, so the second read starts where the first
// stopped. A failed read is reported but does not end the test: rules_move is still called.
RulesMove between(const std::string& side, const std::string& before, const std::string& after,
                  const std::string& second_side = "BLACK") {
    std::istringstream in(position_text(side, before) + position_text(second_side, after));
    PositionTextReader reader(in);
    PositionText first;
    PositionText second;
    EXPECT_EQ(reader.read(first), ReadStatus::Ok);
    EXPECT_EQ(reader.read(second), ReadStatus::Ok);
    return rules_move(first, second);
}

constexpr const char* kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

TEST(RulesMove, FindsTheLegalMove) {
    struct Case {
        const char* name;
        const char* side;
        const char* before;
        const char* after;
        const char* uci;
        const char* san;
    };
    // The second row gives its side in lower case, so both spellings are covered. In the promotion
    // row the rook lands on b8 with c8 and d8 empty, so it checks the king on e8 and the SAN ends
    // in +.
    const Case cases[] = {
        {"pawn push", "WHITE", kInitial, "rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR", "e2e3",
         "e3"},
        {"double step, black", "black", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR",
         "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR", "c7c5", "c5"},
        {"capture", "WHITE", "4k3/8/8/3p4/4P3/8/8/4K3", "4k3/8/8/3P4/8/8/8/4K3", "e4d5", "exd5"},
        {"promotion with capture and check", "WHITE", "1r2k3/P7/8/8/8/8/8/4K3",
         "1R2k3/8/8/8/8/8/8/4K3", "a7b8r", "axb8=R+"},
        {"castling queenside, black", "BLACK", "r3k2r/8/8/8/8/8/8/R3K2R", "2kr3r/8/8/8/8/8/8/R3K2R",
         "e8c8", "O-O-O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RulesMove found = between(c.side, c.before, c.after);
        ASSERT_EQ(found.outcome, RulesMove::Outcome::Found) << found.reason;
        EXPECT_EQ(uci_text(found.move), c.uci);
        EXPECT_EQ(san_text(found.from, found.move), c.san);
        // None of these boards needs en passant to explain it, so no square is set, even in the
        // double step row, where White's pawn on e4 could just have passed over e3.
        EXPECT_EQ(found.from.ep, NO_SQUARE);
        ASSERT_NE(found.record, nullptr);
    }
}

// A position text carries a side and cells but no en passant square, so rules_move has to supply
// one. It may do so when an enemy pawn could just have stepped twice and no other legal move gives
// the second board.
TEST(RulesMove, EnPassantSquareOnlyWhenNothingElseGivesTheBoard) {
    // Black's d-pawn stands on d5 with d6 and d7 empty: it may have come from d7.
    const RulesMove taken = between("WHITE", "4k3/8/8/3pP3/8/8/8/4K3", "4k3/8/3P4/8/8/8/8/4K3");
    ASSERT_EQ(taken.outcome, RulesMove::Outcome::Found) << taken.reason;
    EXPECT_EQ(uci_text(taken.move), "e5d6");
    EXPECT_EQ(taken.move.kind(), ChessMove::EN_PASSANT);
    EXPECT_EQ(taken.from.ep, make_square(3, 5));  // d6
    // In the record, row is the file counted from 0: d gives 3, where the rank of d6 would give 5.
    EXPECT_EQ(move_get_poz_dst(taken.record.get()).row, 3);
    EXPECT_EQ(move_get_p_tag(taken.record.get()), PAWN);

    // The same for black, the white pawn on e4 passed over e3.
    const RulesMove black = between("BLACK", "4k3/8/8/8/3pP3/8/8/4K3", "4k3/8/8/8/8/4p3/8/4K3");
    ASSERT_EQ(black.outcome, RulesMove::Outcome::Found) << black.reason;
    EXPECT_EQ(uci_text(black.move), "d4e3");
    EXPECT_EQ(black.from.ep, make_square(4, 2));  // e3

    // A plain push keeps the position without an en passant square.
    const RulesMove push = between("WHITE", "4k3/8/8/3pP3/8/8/8/4K3", "4k3/8/4P3/3p4/8/8/8/4K3");
    ASSERT_EQ(push.outcome, RulesMove::Outcome::Found);
    EXPECT_EQ(push.from.ep, NO_SQUARE);

    // A pawn that cannot have just stepped twice (d7 held) opens no square.
    const RulesMove blocked =
        between("WHITE", "4k3/3b4/8/3pP3/8/8/8/4K3", "4k3/3b4/3P4/8/8/8/8/4K3");
    // Only a capture on d6 would give this board, but with the bishop on d7 the black pawn cannot
    // have come from there on the last move.
    EXPECT_EQ(blocked.outcome, RulesMove::Outcome::NoMove);
}

TEST(RulesMove, RefusalsSayWhy) {
    struct Case {
        const char* name;
        const char* side;
        const char* before;
        const char* after;
        RulesMove::Outcome outcome;
        const char* reason;
    };
    // In the rook row a1b1 is legal and leaves just two squares different from the second text, a8
    // and b1, which the reason lists. The Unplayable rows fail on the first position alone, before
    // any move matters: in the check row the rook on e1 already attacks e8 with White to move.
    const Case cases[] = {
        {"rook jumping over a pawn", "WHITE", "4k3/8/8/8/8/8/P7/R3K3", "R3k3/8/8/8/8/8/P7/4K3",
         RulesMove::Outcome::NoMove,
         "closest a1b1 (a8: expected -, found R; b1: expected R, found -)"},
        {"nothing moved", "WHITE", kInitial, kInitial, RulesMove::Outcome::NoMove,
         "its pieces stand as in the first"},
        {"no white king", "WHITE", "4k3/8/8/8/8/8/8/R7", "4k3/8/8/8/8/8/8/1R6",
         RulesMove::Outcome::Unplayable, "White has no king"},
        {"the side not to move in check", "WHITE", "4k3/8/8/8/8/8/8/4R1K1", "4k3/8/8/8/8/8/8/4RK2",
         RulesMove::Outcome::Unplayable, "the side not to move (Black) is in check"},
        {"side word", "GREEN", kInitial, kInitial, RulesMove::Outcome::Unplayable,
         "side to move \"GREEN\" is neither WHITE nor BLACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RulesMove found = between(c.side, c.before, c.after);
        EXPECT_EQ(found.outcome, c.outcome);
        EXPECT_EQ(found.record, nullptr);
        // c.reason is only how the text must begin. Cutting found.reason to that length lets more
        // detail follow, while a reason that is too short still fails.
        EXPECT_EQ(found.reason.substr(0, std::string(c.reason).size()), c.reason);
    }
}

TEST(RulesMove, TheSecondPositionsSideIsNotCompared) {
    const std::string after = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R";
    for (const char* side : {"WHITE", "BLACK", "nobody"}) {
        SCOPED_TRACE(side);
        const RulesMove found = between("WHITE", kInitial, after, side);
        ASSERT_EQ(found.outcome, RulesMove::Outcome::Found) << found.reason;
        EXPECT_EQ(uci_text(found.move), "g1f3");
    }
}

}  // namespace
}  // namespace mh
