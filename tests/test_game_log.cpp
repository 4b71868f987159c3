#include "game_log.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

// A log with `moves` (UCI, space-separated) played from the initial position.
GameLog played(std::string_view moves) {
    GameLog log;
    log.start(initial_position(), {});
    std::size_t at = 0;
    while (at < moves.size()) {
        const std::size_t end = std::min(moves.find(' ', at), moves.size());
        const auto move = move_from_uci(log.current(), moves.substr(at, end - at));
        EXPECT_TRUE(move.has_value()) << moves.substr(at, end - at);
        log.play(*move, {}, false);
        at = end + 1;
    }
    log.events().clear();
    return log;
}

std::string line_of(const GameLog& log) {
    std::string text;
    for (const ChessMove move : log.segment().moves) {
        if (!text.empty()) text += ' ';
        text += uci_text(move);
    }
    return text;
}

TEST(GameLog, ACorrectionKeepsTheMovesAfterItThatCanStillBePlayed) {
    struct Case {
        const char* name;
        const char* moves;
        int ply;
        const char* correction;
        const char* line;                // the record after it
        std::vector<Event::Kind> kinds;  // the events it gives
    };
    const Case cases[] = {
        {"every later move still legal",
         "e2e4 e7e5 g1f3",
         1,
         "d2d4",
         "d2d4 e7e5 g1f3",
         {Event::Kind::Correction}},
        // The bishop on f1 cannot leave once the e-pawn stays home.
        {"a later move no longer legal",
         "e2e4 e7e5 f1c4 b8c6",
         1,
         "d2d4",
         "d2d4 e7e5",
         {Event::Kind::Takeback, Event::Kind::Correction}},
        {"the last move", "e2e4 e7e5", 2, "e7e6", "e2e4 e7e6", {Event::Kind::Correction}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameLog log = played(c.moves);
        const Position before = log.position_at(c.ply - 1);
        const auto move = move_from_uci(before, c.correction);
        ASSERT_TRUE(move.has_value());
        log.correct(c.ply, *move, {}, false);
        EXPECT_EQ(line_of(log), c.line);
        std::vector<Event::Kind> kinds;
        for (const Event& event : log.events())
            if (event.kind != Event::Kind::State) kinds.push_back(event.kind);
        EXPECT_EQ(kinds, c.kinds);
        if (kinds.size() == 2) {
            EXPECT_EQ(log.events()[0].get<TakebackData>().ply, 2);
        }
    }
}

// Every event a command adds carries where its board was seen and the
// game's position after it.
TEST(GameLog, EventsCarryWhereTheirBoardWasSeen) {
    GameLog log = played("e2e4 e7e5");
    const Seen at{7, 12, 3.5};
    auto check = [&](const Event& event, Event::Kind kind) {
        SCOPED_TRACE(event_name(kind));
        EXPECT_EQ(event.kind, kind);
        EXPECT_EQ(event.observation, 7);
        EXPECT_EQ(event.line, 12);
        EXPECT_EQ(event.time, 3.5);
        ASSERT_NE(event.after(), nullptr);
        EXPECT_EQ(*event.after(), log.current());
    };
    check(log.unchanged(at), Event::Kind::Unchanged);
    check(log.bias(square_from_text("e4"), '-', 'P', at), Event::Kind::Bias);
    check(log.take_back(1, at), Event::Kind::Takeback);
    check(log.play(*move_from_uci(log.current(), "c7c5"), at), Event::Kind::Move);
    check(log.correct(2, *move_from_uci(log.position_at(1), "e7e6"), at), Event::Kind::Correction);
    check(log.new_game(at), Event::Kind::NewGame);
}

// Debug builds stop at a command that names a ply the record does not have,
// or a resume with no game to go back to, instead of reading past the moves.
TEST(GameLogDeathTest, PliesOutsideTheRecordStopDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    GameLog log = played("e2e4 e7e5");
    const ChessMove d4 = *move_from_uci(initial_position(), "d2d4");
    EXPECT_DEATH(log.take_back(3, {}), "ply <= ");
    EXPECT_DEATH(log.take_back(-1, {}), "ply >= 0");
    EXPECT_DEATH(log.correct(3, d4, {}), "ply <= ");
    EXPECT_DEATH(log.correct(0, d4, {}), "ply >= 1");
    EXPECT_DEATH((void)log.position_at(3), "ply <= ");
    EXPECT_DEATH(log.resume({}), "fallback_ >= 0");
    // The standard library's own checks are on too (_GLIBCXX_ASSERTIONS).
    const std::vector<ChessMove>& moves = log.segment().moves;
    volatile std::size_t past = moves.size();
    EXPECT_DEATH((void)moves[past], "size()");
#endif
}

}  // namespace
}  // namespace mh
