// A board that reports every change, followed through the follower.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "board_match.h"
#include "event_text.h"
#include "follower.h"
#include "move_table.h"
#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;

constexpr const char* kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kCastling =
    "r3k2r/pppq1ppp/2n1bn2/2bpp3/2BPP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 8";

// Changes a board as hands do: "-e2" lifts what stands on e2, "+e4P" sets a
// white pawn down on e4 (over whatever stood there).
void edit(Position& pos, std::string_view change) {
    const Square sq = square_from_text(change.substr(1, 2));
    const std::uint8_t code = pos.board[static_cast<std::size_t>(sq)];
    if (code != EMPTY) {
        put_piece(pos, code_colour(code), code_piece(code), sq);  // toggles it off
        pos.board[static_cast<std::size_t>(sq)] = EMPTY;
    }
    if (change[0] == '+') {
        const char letter = change[3];
        put_piece(pos, letter >= 'a' ? BLACK : WHITE, letter_to_tag(letter), sq);
    }
}

Snapshot observed(const Position& pos, long line) {
    Snapshot snapshot;
    snapshot.pos = pos;
    snapshot.line = line;
    snapshot.from_fen = true;
    snapshot.problem = position_problem(pos);
    snapshot.playable = snapshot.problem.empty();
    return snapshot;
}

struct Followed {
    std::string listing;
    int unmatched = 0;
    long passed_over = 0;
};

// The observations carry no times: they are 0.2 s apart.
struct LiveOptions {
    double settle_seconds = DEFAULT_SETTLE_SECONDS;
};

// Follows a feed given as observations separated by ",", each one or more
// changes to the board before it; the input ends after the last. Boards of
// the placement alone name no side to move.
Followed follow(const char* start, std::string_view feed, LiveOptions options = {},
                bool placement_only = false) {
    Position board = fen(start);
    auto seen = [&](long line) {
        Snapshot snapshot = observed(board, line);
        snapshot.side_given = !placement_only;
        return snapshot;
    };
    FollowerOptions settings;
    settings.source = Source::Live;
    settings.settle_seconds = options.settle_seconds;
    Follower follower(settings);
    Followed result;
    auto list = [&](std::span<const Event> events) {
        for (const Event& event : events) {
            append_listing(result.listing, event);
            if (event.kind == Event::Kind::Summary)
                result.passed_over = event.get<SummaryData>().passed_over;
        }
    };
    list(follower.push(seen(1)));
    std::istringstream observations{std::string(feed)};
    std::string observation;
    long line = 1;
    while (std::getline(observations, observation, ',')) {
        std::istringstream changes(observation);
        std::string change;
        while (changes >> change) edit(board, change);
        list(follower.push(seen(++line)));
    }
    list(follower.finish());
    result.unmatched = follower.unexplained();
    return result;
}

