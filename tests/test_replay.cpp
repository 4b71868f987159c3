#include "replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fen.h"
#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

constexpr const char* kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Both sides may still castle either way.
constexpr const char* kCastling =
    "r3k2r/pppq1ppp/2n1bn2/2bpp3/2BPP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 8";

using testing::fen;

// The position after moves given in SAN, separated by blanks.
Position after(Position pos, std::string_view moves) {
    std::istringstream words{std::string(moves)};
    std::string word;
    while (words >> word) {
        std::string why;
        const std::optional<ChessMove> move = move_from_san(pos, word, &why);
        EXPECT_TRUE(move) << word << ": " << why;
        if (!move) break;
        pos = play(pos, *move);
    }
    return pos;
}

Snapshot seen(const Position& pos, long line = 0) {
    Snapshot snapshot;
    snapshot.pos = pos;
    snapshot.line = line;
    snapshot.from_fen = true;
    return snapshot;
}

// The same board, naming the given side to move.
Snapshot seen_naming(const Position& pos, Tag side) {
    Snapshot snapshot = seen(pos);
    snapshot.pos.side = side;
    return snapshot;
}

// Settled snapshots followed from a first position or snapshot: the record
// they command, and the events each one adds to it.
class Followed {
public:
    explicit Followed(const Position& first, bool strict = false) : replay_(log_, strict) {
        replay_.start(first);
        log_.events().clear();
    }
    explicit Followed(const Snapshot& first) : replay_(log_) {
        replay_.start(first);
        log_.events().clear();
    }
    // The events of the next snapshot, observation 1, 2, ...
    std::vector<Event> add(const Snapshot& snapshot) {
        log_.events().clear();
        replay_.add(snapshot, ++number_);
        return log_.events();
    }
    [[nodiscard]] GameLog& log() { return log_; }
    [[nodiscard]] const Position& current() const { return log_.current(); }

private:
    GameLog log_;
    Replay replay_;
    long number_ = 0;
};

// The one event a snapshot caused; a Summary, which no snapshot causes,
// when it caused none or more than one.
Event only(const std::vector<Event>& events) {
    if (events.size() == 1) return events[0];
    return Event(Event::Kind::Summary);
}

// What events came to, in short: "move e2e4 inferred", "takeback to 2",
// "new game 2", "resume, 2 dropped", "unexplained", ..., separated by "; ".
std::string what(const std::vector<Event>& events) {
    std::string text;
    for (const Event& event : events) {
        if (!text.empty()) text += "; ";
        text += event_name(event.kind);
        switch (event.kind) {
            case Event::Kind::Move:
            case Event::Kind::Correction:
                text += " " + uci_text(event.get<MoveData>().move);
                if (event.get<MoveData>().inferred) text += " inferred";
                break;
            case Event::Kind::Takeback:
                text += " to " + std::to_string(event.get<TakebackData>().ply);
                break;
            case Event::Kind::NewGame: text += " " + std::to_string(event.game); break;
            case Event::Kind::Resume:
                text += ", " + std::to_string(event.get<ResumeData>().dropped) + " dropped";
                break;
            case Event::Kind::Unexplained:
                if (event.get<UnexplainedData>().set_aside) text += " set aside";
                if (event.get<UnexplainedData>().stopped) text += " stopped";
                break;
            default: break;
        }
        if (event.settled() && event.settled()->resumed) text += " resumed";
    }
    return text;
}

std::string ucis(const std::vector<ChessMove>& moves) {
    std::string text;
    for (const ChessMove move : moves) {
        if (!text.empty()) text += ' ';
        text += uci_text(move);
    }
    return text;
}

