#include "follower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_match.h"
#include "event_text.h"
#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

constexpr const char* kInitialPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// The placement field of a position's FEN.
std::string placement(const Position& pos) {
    const std::string text = fen_text(pos);
    return text.substr(0, text.find(' '));
}

// A game as a live board reports it: the start, then for each move the
// board with the mover lifted and the board after it.
std::vector<std::string> live_feed(const Position& start, const std::vector<std::string>& sans) {
    std::vector<std::string> feed{placement(start)};
    Position pos = start;
    for (const std::string& san : sans) {
        const std::optional<ChessMove> move = move_from_san(pos, san);
        EXPECT_TRUE(move) << san;
        if (!move) break;
        Position lifted = pos;
        const std::uint8_t code = lifted.board[move->from()];
        put_piece(lifted, code_colour(code), code_piece(code), move->from());  // toggles it off
        lifted.board[move->from()] = EMPTY;
        feed.push_back(placement(lifted));
        pos = play(pos, *move);
        feed.push_back(placement(pos));
    }
    return feed;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;) all.push_back(word);
    return all;
}

std::vector<Event> push_all(Follower& follower, const std::vector<std::string>& feed) {
    std::vector<Event> events;
    for (const std::string& line : feed)
        for (const Event& event : follower.push(line)) events.push_back(event);
    for (const Event& event : follower.finish()) events.push_back(event);
    return events;
}

std::vector<Event::Kind> kinds(const std::vector<Event>& events, bool with_state = false) {
    std::vector<Event::Kind> all;
    for (const Event& event : events)
        if (with_state || event.kind != Event::Kind::State) all.push_back(event.kind);
    return all;
}

FollowerOptions live() {
    FollowerOptions options;
    options.source = Source::Live;
    return options;
}

// A program that keeps engines in step applies the events in order and
// nothing else: after each game's end its line is the game's moves, through
// takebacks, corrections and new games alike.
TEST(Follower, EventsAppliedInOrderHoldEveryGame) {
    std::vector<std::string> feed = live_feed(initial_position(), words("e4 e5 Nf3 Nc6 Bb5 a6"));
    // Bb5 taken back, Bc4 instead (a takeback to ply 4, then a move).
    const Position italian =
        fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    feed.push_back(placement(italian));
    for (const std::string& board : live_feed(italian, words("Bc4 Bc5"))) feed.push_back(board);
    // A second game.
    for (const std::string& board : live_feed(initial_position(), words("d4 d5 c4")))
        feed.push_back(board);

    Follower follower(live());
    const std::vector<Event> events = push_all(follower, feed);
    PositionLines positions;
    std::vector<std::string> closed;
    std::string last;
    for (const Event& event : events) {
        std::string line;
        if (positions.apply(event, line)) last = line;
        if (event.kind == Event::Kind::GameEnd) {
            closed.push_back(last);
            EXPECT_EQ("position startpos moves " + uci_line(event.get<GameEndData>().record) + "\n",
                      last);
        }
    }
    EXPECT_EQ(closed,
              (std::vector<std::string>{"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5\n",
                                        "position startpos moves d2d4 d7d5 c2c4\n"}));
    ASSERT_EQ(follower.games().size(), 2u);
    EXPECT_EQ(uci_line(follower.games()[0]), "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5");
    EXPECT_EQ(follower.games()[1].result, "*");
}