TEST(Live, FollowsEveryChangeByTheRulesInOrder) {
    struct Case {
        const char* name;
        const char* start;
        const char* feed;
        const char* listing;
        int unmatched = 0;
        long passed_over = 0;
    };
    const Case cases[] = {
        {"a piece lifted and put back", kInitial, "-g1, +g1N", ""},
        {"a move: lifted, then set down", kInitial, "-e2, +e4P", "2 1. e4 e2e4\n"},
        // A slider set down on its way and lifted on is one move, and so is
        // castling whichever piece comes first.
        {"a slider dragged over its way", kCastling, "-c4, +b5B, -b5, +a6B", "4 8. Ba6 c4a6\n"},
        {"castling rook first", kCastling, "-h1, +f1R, -e1, +g1K", "4 8. O-O e1g1\n"},
        {"castling king first", kCastling, "-e1, +g1K, -h1, +f1R", "4 8. O-O e1g1\n"},
        {"queenside castling, rook first", kCastling, "-a1, +d1R, -e1, +c1K", "4 8. O-O-O e1c1\n"},
        {"capture, the captured piece taken first", kCastling, "-d5, -e4, +d5P",
         "3 8. exd5 e4d5\n"},
        {"capture, the mover lifted first", kCastling, "-e4, -d5, +d5P", "3 8. exd5 e4d5\n"},
        {"en passant, the captured pawn still there",
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "-e5, +f6P, -f5",
         "3 3. exf6 e5f6\n"},
        {"en passant, the captured pawn gone first",
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "-f5, -e5, +f6P",
         "3 3. exf6 e5f6\n"},
        {"promotion, the pawn lifted", "8/4P1k1/8/8/8/8/6K1/8 w - - 0 50", "-e7, +e8Q",
         "2 50. e8=Q e7e8q\n"},
        {"a whole move not seen", kInitial, "-e2 +e4P -e7 +e5p",
         "1 1. e4 e2e4 inferred\n1 1... e5 e7e5 inferred\n"},
        {"the initial position set up again", kInitial, "-e2, +e4P, -e7, +e5p, -e4 +e2P, -e5 +e7p",
         "2 1. e4 e2e4\n4 1... e5 e7e5\n6 1. - - new game 2\n", 0, 1},
        {"a takeback, piece by piece", kInitial, "-e2, +e4P, -g8, +f6n, -f6, +g8n",
         "2 1. e4 e2e4\n4 1... Nf6 g8f6\n6 1... - - takeback to ply 1\n"},
        {"a piece set down wrong, then right", kInitial, "-g1, +g3N, -g3, +f3N", "4 1. Nf3 g1f3\n",
         0, 1},
        {"a fault that stays: the first board that fits nothing is diagnosed, the game goes on "
         "from the last",
         kInitial, "-g1, +g3N, -e7, +e5p",
         "2 1. - - no legal move leads here; closest g1f3 (f3: expected N, found -; g3: expected "
         "-, found N), g1h3 (g3: expected -, found N; h3: expected N, found -); new segment 2\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Followed followed = follow(c.start, c.feed);
        EXPECT_EQ(followed.listing, c.listing);
        EXPECT_EQ(followed.unmatched, c.unmatched);
        EXPECT_EQ(followed.passed_over, c.passed_over);
    }
}

TEST(Live, AnUnexplainedBoardSettlesOnceItOutlastsNoise) {
    LiveOptions options;
    options.settle_seconds = 0.6;  // 3 observations
    // A black rook missing (no move of White's lifts it) while White moves:
    // still missing when the input ends, it was missing for good: reported as
    // the step it was first seen at, and e4 played from the board without it.
    const Followed brief = follow(kInitial, "-a8, , , -e2 +e4P", options);
    EXPECT_EQ(brief.listing,
              "1 1. - - no legal move leads here; closest is the board unchanged (a8: expected "
              "r, found -); new segment 2\n"
              "4 1. e4 e2e4\n");
    EXPECT_EQ(brief.unmatched, 1);
    // Missing for longer than a sensor's fault lasts: reported as the step
    // it was first seen at, and the game goes on from it.
    const Followed stood = follow(kInitial, "-a8, , , , , , , , , , , , -e2 +e4P", options);
    EXPECT_EQ(stood.listing,
              "1 1. - - no legal move leads here; closest is the board unchanged (a8: expected "
              "r, found -); new segment 2\n"
              "13 1. e4 e2e4\n");
    EXPECT_EQ(stood.unmatched, 1);
    // Twice only, then explained again: no trace but the count.
    const Followed passed = follow(kInitial, "-a8, , +a8r, -e2 +e4P", options);
    EXPECT_EQ(passed.listing, "4 1. e4 e2e4\n");
    EXPECT_EQ(passed.passed_over, 2);
}

// A piece left on a wrong square while play goes on: every later board
// differs, yet the stretch settles, once play leads on from a board of it;
// one diagnosis, and the moves after it.
TEST(Live, AnUnexplainedStretchSettlesWhateverItsBoards) {
    LiveOptions options;
    options.settle_seconds = 0.6;  // 3 observations
    const char* const diagnosis =
        "2 1. - - no legal move leads here; closest g1f3 (f3: expected N, found -; g3: expected "
        "-, found N), g1h3 (g3: expected -, found N; h3: expected N, found -); new segment 2\n";
    // Boards that say White is to move: Black's reply is part of the board
    // the game goes on from.
    const Followed left = follow(kInitial, "-g1, +g3N, -e7, +e5p, -b1, +c3N, -b8, +c6n", options);
    EXPECT_EQ(left.listing, std::string(diagnosis) + "6 1. Nc3 b1c3\n8 1... Nc6 b8c6\n");
    EXPECT_EQ(left.unmatched, 1);
    EXPECT_EQ(left.passed_over, 0);
    // Boards of the placement alone: the knight's square is the fault, and
    // Black's reply the first move from it, whatever was lifted meanwhile.
    const Followed half =
        follow(kInitial, "-g1, +g3N, -e7 +e5p, -b1, +c3N, -b8, +c6n, -a2, +a3P", options, true);
    EXPECT_EQ(half.listing, std::string(diagnosis) +
                                "3 1... e5 e7e5\n5 2. Nc3 b1c3\n7 2... Nc6 b8c6\n9 3. a3 a2a3\n");
    EXPECT_EQ(half.unmatched, 1);
}

// One observation that both reports a held board and completes a move: each
// line gives the move number of its own step, not of the game after both.
TEST(Live, EachStepOfOneObservationKeepsItsOwnMoveNumber) {
    LiveOptions options;
    options.settle_seconds = 0.6;  // 3 observations
    const Followed followed = follow(kInitial, "-g1, +g3N, -a7, +a7p, -e2 +e4P", options);
    EXPECT_EQ(followed.listing,
              "2 1. - - no legal move leads here; closest g1f3 (f3: expected N, found -; g3: "
              "expected -, found N), g1h3 (g3: expected -, found N; h3: expected N, found -); "
              "new segment 2\n"
              "5 1. e4 e2e4\n");
    EXPECT_EQ(followed.unmatched, 1);
}

TEST(Live, SettleReportsAHeldBoardOnlyOnce) {
    FollowerOptions settings;
    settings.source = Source::Live;
    settings.state_events = false;
    Follower follower(settings);
    Position board = initial_position();
    // Reported once, whether time or the end of the input reports it.
    std::vector<Event> settled;
    auto take = [&settled](std::span<const Event> events) {
        for (const Event& event : events)
            if (event.kind == Event::Kind::Unexplained) settled.push_back(event);
    };
    take(follower.push(observed(board, 1)));
    edit(board, "+e5N");
    take(follower.push(observed(board, 2)));
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(follower.state(), BoardState::OutOfStep);
    take(follower.tick(10));
    take(follower.tick(10));
    take(follower.finish());
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].observation, 1);
    EXPECT_EQ(settled[0].line, 2);
    EXPECT_EQ(follower.unexplained(), 1);
}