TEST(Replay, FindsTheOneLegalMoveOfEveryKind) {
    struct Case {
        const char* name;
        const char* start;
        const char* san;
        const char* uci;
    };
    const Case cases[] = {
        {"knight", kInitial, "Nf3", "g1f3"},
        {"double push", kInitial, "e4", "e2e4"},
        {"capture", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "exd5",
         "e4d5"},
        {"en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "exf6",
         "e5f6"},
        {"white castles kingside", kCastling, "O-O", "e1g1"},
        {"white castles queenside", kCastling, "O-O-O", "e1c1"},
        {"king steps where it could castle", kCastling, "Kf1", "e1f1"},
        {"black castles queenside",
         "r3k2r/pppq1ppp/2n1bn2/2bpp3/2BPP3/2N1BN2/PPPQ1PPP/R3K2R b KQkq - 0 8", "O-O-O", "e8c8"},
        {"promotion to queen", "8/4P3/8/8/8/k7/8/K7 w - - 0 1", "e8=Q", "e7e8q"},
        {"promotion to rook", "8/4P3/8/8/8/k7/8/K7 w - - 0 1", "e8=R", "e7e8r"},
        {"promotion to bishop", "8/4P3/8/8/8/k7/8/K7 w - - 0 1", "e8=B", "e7e8b"},
        {"promotion to knight", "8/4P3/8/8/8/k7/8/K7 w - - 0 1", "e8=N", "e7e8n"},
        {"capture promoting to knight", "3r4/4P3/8/8/8/k7/8/K7 w - - 0 1", "exd8=N", "e7d8n"},
        {"black promotes with check", "k7/8/8/8/8/8/3p4/K7 b - - 0 1", "d1=R+", "d2d1r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position start = fen(c.start);
        const Position next = after(start, c.san);
        Followed replay(start);
        const std::vector<Event> events = replay.add(seen(next, 7));
        ASSERT_EQ(what(events), std::string("move ") + c.uci);
        EXPECT_EQ(events[0].observation, 1);
        EXPECT_EQ(events[0].line, 7);
        const MoveData& move = events[0].get<MoveData>();
        EXPECT_EQ(move.before, start);
        EXPECT_EQ(move.ply, 1);
        EXPECT_TRUE(move.final);
        // The whole position, castling rights, en passant and counters too.
        EXPECT_EQ(move.after, next);
        EXPECT_EQ(replay.current(), next);
        EXPECT_FALSE(move.notes.side_differs);
    }
}

TEST(Replay, InfersTwoMovesWhenASnapshotIsMissing) {
    struct Case {
        const char* name;
        const char* start;
        const char* sans;
        const char* ucis;
    };
    const Case cases[] = {
        {"quiet moves", kInitial, "Nf3 Nc6", "g1f3 b8c6"},
        {"both castle", kCastling, "O-O O-O-O", "e1g1 e8c8"},
        // Of two pairs giving the same board the first generated is named:
        // a single step then a capture before a double step taken en passant.
        {"en passant right after the double step",
         "rnbqkbnr/ppp1pppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", "f5 exf6", "f7f6 e5f6"},
        // Any promotion taken at once leaves the same board: the queen is named.
        {"promoted piece taken at once", "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=R Rxe8",
         "e7e8q d8e8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position start = fen(c.start);
        Followed replay(start);
        const std::vector<Event> events = replay.add(seen(after(start, c.sans)));
        ASSERT_EQ(events.size(), 2u);
        for (const Event& move : events) EXPECT_EQ(move.kind, Event::Kind::Move);
        const MoveData& first = events[0].get<MoveData>();
        const MoveData& second = events[1].get<MoveData>();
        EXPECT_EQ(ucis({first.move, second.move}), c.ucis);
        EXPECT_TRUE(first.inferred);
        EXPECT_TRUE(second.inferred);
        EXPECT_EQ(first.before, start);
        EXPECT_EQ(second.before, play(start, first.move));
        EXPECT_EQ(second.ply, 2);
        EXPECT_EQ(replay.current(), play(second.before, second.move));
        EXPECT_EQ(replay.log().segments().back().moves.size(), 2u);
    }
}

TEST(Replay, LegalMovesComeBeforeATakeback) {
    // Knights out and back recreate the first board by legal moves.
    const Position start = initial_position();
    Followed replay(start);
    for (const char* san : {"Nf3", "Nf6", "Ng1", "Ng8"}) {
        EXPECT_EQ(only(replay.add(seen(after(replay.current(), san)))).kind, Event::Kind::Move)
            << san;
    }
    EXPECT_EQ(replay.log().segments().back().moves.size(), 4u);

    // Two plies back, when two legal plies also lead there, is taken as two moves.
    EXPECT_EQ(what(replay.add(seen(after(replay.current(), "Nc3 Nc6")))),
              "move b1c3 inferred; move b8c6 inferred");
    replay.add(seen(after(replay.current(), "Nb1")));
    EXPECT_EQ(what(replay.add(seen(after(replay.current(), "Nb8")))), "move c6b8");
}

TEST(Replay, TakesBackToAnEarlierPositionOfTheMainLine) {
    const Position start = initial_position();
    Followed replay(start);
    replay.add(seen(after(start, "e4")));
    replay.add(seen(after(start, "e4 e5")));
    replay.add(seen(after(start, "e4 e5 Nf3")));

    // One ply back: Black to move again.
    const std::vector<Event> one = replay.add(seen(after(start, "e4 e5")));
    EXPECT_EQ(what(one), "takeback to 2");
    EXPECT_EQ(one.at(0).get<TakebackData>().after, after(start, "e4 e5"));
    EXPECT_EQ(replay.current(), after(start, "e4 e5"));
    EXPECT_EQ(ucis(replay.log().segments().back().moves), "e2e4 e7e5");

    replay.add(seen(after(start, "e4 e5 d4")));
    // Back to the start: not a takeback but a new game; the game before
    // keeps its moves.
    EXPECT_EQ(what(replay.add(seen(start))), "new_game 2");
    EXPECT_EQ(replay.current(), start);
    const std::vector<Segment>& segments = replay.log().segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(ucis(segments[0].moves), "e2e4 e7e5 d2d4");
    EXPECT_TRUE(segments.back().moves.empty());

    // The new game goes on from there.
    EXPECT_EQ(what(replay.add(seen(after(start, "d4")))), "move d2d4");
    EXPECT_EQ(ucis(replay.log().segments().back().moves), "d2d4");
    EXPECT_EQ(replay.log().unexplained(), 0);
}

TEST(Replay, TakebackPrefersThePlyWhereTheNamedSideIsToMove) {
    // The rook goes round in three moves, the knight out and back in two:
    // the first board comes back with Black to move (ply 5).
    const Position start = fen("1n2k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const char* line = "Ra2 Nc6 Ra3 Nb8 Ra1 Nc6";
    struct Case {
        Tag named;
        int ply;
        bool side_differs;
    };
    for (const Case c : {Case{WHITE, 0, false}, Case{BLACK, 5, false}}) {
        SCOPED_TRACE(c.named == WHITE ? "names White" : "names Black");
        Followed replay(start);
        std::string played;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            played += " " + word;
            ASSERT_EQ(only(replay.add(seen(after(start, played)))).kind, Event::Kind::Move) << word;
        }
        const Event step = only(replay.add(seen_naming(start, c.named)));
        ASSERT_EQ(step.kind, Event::Kind::Takeback);
        EXPECT_EQ(step.get<TakebackData>().ply, c.ply);
        EXPECT_EQ(replay.current().side, c.named);
        EXPECT_EQ(step.get<TakebackData>().notes.side_differs, c.side_differs);
    }

    // With a single earlier ply of that board, the game's turn wins.
    Followed replay(start);
    replay.add(seen(after(start, "Ra2")));
    const Event step = only(replay.add(seen_naming(start, BLACK)));
    ASSERT_EQ(step.kind, Event::Kind::Takeback);
    EXPECT_EQ(step.get<TakebackData>().ply, 0);
    EXPECT_EQ(replay.current().side, WHITE);
    EXPECT_TRUE(step.get<TakebackData>().notes.side_differs);
    EXPECT_EQ(step.get<TakebackData>().notes.side_named, BLACK);
}

// A game that goes on from `game` for `plies` more plies, with a board not
// seen before at every ply, from a fixed pseudo-random choice; captures
// only when nothing else will do, so that it lasts.
std::vector<Position> go_on(std::vector<Position> game, int plies, std::uint64_t seed) {
    std::vector<std::array<BMAP, 8>> boards;
    for (const Position& pos : game) boards.push_back(pos.bb);
    MoveList list;
    for (int ply = 0; ply < plies; ++ply) {
        generate_legal(game.back(), list);
        bool moved = false;
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const auto first = static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(list.size()));
        for (int i = 0; i < 2 * list.size() && !moved; ++i) {
            const ChessMove move = list.moves[static_cast<std::size_t>((first + i) % list.size())];
            const bool capture =
                game.back().at(move.to()) != EMPTY || move.kind() == ChessMove::EN_PASSANT;
            if (capture && i < list.size()) continue;
            const Position next = play(game.back(), move);
            if (std::find(boards.begin(), boards.end(), next.bb) != boards.end()) continue;
            MoveList replies;
            generate_legal(next, replies);
            if (replies.size() == 0) continue;
            game.push_back(next);
            boards.push_back(next.bb);
            moved = true;
        }
        if (!moved) break;
    }
    return game;
}

TEST(Replay, TakebackRebuildsTheWholePositionFarBack) {
    constexpr int kPlies = 3 * CHECKPOINT_EVERY + 10;
    const std::vector<Position> game = go_on({initial_position()}, kPlies, 12345);
    ASSERT_EQ(game.size(), static_cast<std::size_t>(kPlies + 1));
    Followed replay(game[0]);
    for (std::size_t i = 1; i < game.size(); ++i)
        ASSERT_EQ(only(replay.add(seen(game[i]))).kind, Event::Kind::Move) << i;

    // Back, then on along another line, each time over checkpoints.
    std::vector<Position> line = game;
    std::uint64_t seed = 1;
    for (const int ply :
         {2 * CHECKPOINT_EVERY + 7, CHECKPOINT_EVERY, 3, 2 * CHECKPOINT_EVERY + 100}) {
        SCOPED_TRACE(ply);
        const auto at = static_cast<std::size_t>(ply);
        ASSERT_LT(at, line.size());
        const Event step = only(replay.add(seen(line[at])));
        ASSERT_EQ(step.kind, Event::Kind::Takeback);
        EXPECT_EQ(step.get<TakebackData>().ply, ply);
        EXPECT_EQ(replay.current(), line[at]);  // castling, en passant, counters too
        EXPECT_EQ(replay.log().segments().back().moves.size(), at);

        line.resize(at + 1);
        line = go_on(line, kPlies - ply, ++seed);
        for (std::size_t i = at + 1; i < line.size(); ++i)
            ASSERT_EQ(only(replay.add(seen(line[i]))).kind, Event::Kind::Move) << i;
        EXPECT_EQ(replay.current(), line.back());
    }
}

TEST(Replay, AnUnchangedBoardIsNoMove) {
    const Position start = initial_position();
    Followed replay(start);
    const std::vector<Event> events = replay.add(seen_naming(start, BLACK));
    EXPECT_EQ(what(events), "unchanged");
    EXPECT_TRUE(only(events).get<UnchangedData>().notes.side_differs);
    EXPECT_EQ(replay.current(), start);
    EXPECT_EQ(replay.log().plies(), 0);
    EXPECT_EQ(replay.log().unexplained(), 0);
}

TEST(Replay, NamesTheSideTheSnapshotGetsWrong) {
    const Position start = initial_position();
    Followed replay(start);
    const Event step = only(replay.add(seen_naming(after(start, "e4"), WHITE)));
    EXPECT_EQ(step.kind, Event::Kind::Move);
    EXPECT_TRUE(step.get<MoveData>().notes.side_differs);
    EXPECT_EQ(step.get<MoveData>().notes.side_named, WHITE);
    EXPECT_EQ(replay.current().side, BLACK);  // the game's turn wins
}

TEST(Replay, DiagnosesASnapshotNoMoveLeadsTo) {
    struct Case {
        const char* name;
        const char* start;
        const char* snapshot;
        const char* diagnosis;
    };
    const Case cases[] = {
        {"one square misread", kInitial,
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PP1/RNBQKBNR b KQkq - 0 1",
         "closest e2e4 (h2: expected P, found -)"},
        {"moves as close as each other", kInitial,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         "closest e2e3 (e3: expected P, found -), e2e4 (e4: expected P, found -)"},
        {"a piece lifted: nearer the board unchanged than any move", kInitial,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 b Qkq - 0 1",
         "closest is the board unchanged (h1: expected R, found -)"},
        {"far from every move", kInitial, "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
         "closest b1a3 (a1: expected R, found -; a2: expected P, found -; a3: expected N, found -; "
         "a7: "
         "expected p, found -; a8: expected r, found -; b2: expected P, found -; and 24 more "
         "squares), "
         "b1c3 (a1: expected R, found -; a2: expected P, found -; a7: expected p, found -; a8: "
         "expected "
         "r, found -; b2: expected P, found -; b7: expected p, found -; and 24 more squares), g1f3 "
         "(a1: "
         "expected R, found -; a2: expected P, found -; a7: expected p, found -; a8: expected r, "
         "found "
         "-; b1: expected N, found -; b2: expected P, found -; and 24 more squares), and 17 more "
         "as close"},
        {"after checkmate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
         "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P1P/PPPPP3/RNBQKBNR w KQkq - 0 3",
         "the game had ended (checkmate)"},
        {"after stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/8/6K1/8/8/8/8 b - - 0 1",
         "the game had ended (stalemate)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Followed replay(fen(c.start));
        const std::vector<Event> events = replay.add(seen(fen(c.snapshot), 40));
        ASSERT_EQ(what(events), "unexplained; new_game 2");
        EXPECT_EQ(events[0].get<UnexplainedData>().diagnosis, c.diagnosis);
        EXPECT_EQ(events[0].line, 40);
        EXPECT_EQ(events[0].observation, 1);
        EXPECT_EQ(replay.log().unexplained(), 1);
    }
}

TEST(Replay, GoesOnFromAGlitchOrFromBeforeIt) {
    const Position start = initial_position();
    const Position glitch = fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PP1/RNBQKBNR b KQkq - 0 1");

    // The next snapshot follows on from the position before the glitch:
    // the glitch's segment is dropped and the first goes on.
    Followed replay(start);
    const std::vector<Event> unmatched = replay.add(seen(glitch));
    EXPECT_EQ(what(unmatched), "unexplained; new_game 2");
    EXPECT_TRUE(unmatched.at(0).get<UnexplainedData>().new_segment);
    EXPECT_EQ(replay.current(), glitch);
    const std::vector<Event> resumed = replay.add(seen(after(start, "e4 e5")));
    EXPECT_EQ(what(resumed), "resume, 2 dropped; move e2e4 inferred; move e7e5 inferred resumed");
    EXPECT_EQ(resumed.back().game, 1);
    ASSERT_EQ(replay.log().segments().size(), 1u);
    EXPECT_EQ(ucis(replay.log().segments()[0].moves), "e2e4 e7e5");

    // The board put back as it was before the glitch.
    Followed back(start);
    back.add(seen(glitch));
    EXPECT_EQ(what(back.add(seen(start))), "resume, 2 dropped; unchanged resumed");
    EXPECT_EQ(back.log().segments().size(), 1u);

    // A second unmatched snapshot replaces the segment that led nowhere;
    // a move from it makes its segment stay.
    Followed again(start);
    again.add(seen(glitch));
    const Position other = fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(what(again.add(seen(other))), "unexplained; new_game 3");
    const std::vector<Segment>& segments = again.log().segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].start, other);
    EXPECT_EQ(what(again.add(seen(after(other, "e4")))), "move e2e4");
    EXPECT_FALSE(segments[1].provisional);
    // Now the first segment is no longer looked back at.
    EXPECT_EQ(what(again.add(seen(after(start, "e4 e5")))), "unexplained; new_game 4");
    EXPECT_EQ(again.log().segments().size(), 3u);
    EXPECT_EQ(again.log().unexplained(), 3);
}