TEST(Follower, TextOfEveryFormAndItsErrors) {
    struct Case {
        const char* name;
        Source source;
        const char* text;
        const char* error;  // empty: taken
        long line;
    };
    const Case cases[] = {
        {"a FEN", Source::Snapshots, kInitialFen, "", 0},
        {"a placement", Source::Live, kInitialPlacement, "", 0},
        {"a placement padded with fields that do not fit it", Source::Live,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", "", 0},
        {"a position text", Source::Snapshots,
         "x >WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n--------\nPPPPPPPP\n"
         "RNBQKBNR\n",
         "", 0},
        {"an occupancy line", Source::Occupancy,
         "11111111/11111111/00000000/00000000/00000000/00000000/11111111/11111111", "", 0},
        {"not a board", Source::Live, "hello", "not a FEN, a position header", 1},
        {"occupancy without the source", Source::Live,
         "11111111/11111111/00000000/00000000/00000000/00000000/11111111/11111111",
         "a board of occupied squares alone", 1},
        // One square off may be a dead sensor; two are another position.
        {"a first board one square off the initial occupancy", Source::Occupancy,
         "11111111/11111111/00000000/00000000/00000000/00000000/11111111/11111110", "", 0},
        {"a first board of another occupancy", Source::Occupancy,
         "11111111/11111111/00000000/00000000/00000000/00000000/11111111/11111100",
         "the first board is not the occupancy of the initial position", 1},
        {"a first snapshot without a king", Source::Snapshots, "8/8/8/8/8/8/8/k7 w - - 0 1",
         "the first position cannot be played from", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowerOptions options;
        options.source = c.source;
        Follower follower(options);
        if (*c.error == '\0') {
            EXPECT_NO_THROW(follower.push(c.text));
            continue;
        }
        try {
            follower.push(c.text);
            ADD_FAILURE() << "taken";
        } catch (const FollowError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            EXPECT_EQ(error.line(), c.line);
        }
        // The follower takes boards after the error.
        if (c.source != Source::Occupancy) {
            EXPECT_NO_THROW(follower.push(kInitialPlacement));
        }
    }
}

// Boards a caller builds itself from what its board sees: a snapshot of
// the pieces alone (white to move, whoever is), and for every move a copy of
// the one before with each piece the move takes up lifted, the copy still
// saying playable (a castling's king and rook in the hands, a side not to
// move in check): followed as the library's own snapshots of the same
// boards are, never played from.
TEST(Follower, SnapshotsMadeByTheCallerAreCheckedAsItsOwnAre) {
    auto seen = [](const Position& board) {
        Position pieces = empty_position();
        for (Square sq = 0; sq < 64; ++sq)
            if (const std::uint8_t code = board.board[sq]; code != EMPTY)
                put_piece(pieces, code_colour(code), code_piece(code), sq);
        return snapshot_of_board(pieces);
    };
    std::vector<Snapshot> snapshots{seen(initial_position())};
    Position pos = initial_position();
    for (const char* san : {"e4",   "e5",   "Nf3",  "d6",   "d4",    "Bg4",  "dxe5",  "Bxf3",
                            "Qxf3", "dxe5", "Bc4",  "Nf6",  "Qb3",   "Qe7",  "Nc3",   "c6",
                            "Bg5",  "b5",   "Nxb5", "cxb5", "Bxb5+", "Nbd7", "O-O-O", "Rd8"}) {
        const Position after = play(pos, *move_from_san(pos, san));
        Snapshot lifted = snapshots.back();
        for (BMAP taken_up = board_difference(pos, after) & pos.occupied(); taken_up;) {
            const Square sq = pop_lowest(taken_up);
            const std::uint8_t code = lifted.pos.board[sq];
            put_piece(lifted.pos, code_colour(code), code_piece(code), sq);  // toggles it off
            lifted.pos.board[sq] = EMPTY;
        }
        snapshots.push_back(lifted);
        pos = after;
        snapshots.push_back(seen(pos));
    }
    // The same boards as the library makes snapshots of them.
    auto listing_of = [](const std::vector<Snapshot>& boards) {
        Follower follower(live());
        std::string listing;
        for (const Snapshot& board : boards)
            for (const Event& event : follower.push(board)) append_listing(listing, event);
        for (const Event& event : follower.finish()) append_listing(listing, event);
        return listing;
    };
    std::vector<Snapshot> made;
    for (const Snapshot& snapshot : snapshots) made.push_back(snapshot_of_board(snapshot.pos));
    const std::string listing = listing_of(snapshots);
    EXPECT_EQ(listing, listing_of(made));
    EXPECT_NE(listing.find("Bxb5+"), std::string::npos) << listing;
}

// Time passes only when the caller says so: a board that fits nothing is
// reported once it has stood its seconds and play leads on from it, and the
// game goes on from it; time alone changes nothing.
TEST(Follower, TickSettlesAHeldBoard) {
    FollowerOptions options = live();
    options.settle_seconds = 2;
    Follower follower(options);
    follower.push(kInitialPlacement);
    EXPECT_EQ(follower.wait_limit(), std::numeric_limits<double>::infinity());
    // The white knight set on g3 from g1: no legal move.
    follower.push("rnbqkbnr/pppppppp/8/8/8/6N1/PPPPPPPP/RNBQKB1R");
    EXPECT_EQ(follower.state(), BoardState::OutOfStep);
    ASSERT_EQ(follower.squares().size(), 2u);
    EXPECT_EQ(follower.squares()[0], (SquareFix{square_from_text("g1"), '-', 'N'}));
    EXPECT_EQ(follower.squares()[1], (SquareFix{square_from_text("g3"), 'N', '-'}));
    for (const double seconds : {1.5, 0.5, 10.0}) {
        SCOPED_TRACE(seconds);
        for (const Event& event : follower.tick(seconds)) {
            EXPECT_FALSE(event.is_move()) << event_name(event.kind);
            EXPECT_NE(event.kind, Event::Kind::Unexplained);
        }
    }
    EXPECT_EQ(follower.state(), BoardState::OutOfStep);
    // Black plays on from it: the board is reported as first seen, and the
    // move is the first of the game started from it.
    std::vector<Event> settled;
    for (const Event& event : follower.push("rnbqkbnr/pppp1ppp/8/4p3/8/6N1/PPPPPPPP/RNBQKB1R"))
        if (event.kind != Event::Kind::State) settled.push_back(event);
    ASSERT_EQ(kinds(settled), (std::vector<Event::Kind>{Event::Kind::Unexplained,
                                                        Event::Kind::NewGame, Event::Kind::Move}));
    EXPECT_EQ(settled[0].observation, 1);
    const std::vector<SquareFix>& squares = settled[0].get<UnexplainedData>().squares;
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_EQ(squares[1], (SquareFix{square_from_text("g3"), 'N', '-'}));
    EXPECT_EQ(settled[2].game, 2);
    EXPECT_EQ(uci_text(settled[2].get<MoveData>().move), "e7e5");
    EXPECT_EQ(follower.unexplained(), 1);
    EXPECT_EQ(follower.state(), BoardState::InStep);
    for (const Event& event : follower.finish()) EXPECT_NE(event.kind, Event::Kind::Unexplained);
    EXPECT_EQ(follower.unexplained(), 1);
}

// A slider set down where it could still go on waits to be final: until
// its hold has passed, or a board that does not carry it on. Set down on
// its way and lifted on, it is one move.
TEST(Follower, AMoveThatCouldGoOnIsFinalLater) {
    FollowerOptions options = live();
    options.final_seconds = 0.5;
    const Position start = fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    options.start = start;
    auto moves = [](std::span<const Event> events) {
        std::string text;
        for (const Event& event : events) {
            if (!event.is_move()) continue;
            const MoveData& played = event.get<MoveData>();
            text += std::string(event_name(event.kind)) + " " + uci_text(played.move) +
                    (played.final ? " final" : "") + "; ";
        }
        return text;
    };
    Follower follower(options);
    const std::string lifted = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R";
    EXPECT_EQ(moves(follower.push(placement(start))), "");
    EXPECT_EQ(moves(follower.push(lifted)), "");
    EXPECT_EQ(moves(follower.push("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/3B1N2/PPPP1PPP/RNBQK2R")), "");
    // Lifted again from d3: carried on.
    EXPECT_EQ(moves(follower.push(lifted)), "");
    // Shown, not final, within its hold; final once the board has rested
    // on it that long.
    std::string shown =
        moves(follower.push("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R"));
    EXPECT_GT(follower.wait_limit(), 0);
    EXPECT_LE(follower.wait_limit(), 0.5);
    shown += moves(follower.tick(0.25));
    EXPECT_EQ(shown.find("final"), std::string::npos) << shown;
    shown += moves(follower.tick(0.25));
    EXPECT_EQ(shown, "move f1c4; final f1c4 final; ");

    // A knight's move is final at once.
    Follower knight(options);
    knight.push(placement(start));
    knight.push("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/8/PPPP1PPP/RNBQKB1R");
    EXPECT_EQ(moves(knight.push("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/8/PPPP1PPP/RNBQKBNR")),
              "move f3g1 final; ");
}

// Games: a segment with moves is a game; one without is only when no game
// has a move. Kept unless asked not to, always handed out with their end.
// A live board that never showed a board to start from: after finish the
// board still stands against the initial position.
TEST(Follower, SquaresAfterFinishWithNoGame) {
    FollowerOptions options;
    options.source = Source::Live;
    Follower follower(options);
    follower.push("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR");  // no white king
    follower.finish();
    EXPECT_FALSE(follower.started());
    ASSERT_EQ(follower.squares().size(), 1u);
    EXPECT_EQ(follower.squares()[0].square, square_from_text("e1"));
}

TEST(Follower, GamesAsTheyClose) {
    FollowerOptions options = live();
    options.keep_games = false;
    Follower follower(options);
    follower.push(kInitialPlacement);
    EXPECT_EQ(follower.games().size(), 0u);  // the open game has no move yet
    const std::vector<Event> events = push_all(follower, {});
    ASSERT_EQ(kinds(events),
              (std::vector<Event::Kind>{Event::Kind::GameEnd, Event::Kind::Summary}));
    EXPECT_EQ(events[0].get<GameEndData>().record.moves.size(), 0u);
    EXPECT_EQ(events[0].get<GameEndData>().record.result, "*");
    EXPECT_TRUE(follower.games().empty());  // not kept
    EXPECT_TRUE(follower.finished());
    EXPECT_THROW(follower.push(kInitialPlacement), FollowError);

    Follower kept(live());
    push_all(kept, live_feed(initial_position(), words("f3 e5 g4 Qh4#")));
    ASSERT_EQ(kept.games().size(), 1u);
    EXPECT_EQ(kept.games()[0].result, "0-1");
    EXPECT_EQ(game_pgn(kept.games()[0]).find("1. f3 e5 2. g4 Qh4# 0-1") != std::string::npos, true);
}

// JSON strings escape what JSON must; events without a move leave the move
// fields out.
TEST(Follower, JsonOfAnEvent) {
    Event event(Event::Kind::Unexplained);
    event.game = 2;
    UnexplainedData& unexplained = event.get<UnexplainedData>();
    unexplained.diagnosis = "a \"quote\", a \\ and a tab\t";
    unexplained.after = initial_position();
    unexplained.squares = {{square_from_text("e4"), 'P', '-'}};
    std::string out;
    append_json(out, event);
    EXPECT_EQ(out,
              "{\"event\":\"unexplained\",\"game\":2,\"diagnosis\":\"a \\\"quote\\\", a \\\\ and a "
              "tab\\u0009\",\"squares\":[{\"square\":\"e4\",\"seen\":\"P\",\"expected\":\"-\"}],"
              "\"new_game\":false,\"set_aside\":false,\"stopped\":false,\"fen\":\"" +
                  std::string(kInitialFen) + "\"}\n");
}

// A clock beside the board: each move's event carries the mover's time as
// last read, and the game keeps the mover's time as it stood when the next
// move came (the clock pressed, its increment added), which the PGN writes
// as %clk; a move with no reading of its side gets none, and a takeback
// drops the readings of the moves it removes.
TEST(Follower, ClockReadingsAfterEachMove) {
    FollowerOptions options;
    options.source = Source::Live;
    Follower follower(options);
    std::vector<Event> moves;
    const std::vector<std::string> feed =
        live_feed(initial_position(), {"e4", "e5", "Nf3", "Nc6", "Bb5"});
    // Boards of the feed (start, then each move's lift and set-down) with
    // the clocks (white, black) read beside them.
    const std::vector<std::pair<std::size_t, ClockReading>> boards{
        {0, {180, 180}},  {1, {179.5, 180}}, {2, {179, 180}},  {2, {182, 180}},  // e4, pressed
        {3, {182, 177}},  {4, {182, 176}},   {4, {182, 179}},                    // e5, pressed
        {5, {181, 179}},  {6, {180, 179}},                                       // Nf3
        {7, {-1, 179}},   {8, {-1, 178}},    // Nc6: a reading of Black's side only
        {9, {180, 178}},  {10, {179, 178}},  // Bb5, left standing its final hold
        {10, {179, 178}}, {10, {179, 178}},  {10, {179, 178}}, {8, {179, 178}},  // Bb5 taken back
    };
    for (const auto& [index, reading] : boards) {
        Snapshot board = snapshot_of_board(*position_from_fen(feed[index] + " w - - 0 1"));
        board.clock = reading;
        for (const Event& event : follower.push(board))
            if (event.kind == Event::Kind::Move) moves.push_back(event);
    }
    ASSERT_EQ(moves.size(), 5u);
    const std::vector<double> at_event{179, 176, 180, 178, 179};
    for (std::size_t i = 0; i < moves.size(); ++i)
        EXPECT_EQ(moves[i].get<MoveData>().clock, at_event[i]) << i;
    std::string json;
    append_json(json, moves[0]);
    EXPECT_NE(json.find("\"clock\":179,"), std::string::npos) << json;

    const std::vector<GameRecord> games = follower.games();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].clocks, (std::vector<double>{182, 179, 180, 178}));
    EXPECT_EQ(move_comments(games[0]),
              (std::vector<std::string>{"[%clk 0:03:02]", "[%clk 0:02:59]", "[%clk 0:03:00]",
                                        "[%clk 0:02:58]"}));
    const std::string pgn = game_pgn(games[0]);
    EXPECT_NE(pgn.find("1. e4 {[%clk 0:03:02]} 1... e5 {[%clk 0:02:59]}"), std::string::npos)
        << pgn;
}

