#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "event_text.h"
#include "follower.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;

constexpr const char* kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kInitialOccupancy =
    "11111111/11111111/00000000/00000000/00000000/00000000/11111111/11111111";

// Names are separated by blanks; an empty text gives the empty set, and a name given twice counts
// once because the bits are or-ed.
BMAP squares(std::string_view names) {
    BMAP set = 0;
    std::istringstream words{std::string(names)};
    std::string name;
    while (words >> name) set |= square_bb(square_from_text(name));
    return set;
}

TEST(OccupancyLines, AreReadAsTheSquaresOccupied) {
    struct Case {
        const char* name;
        const char* line;
        bool flip;
        BMAP occupied;
    };
    const BMAP initial = initial_position().occupied();
    // Flipping turns the board by half, so cell i stands for the square that cell 63 - i names
    // otherwise: cell 0 becomes h1, and the 1 at cell 62 becomes b8. In the row with ranks run
    // together, 16 + 32 cells pass before the group whose last cell is h2.
    const Case cases[] = {
        {"ranks with slashes", kInitialOccupancy, false, initial},
        {"64 cells in a row", "1111111111111111000000000000000000000000000000001111111111111111",
         false, initial},
        {"a8 first, h1 last",
         "10000000/00000000/00000000/00000000/00000000/00000000/00000000/00000001", false,
         squares("a8 h1")},
        {"some ranks run together",
         "1000000000000000/00000000/00000000/00000000/00000000/00000001/00000000", false,
         squares("a8 h2")},
        {"from Black's side: h1 first",
         "10000000/00000000/00000000/00000000/00000000/00000000/00000000/00000010", true,
         squares("h1 b8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(std::string("# a comment\n") + c.line + "\n");
        SnapshotReader reader(in, c.flip);
        Snapshot snapshot;
        ASSERT_TRUE(reader.next(snapshot)) << reader.error().reason;
        EXPECT_TRUE(snapshot.occupancy_only);
        EXPECT_FALSE(snapshot.playable);
        EXPECT_EQ(snapshot.occupied, c.occupied);
        EXPECT_EQ(snapshot.line, 2);
        // A false return is both the end of input and an error; failed() tells them apart.
        EXPECT_FALSE(reader.next(snapshot));
        EXPECT_FALSE(reader.failed());
    }
}

TEST(OccupancyLines, OtherFormsGiveTheirOccupancyToo) {
    std::istringstream in(std::string(kInitial) + "\n");
    SnapshotReader reader(in);
    Snapshot snapshot;
    ASSERT_TRUE(reader.next(snapshot));
    EXPECT_FALSE(snapshot.occupancy_only);
    EXPECT_EQ(snapshot.occupied, initial_position().occupied());
}

TEST(OccupancyLines, RefuseWhatIsNot64CellsInRanksOf8) {
    struct Case {
        const char* name;
        const char* line;
        const char* reason;
    };
    const char* const count = "occupancy line: needs 64 cells of 0 or 1, 8 to a rank";
    const char* const slash = "occupancy line: a \"/\" only between two ranks of 8 cells";
    // Without slashes the total is what is wrong, so 63 and 65 cells give the count message. The
    // row with a rank of 7 has 63 cells as well, yet the slash after its seventh cell is the
    // reason given.
    const Case cases[] = {
        {"63 cells", "111111111111111100000000000000000000000000000000111111111111111", count},
        {"65 cells", "11111111111111110000000000000000000000000000000011111111111111111", count},
        {"a rank of 7", "11111111/1111111/00000000/00000000/00000000/00000000/11111111/11111111",
         slash},
        {"a slash first",
         "/11111111/11111111/00000000/00000000/00000000/00000000/11111111/11111111", slash},
        {"a slash last", "11111111/11111111/00000000/00000000/00000000/00000000/11111111/11111111/",
         slash},
        {"two slashes", "11111111//11111111/00000000/00000000/00000000/00000000/11111111/11111111",
         slash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good line comes first, so the error has to carry its own line number, 2, and the
        // earlier success must not hide it.
        std::istringstream in(std::string(kInitialOccupancy) + "\n" + c.line + "\n");
        SnapshotReader reader(in);
        Snapshot snapshot;
        ASSERT_TRUE(reader.next(snapshot));
        EXPECT_FALSE(reader.next(snapshot));
        EXPECT_EQ(reader.error().line, 2);
        EXPECT_EQ(reader.error().reason, c.reason);
    }
}

struct Followed {
    std::string listing;
    int unmatched = 0;
    long passed_over = 0;
};

// Follows a feed given as observations separated by ",", each one or more
// changes to the occupancy before it ("-e2" empties e2, "+e4" fills e4);
// the input ends after the last. The observations carry no times: they are
// 0.2 s apart.
struct OccupancyOptions {
    double settle_seconds = DEFAULT_SETTLE_SECONDS;
    Tag promote = FollowerOptions{}.promote;
};

Followed follow(const char* start, std::string_view feed, OccupancyOptions options = {}) {
    const Position first = fen(start);
    FollowerOptions settings;
    settings.source = Source::Occupancy;
    settings.start = first;
    settings.settle_seconds = options.settle_seconds;
    settings.promote = options.promote;
    Follower follower(settings);
    Followed result;
    auto list = [&](std::span<const Event> events) {
        for (const Event& event : events) {
            append_listing(result.listing, event);
            if (event.kind == Event::Kind::Summary)
                result.passed_over = event.get<SummaryData>().passed_over;
        }
    };
    Snapshot seen;
    seen.occupied = first.occupied();
    seen.occupancy_only = true;
    seen.playable = false;
    list(follower.push(seen));
    std::istringstream observations{std::string(feed)};
    std::string observation;
    while (std::getline(observations, observation, ',')) {
        std::istringstream changes(observation);
        std::string change;
        while (changes >> change) {
            const BMAP square = square_bb(square_from_text(change.substr(1, 2)));
            seen.occupied = change[0] == '-' ? seen.occupied & ~square : seen.occupied | square;
        }
        ++seen.line;
        if (follower.stopped()) break;
        list(follower.push(seen));
    }
    list(follower.finish());
    result.unmatched = follower.unexplained();
    return result;
}

// The rules a board without piece names needs beyond the live follower's.
TEST(Occupancy, FollowsWhatOccupancyAloneCanTell) {
    constexpr const char* kTwoVictims = "4k3/8/2p3p1/4N3/8/8/8/4K3 w - - 0 1";
    constexpr const char* kBishop = "4k3/8/p7/8/2B5/8/8/4K3 w - - 0 1";
    constexpr const char* kPromotion = "8/4P1k1/8/8/8/8/6K1/8 w - - 0 50";
    constexpr const char* kCastling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    constexpr const char* kQueen = "4k3/8/8/8/8/5b2/8/3QK3 w - - 0 1";
    struct Case {
        const char* name;
        const char* start;
        const char* feed;
        const char* listing;
        int unmatched = 0;
        Tag promote = FollowerOptions{}.promote;
    };
    const Case cases[] = {
        {"a quiet move", kInitial, "-g1, +f3", "2 1. Nf3 g1f3\n"},
        {"a capture: the victim's square seen empty picks the victim", kTwoVictims, "-e5, -c6, +c6",
         "3 1. Nxc6 e5c6\n"},
        {"a capture whose victim was never lifted is not made", kTwoVictims, "-e5, +e5", ""},
        {"two victims lifted, told apart by the next move", kTwoVictims,
         "-c6 -g6, +c6 +g6, -e5 -g6, +g6, -e8, +d8", "4 1. Nxg6 e5g6\n6 1... Kd8 e8d8\n"},
        // The pawn on g6 was lifted last, just before the knight: its capture
        // explains the board better.
        {"two victims lifted, the later one taken", kTwoVictims, "-c6 -g6, +c6 +g6, -e5 -g6, +g6",
         "4 1. Nxg6 e5g6\n"},
        // The board cannot see the piece: a queen, the others named.
        {"a promotion: a queen unless said otherwise", kPromotion, "-e7, +e8",
         "2 50. e8=Q e7e8q also fits e8=R e8=N+ e8=B\n"},
        {"a promotion to the piece said", kPromotion, "-e7, +e8", "2 50. e8=R e7e8r\n", 0, ROOK},
        // A queen set down on e2 and lifted on to take on f3 before the other
        // side moves: one move, Qxf3, never Qe2+ first.
        {"a move carried on to a capture: the end of input finds the board at rest", kQueen,
         "-d1, +e2, -e2, -f3, +f3", "5 1. Qxf3 d1f3\n"},
        {"a move carried on to a capture: the next move tells", kQueen,
         "-d1, +e2, -e2, -f3, +f3, -e8, +d7", "5 1. Qxf3 d1f3\n7 1... Kd7 e8d7\n"},
        {"castling rook first is castling", kCastling, "-h1, +f1, -e1, +g1", "4 1. O-O e1g1\n"},
        // The bishop could go on to a6: the move is put where it came to rest.
        {"a quiet move is not taken for a capture never lifted", kBishop, "-c4, +b5, -b5, +b5",
         "4 1. Bb5+ c4b5\n"},
        {"takeback of the last move", kInitial, "-e2, +e4, -e4, +e2",
         "2 1. e4 e2e4\n4 1. - - new game 2\n"},
        {"takeback of the last move, later in the game", kInitial,
         "-e2, +e4, -e7, +e5, -g1, +f3, -f3, +g1",
         "2 1. e4 e2e4\n4 1... e5 e7e5\n6 2. Nf3 g1f3\n8 2. - - takeback to ply 2\n"},
        {"an older takeback where its occupancy comes once", kInitial,
         "-e2, +e4, -e7, +e5, -g1, +f3, -e5 +e7 -f3 +g1",
         "2 1. e4 e2e4\n4 1... e5 e7e5\n6 2. Nf3 g1f3\n7 1... - - takeback to ply 1\n"},
        // Black's move and White's knight back to b1 in one observation: two
        // moves, not a takeback to an occupancy that came twice.
        {"an older occupancy that came twice is not taken for a takeback", kInitial,
         "-g1, +f3, -g8, +f6, -f3, +g1, -f6, +g8, -b1, +c3, -c3 +b1 -b8 +a6",
         "2 1. Nf3 g1f3\n4 1... Nf6 g8f6\n6 2. Ng1 f3g1\n8 2... Ng8 f6g8\n10 3. Nc3 b1c3\n"
         "11 3... Na6 b8a6 inferred\n11 4. Nb1 c3b1 inferred\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OccupancyOptions options;
        options.promote = c.promote;
        const Followed followed = follow(c.start, c.feed, options);
        EXPECT_EQ(followed.listing, c.listing);
        EXPECT_EQ(followed.unmatched, c.unmatched);
    }
}

// A board that fits nothing (a piece set down where no move of the side to
// move puts one) is reported once, when play has led on from it for the
// settle time or the input ends, and set aside (occupancy alone is no
// position to play from): the moves made meanwhile stand. One explained
// again before that leaves only its count.
TEST(Occupancy, ReportsAnUnexplainedStretchOnce) {
    OccupancyOptions options;
    options.settle_seconds = 0.6;  // 3 observations
    const Followed stayed = follow(kInitial, "-e2, +e4, +e3, -d7, +d6, -g1, +f3", options);
    EXPECT_EQ(stayed.listing,
              "2 1. e4 e2e4\n"
              "5 1... d6 d7d6\n"
              "7 2. Nf3 g1f3\n"
              "7 2... - - no legal move leads here; closest is the board unchanged (e3: expected "
              "empty, found occupied); set aside, not a position to play from: only which "
              "squares are occupied is known\n");
    EXPECT_EQ(stayed.unmatched, 1);
    const Followed passed = follow(kInitial, "-e2, +e4, +e3, -e3, -d7, +d6", options);
    EXPECT_EQ(passed.listing, "2 1. e4 e2e4\n6 1... d6 d7d6\n");
    EXPECT_EQ(passed.unmatched, 0);
    EXPECT_EQ(passed.passed_over, 1);
}

}  // namespace
}  // namespace mh
