// The adapters between the design's records and the rules.
#include <gtest/gtest.h>

#include <sstream>

#include "notation.h"
#include "position_text.h"
#include "records.h"
#include "rules_helpers.h"
#include "state_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

TEST(Notation, MoveRecordOfRulesMoves) {
    struct Case {
        const char* fen;
        const char* uci;
        Move want;
    };
    const Case cases[] = {
        {kInitialFen, "g1f3", {KNIGHT, {6, 0}, {5, 2}, 0, 0, {0, 0}, WHITE}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
         "e8g8",
         {KING, {4, 7}, {6, 7}, 1, 0, {7, 7}, BLACK}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         "e1c1",
         {KING, {4, 0}, {2, 0}, 1, 0, {0, 0}, WHITE}},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         "b7b8n",
         {PAWN, {1, 6}, {1, 7}, 0, KNIGHT, {0, 0}, WHITE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.uci);
        const Position pos = fen(c.fen);
        MovePtr record(move_record(pos, *move_from_uci(pos, c.uci)));
        std::ostringstream got, want;
        move_print(record.get(), got);
        move_print(&c.want, want);
        EXPECT_EQ(got.str(), want.str());
    }
}

TEST(RulesPosition, FromStateAndFromTextAgreeWithFen) {
    BM_init();
    const std::string text =
        "To move "
        ">BLACK\nr---k--r\npppppppp\n--------\n--------\n----P---\n--------\nPPPP-PPP\nRNBQK--R\n";
    StatePtr state = testing::read_state(text);
    std::string error;
    const std::optional<Position> from_state = position_from_state(state.get(), &error);
    ASSERT_TRUE(from_state.has_value()) << error;
    // Castling rights come from the kings and rooks on their home squares; no en passant.
    EXPECT_EQ(fen_text(*from_state), "r3k2r/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQK2R b KQkq - 0 1");

    std::istringstream in(text);
    PositionTextReader reader(in);
    PositionText scanned;
    ASSERT_EQ(reader.read(scanned), ReadStatus::Ok);
    EXPECT_EQ(position_from_text(scanned, &error), from_state);
}

}  // namespace
}  // namespace mh