// Without a clock nothing changes: no clock in events, %emt from the times.
TEST(Follower, NoClockNoReadings) {
    FollowerOptions options;
    options.source = Source::Live;
    Follower follower(options);
    const std::vector<std::string> feed = live_feed(initial_position(), {"e4"});
    double time = 0;
    for (const std::string& line : feed) {
        Snapshot board = snapshot_of_board(*position_from_fen(line + " w - - 0 1"));
        board.time = time += 4;
        for (const Event& event : follower.push(board)) {
            if (event.is_move()) {
                EXPECT_LT(event.get<MoveData>().clock, 0);
            }
        }
    }
    const std::vector<GameRecord> games = follower.games();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_TRUE(games[0].clocks.empty());
    EXPECT_EQ(move_comments(games[0]), (std::vector<std::string>{"[%emt 0:00:08]"}));
}

}  // namespace
}  // namespace mh

namespace mh {
namespace {

// Every front end takes its option values through these checks.
TEST(FollowerOptions, ValuesAreCheckedInOnePlace) {
    EXPECT_EQ(promotion_from_letter("q"), std::optional<Tag>(QUEEN));
    EXPECT_EQ(promotion_from_letter("N"), std::optional<Tag>(KNIGHT));
    for (const char* bad : {"", "k", "p", "qq", "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(promotion_from_letter(bad));
    }
    EXPECT_TRUE(wait_seconds_ok(0));
    EXPECT_TRUE(wait_seconds_ok(MAX_WAIT_SECONDS));
    for (const double bad : {-0.5, MAX_WAIT_SECONDS + 1, std::nan("")})
        EXPECT_FALSE(wait_seconds_ok(bad));
    EXPECT_TRUE(fps_ok(MIN_FPS));
    EXPECT_TRUE(fps_ok(MAX_FPS));
    for (const double bad : {0.0, 0.05, MAX_FPS + 1, std::nan("")}) EXPECT_FALSE(fps_ok(bad));
}

}  // namespace
}  // namespace mh