TEST(Replay, ANewSegmentFromPositionTextCarriesTheMoveNumberOn) {
    const Position start = after(initial_position(), "e4 e5 Nf3 Nc6 Bb5");  // move 3, Black to move
    struct Case {
        const char* name;
        const char* snapshot;
        bool from_fen;
        int fullmove;
        const char* events;
    };
    const Case cases[] = {
        {"text, Black to move", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", false, 3,
         "unexplained; new_game 2"},
        {"text, White to move", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false, 4,
         "unexplained; new_game 2"},
        // The initial position set up again is a new game.
        {"text, the initial position", kInitial, false, 1, "new_game 2"},
        {"FEN", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 40", true, 40, "unexplained; new_game 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Followed replay(start);
        Snapshot snapshot = seen(fen(c.snapshot));
        snapshot.from_fen = c.from_fen;
        const std::vector<Event> events = replay.add(snapshot);
        EXPECT_EQ(what(events), c.events);
        // A board unexplained starts a segment; the initial position is a
        // new game of its own.
        if (events.at(0).kind == Event::Kind::Unexplained) {
            EXPECT_TRUE(events[0].get<UnexplainedData>().new_segment);
        } else {
            EXPECT_FALSE(events[0].get<NewGameData>().new_segment);
        }
        EXPECT_EQ(replay.current().fullmove, c.fullmove);
        EXPECT_EQ(replay.log().segments().back().start.fullmove, c.fullmove);
    }
}

TEST(Replay, SetsAsideASnapshotThatCannotBePlayedFrom) {
    const Position start = initial_position();
    Followed replay(start);
    Snapshot lifted = seen(after(start, "e4"));
    lifted.pos.bb[WHITE] &= ~square_bb(make_square(4, 0));  // the king off e1
    lifted.pos.bb[KING] &= ~square_bb(make_square(4, 0));
    lifted.pos.board[make_square(4, 0)] = EMPTY;
    lifted.playable = false;
    lifted.problem = "White has no king";
    const Event step = only(replay.add(lifted));
    ASSERT_EQ(step.kind, Event::Kind::Unexplained);
    const UnexplainedData& unexplained = step.get<UnexplainedData>();
    EXPECT_TRUE(unexplained.set_aside);
    EXPECT_FALSE(unexplained.new_segment);
    EXPECT_EQ(unexplained.problem, "White has no king");
    EXPECT_EQ(unexplained.diagnosis, "closest e2e4 (e1: expected K, found -)");
    EXPECT_EQ(replay.current(), start);
    EXPECT_EQ(what(replay.add(seen(after(start, "e4 e5")))),
              "move e2e4 inferred; move e7e5 inferred");
}

TEST(Replay, StrictStopsAtTheFirstUnmatchedSnapshot) {
    const Position start = initial_position();
    Followed replay(start, true);
    replay.add(seen(after(start, "e4")));
    const Event step = only(replay.add(seen(fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"))));
    ASSERT_EQ(step.kind, Event::Kind::Unexplained);
    EXPECT_TRUE(step.get<UnexplainedData>().stopped);
    EXPECT_FALSE(step.get<UnexplainedData>().new_segment);
    EXPECT_TRUE(replay.log().stopped());
    EXPECT_EQ(replay.log().segments().size(), 1u);
    EXPECT_EQ(replay.current(), after(start, "e4"));
}

}  // namespace
}  // namespace mh

namespace mh {
namespace {

TEST(Replay, ReleasesEachSegmentOnceNothingCanChangeIt) {
    const Position start = initial_position();
    const Position glitch = fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PP1/RNBQKBNR b KQkq - 0 1");
    Followed replay(start);
    GameLog& log = replay.log();
    std::vector<std::string> released;
    auto take = [&](bool at_end = false) {
        log.events().clear();
        log.release(at_end);
        for (const Event& event : log.events()) {
            if (event.kind != Event::Kind::GameEnd) continue;
            released.push_back(std::to_string(event.game) + ": " +
                               ucis(event.get<GameEndData>().record.moves));
        }
    };
    replay.add(seen(after(start, "e4")));
    take();
    EXPECT_TRUE(released.empty());
    // A segment after a glitch may still give way to the one before it:
    // neither is released.
    replay.add(seen(glitch));
    take();
    EXPECT_TRUE(released.empty());
    // A new game closes every segment before it; the glitch's segment gave
    // way to the one before it and is gone.
    replay.add(seen(start));
    take();
    EXPECT_EQ(released, (std::vector<std::string>{"1: e2e4"}));
    ASSERT_EQ(log.segments().size(), 1u);
    EXPECT_EQ(log.segments()[0].number, 3);
    replay.add(seen(after(start, "d4")));
    take(true);
    EXPECT_EQ(released.back(), "3: d2d4");
    EXPECT_TRUE(log.segments().empty());
}

TEST(Replay, ABarePlacementFirstTakesTheSideWhoseMoveFollows) {
    struct Case {
        const char* name;
        const char* first;
        const char* next;
        const char* moves;
    };
    const Case cases[] = {
        {"Black's move follows", "4k3/4p3/8/8/4P3/8/8/4K3 w - - 0 1",
         "4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", "e7e5"},
        {"White's move follows", "4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1",
         "4k3/4p3/8/8/8/8/4P3/3K4 w - - 0 1", "e1d1"},
        // The initial position is White to move: Black's move fits nothing.
        {"the initial position", kInitial,
         "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot first = seen(fen(c.first));
        first.side_given = false;
        Followed replay(first);
        Snapshot next = seen(fen(c.next));
        next.side_given = false;
        replay.add(next);
        EXPECT_EQ(ucis(replay.log().segments().front().moves), c.moves);
    }
}

// The index against a scan of the line it stands for, through pushes, pops
// and truncations at random; few keys give long chains of one key and
// parity, many keys a full table whose entries move when one is removed.
TEST(PlyIndex, AgreesWithAScanOfTheLine) {
    struct Case {
        const char* name;
        std::uint32_t keys;  // keys drawn from 0 .. keys - 1, spread out
        std::uint64_t seed;
    };
    const Case cases[] = {
        {"one key", 1, 1},
        {"few keys, long chains", 3, 2},
        {"many keys, many slots", 5000, 3},
        {"every key new", 1u << 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlyIndex index;
        std::vector<std::uint32_t> line;
        std::uint64_t seed = c.seed;
        auto next = [&](std::uint64_t bound) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            return (seed >> 33) % bound;
        };
        for (int step = 0; step < 20000; ++step) {
            // The line grows slowly, now and then cut back: the table
            // stays full, with runs of neighbouring entries.
            const std::uint64_t what = next(1000);
            if (what < 540 || line.empty()) {
                const auto key = static_cast<std::uint32_t>(next(c.keys) * 2654435761u);
                index.push(key);
                line.push_back(key);
            } else if (what < 998) {
                index.pop();
                line.pop_back();
            } else {
                const std::size_t keep = next(line.size() + 1);
                index.truncate(keep);
                line.resize(keep);
            }
            ASSERT_EQ(index.size(), line.size());
            // Every ply of a key and parity, latest first, from a scan and
            // from the index, for the keys of a few plies of the line.
            for (int probe = 0; probe < 3 && !line.empty(); ++probe) {
                const std::uint32_t key = line[next(line.size())];
                for (const int parity : {0, 1}) {
                    std::vector<int> scanned;
                    for (int ply = static_cast<int>(line.size()) - 1; ply >= 0; --ply)
                        if (line[static_cast<std::size_t>(ply)] == key && (ply & 1) == parity)
                            scanned.push_back(ply);
                    std::vector<int> indexed;
                    for (int ply = index.latest(key, parity); ply >= 0; ply = index.earlier(ply))
                        indexed.push_back(ply);
                    ASSERT_EQ(indexed, scanned) << "step " << step << " parity " << parity;
                }
            }
        }
        EXPECT_EQ(index.latest(0x12345678u, 0) >= 0,
                  std::find(line.begin(), line.end(), 0x12345678u) != line.end());
    }
}

// A board that comes back again and again: the takeback goes to its latest
// earlier ply, and after a takeback or a replaced move to the latest ply
// still on the main line.
TEST(Replay, TakebackGoesToTheLatestPlyStillOnTheMainLine) {
    // The rook goes round a1 a2 b2 b1 in four moves while the knight goes
    // out and back: the board of ply 4 comes back every 8 plies, and no
    // board of the round is one or two plies from one 4 plies away. A move
    // is replaced in the record as a live source replaces it.
    const Position start = fen("1n2k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const std::string round = "Ra2 Nc6 Rb2 Nb8 Rb1 Nc6 Ra1 Nb8 ";
    std::vector<Position> line{start};
    Followed replay(start);
    auto step = [&](const Position& board) { return only(replay.add(seen(board))); };
    std::string played;
    std::istringstream words(round + round + round);
    for (std::string word; words >> word;) {
        played += " " + word;
        line.push_back(after(start, played));
        ASSERT_EQ(step(line.back()).kind, Event::Kind::Move) << word;
    }
    ASSERT_EQ(line.size(), 25u);

    // Plies 4, 12 and 20 share a board: from ply 24 the latest is 20.
    const Event latest = step(line[4]);
    ASSERT_EQ(latest.kind, Event::Kind::Takeback);
    EXPECT_EQ(latest.get<TakebackData>().ply, 20);

    // Plies 21 to 24 are gone: the start's board is at 16 at the latest.
    const Event after_takeback = step(start);
    ASSERT_EQ(after_takeback.kind, Event::Kind::Takeback);
    EXPECT_EQ(after_takeback.get<TakebackData>().ply, 16);

    // On to ply 20 again, then Black's Nb8 replaced by Kd8 and White's
    // Rb3: the board of ply 20 is then found at 12, the latest still there.
    for (std::size_t ply = 17; ply <= 20; ++ply)
        ASSERT_EQ(step(line[ply]).kind, Event::Kind::Move) << ply;
    const Position replaced = after(line[19], "Kd8");
    const std::optional<ChessMove> kd8 = move_from_san(line[19], "Kd8");
    ASSERT_TRUE(kd8);
    const Event& correction = replay.log().correct(20, *kd8, {});
    ASSERT_EQ(correction.kind, Event::Kind::Correction);
    EXPECT_EQ(correction.get<MoveData>().after, replaced);
    ASSERT_EQ(replay.current(), replaced);
    ASSERT_EQ(step(after(replaced, "Rb3")).kind, Event::Kind::Move);
    const Event after_correction = step(line[20]);
    ASSERT_EQ(after_correction.kind, Event::Kind::Takeback);
    EXPECT_EQ(after_correction.get<TakebackData>().ply, 12);
    EXPECT_EQ(replay.current(), line[12]);
}

}  // namespace
}  // namespace mh