TEST(Live, AFirstPlacementWithoutItsSideTakesTheSideWhoseMoveExplainsTheNext) {
    struct Case {
        const char* name;
        const char* placement;
        const char* feed;
        const char* listing;
    };
    const Case cases[] = {
        {"White moves", "4k3/4p3/8/8/8/8/4P3/4K3", "-e2, +e4P", "2 1. e4 e2e4\n"},
        {"Black moves", "4k3/4p3/8/8/8/8/4P3/4K3", "-e7, +e5p", "2 1... e5 e7e5\n"},
        {"Black moves, seen whole", "4k3/4p3/8/8/8/8/4P3/4K3", "-e7 +e5p", "1 1... e5 e7e5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string start = std::string(c.placement) + " w - - 0 1";
        const Followed followed = follow(start.c_str(), c.feed, {}, true);
        EXPECT_EQ(followed.listing, c.listing);
        EXPECT_EQ(followed.unmatched, 0);
    }
}

// Text pushed line by line, as a board driver does: a line that cannot be
// read is refused with its line number, and the lines after it are read.
TEST(Live, TextAfterALineThatCannotBeReadIsReadOn) {
    FollowerOptions settings;
    settings.source = Source::Live;
    Follower follower(settings);
    std::string listing;
    auto push = [&](std::string_view text) {
        for (const Event& event : follower.push(text)) append_listing(listing, event);
    };
    push("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    try {
        push("not a board");
        FAIL() << "no FollowError";
    } catch (const FollowError& error) {
        EXPECT_EQ(error.line(), 2);
        EXPECT_STREQ(error.what(), "not a FEN, a position header (a line with \">\") or a comment");
    }
    // Of a text with a bad line, the boards before it are taken, not those after.
    EXPECT_THROW(push("rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR\nbad\n"
                      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"),
                 FollowError);
    EXPECT_EQ(follower.state(), BoardState::MoveUnderWay);
    push("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR");
    EXPECT_EQ(listing, "2 1. e4 e2e4\n");
    EXPECT_EQ(follower.observations(), 2);
}

// The effect worked out from the move is the board after playing it, for
// every move of every position a three-ply walk from the perft positions
// reaches.
TEST(MoveTable, EffectsAreWhatPlayingTheMoveChanges) {
    for (const testing::PerftCase& c : testing::kPerftCases) {
        SCOPED_TRACE(c.fen);
        testing::walk(fen(c.fen), 3, [](const Position& pos, ChessMove move) {
            const Position after = play(pos, move);
            const MoveEffect effect = move_effect(pos, move);
            const BMAP changed = board_difference(pos, after);
            EXPECT_EQ(effect.changed, changed) << uci_text(move);
            for (std::size_t i = 0; i < after.bb.size(); ++i)
                EXPECT_EQ(effect.left[i], after.bb[i] & changed) << uci_text(move) << " " << i;
        });
    }
}

TEST(MoveTable, FitsResultsAndHalfMadeMoves) {
    struct Case {
        const char* name;
        const char* changes;
        const char* result;  // UCI, or "" for none
        bool in_progress;
    };
    const Case cases[] = {
        {"a move's result", "-e4 +d5P", "e4d5", false},
        {"the mover lifted", "-e4", "", true},
        {"the captured piece lifted", "-d5", "", true},
        {"castling: king on its square, rook not yet", "-e1 +g1K", "", true},
        {"a piece where no move leaves it", "-e4 +d6P", "", false},
        {"a square no move changes", "-f2", "", false},
        {"the opponent's piece lifted", "-a7", "", false},
    };
    const Position start = fen(kCastling);
    MoveTable table;
    table.build(start);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position seen = start;
        std::istringstream changes(c.changes);
        std::string change;
        while (changes >> change) edit(seen, change);
        const MoveTable::Fit fit = table.fit(seen, board_difference(start, seen));
        EXPECT_EQ(fit.result ? uci_text(fit.result->move) : "", c.result);
        EXPECT_EQ(fit.in_progress, c.in_progress);
    }
}

// finish() closes every game; the position asked for afterwards is where
// the last one ended, in every source that reads whole boards.
TEST(Follower, PositionAfterFinishIsWhereTheLastGameEnded) {
    for (const Source source : {Source::Snapshots, Source::Live}) {
        SCOPED_TRACE(std::string(source_name(source)));
        FollowerOptions settings;
        settings.source = source;
        Follower follower(settings);
        Position board = fen(kInitial);
        (void)follower.push(observed(board, 1));
        edit(board, "-e2");
        edit(board, "+e4P");
        board.side = BLACK;
        (void)follower.push(observed(board, 2));
        const Position open = follower.position();
        (void)follower.finish();
        EXPECT_EQ(follower.position(), open);
        EXPECT_EQ(fen_text(follower.position()).substr(0, 47),
                  "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b");
    }
}

}  // namespace
}  // namespace mh
