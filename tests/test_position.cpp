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

}  // namespace
}  // namespace mh
