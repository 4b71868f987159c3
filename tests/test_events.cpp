#include "events.h"

#include <gtest/gtest.h>

#include <string>

#include "event_text.h"
#include "notation.h"

namespace mh {
namespace {

// An event made of a kind holds that kind's data: each form for programs
// reads it, and the position after it and a settled board's notes are there
// for the kinds that have them.
TEST(Events, EachKindHoldsItsOwnData) {
    using Kind = Event::Kind;
    struct Case {
        Kind kind;
        std::size_t data;  // the alternative of Event::Data
        bool after;
        bool settled;
    };
    const Case cases[] = {
        {Kind::Move, 0, true, true},      {Kind::Correction, 0, true, true},
        {Kind::Final, 0, true, true},     {Kind::Takeback, 1, true, true},
        {Kind::Unchanged, 2, true, true}, {Kind::NewGame, 3, true, true},
        {Kind::Resume, 4, true, false},   {Kind::Unexplained, 5, true, false},
        {Kind::Bias, 6, true, false},     {Kind::State, 7, false, false},
        {Kind::GameEnd, 8, false, false}, {Kind::Summary, 9, false, false},
    };
    for (const Case& c : cases) {
        const std::string name(event_name(c.kind));
        SCOPED_TRACE(name);
        Event event(c.kind);
        EXPECT_EQ(event.data.index(), c.data);
        if (event.is_move()) {
            MoveData& played = event.get<MoveData>();
            played.before = initial_position();
            played.move = played.replaced = *move_from_uci(played.before, "e2e4");
            played.after = play(played.before, played.move);
        }
        EXPECT_EQ(event.after() != nullptr, c.after);
        EXPECT_EQ(event.settled() != nullptr, c.settled);
        std::string json;
        append_json(json, event);
        EXPECT_EQ(json.rfind("{\"event\":\"" + name + "\"", 0), 0u) << json;
        // A listing line without a move is numbered from the position after it.
        std::string listing;
        if (!event.is_move()) append_listing(listing, event);
    }
    EXPECT_EQ(Event().data.index(), 0u);  // a Move
}

}  // namespace
}  // namespace mh
