// The broadcast file: boards, their sources, tags and games' names; the
// mistakes it is refused for, each named. The games of a folder read back
// to be taken up again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "broadcast_file.h"
#include "broadcaster.h"
#include "fen.h"
#include "follower.h"
#include "game_file.h"
#include "notation.h"

namespace mh {
namespace {

std::filesystem::path scratch() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("broadcast_file_" + std::to_string(::getpid()));
    // Made anew at each call, since FilesWrittenByRenaming removes the folder when it ends and
    // another test may follow.
    std::filesystem::create_directories(dir);
    return dir;
}

std::optional<BroadcastPlan> plan_of(const std::string& json, std::string* why) {
    const std::filesystem::path path = scratch() / "round.json";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before it is read.
    std::ofstream(path) << json;
    return read_broadcast_file(path.string(), why);
}

std::string tag(const BroadcastBoard& board, const std::string& name) {
    for (const PgnTag& pair : board.tags)
        if (pair.name == name) return pair.value;
    // A missing tag and an empty one look the same to the tests.
    return "";
}

TEST(BroadcastFile, BoardsSourcesTagsAndNames) {
    std::string why;
    // The boards are listed as 2, 1, 3 to show that the plan sorts them. Board 1 has its own round
    // over the common one, and an absolute path; the relative paths must come out joined to the
    // folder of round.json.
    const std::optional<BroadcastPlan> plan = plan_of(R"({
        "folder": "live",
        "tags": {"Event": "Club Championship", "Round": "3"},
        "boards": [
          {"board": 2, "source": "lines:feeds/b2", "white": "Smith, Ann", "black": "Jones, Bob",
           "white_fide_id": "1503014"},
          {"board": 1, "source": "dgt:/dev/ttyUSB0", "round": "3.1", "flip": true},
          {"board": 3, "source": "occupancy:b3.txt", "white": "Lee", "black": "Kim"}]})",
                                                      &why);
    ASSERT_TRUE(plan) << why;
    EXPECT_EQ(plan->folder, (scratch() / "live").string());
    ASSERT_EQ(plan->boards.size(), 3u);
    const BroadcastBoard& first = plan->boards[0];  // in board order
    EXPECT_EQ(first.board, 1);
    EXPECT_EQ(first.kind, BroadcastBoard::Kind::Board);
    EXPECT_EQ(first.family, BoardKind::Dgt);
    EXPECT_EQ(first.path, "/dev/ttyUSB0");
    EXPECT_EQ(first.options.flip, std::optional<bool>(true));
    EXPECT_EQ(first.key, "round-3-1-board-1");  // no player named: the board too
    // The board's own round replaces the common "3", in the tag as in the key.
    EXPECT_EQ(tag(first, "Round"), "3.1");
    const BroadcastBoard& second = plan->boards[1];
    EXPECT_EQ(second.kind, BroadcastBoard::Kind::Lines);
    EXPECT_EQ(second.path, (scratch() / "feeds/b2").string());
    EXPECT_EQ(second.key, "round-3-smith-ann-jones-bob");  // never the board number
    EXPECT_EQ(tag(second, "Event"), "Club Championship");
    // This tag is not in the JSON: it comes from the board's number.
    EXPECT_EQ(tag(second, "Board"), "2");
    EXPECT_EQ(tag(second, "White"), "Smith, Ann");
    EXPECT_EQ(tag(second, "WhiteFideId"), "1503014");
    EXPECT_EQ(tag(second, "BlackFideId"), "");
    EXPECT_EQ(plan->boards[2].kind, BroadcastBoard::Kind::Occupancy);
}

TEST(BroadcastFile, MistakesNamed) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // The reasons are compared whole, so a change of wording in the reader must be made here too.
    // Each text has one mistake, so that no other check can answer first.
    const Case cases[] = {
        {"[1, 2]", "the file must hold one object"},
        {"{\"boards\": []}", "\"boards\" must list at least one board"},
        {"{\"boards\": [{\"source\": \"dgt:x\"}]}", "\"board\" must be a number from 1"},
        {"{\"boards\": [{\"board\": 1, \"source\": \"x\"}]}",
         "\"source\" must be KIND:PATH, lines:PATH or occupancy:PATH"},
        {"{\"boards\": [{\"board\": 1, \"source\": \"usb:x\"}]}",
         "source kind \"usb\" is none of lines, occupancy, dgt, chesslink, certabo, chessnut, "
         "squareoff"},
        {"{\"boards\": [{\"board\": 1, \"source\": \"dgt:a\"}, {\"board\": 1, \"source\": "
         "\"dgt:b\"}]}",
         "board 1 is listed twice"},
        {"{\"boards\": [{\"board\": 1, \"source\": \"dgt:a\", \"white\": \"A\", \"black\": "
         "\"B\"}, {\"board\": 2, \"source\": \"dgt:b\", \"white\": \"A\", \"black\": \"B\"}]}",
         "board 2: the same players and round as another board"},
        {"{\"tags\": {\"Result\": \"1-0\"}, \"boards\": [{\"board\": 1, \"source\": \"dgt:a\"}]}",
         "tags: \"Result=1-0\": the Result tag comes from the game"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(plan_of(c.json, &why)) << c.json;
        EXPECT_EQ(why, c.reason) << c.json;
    }
    std::string why;
    EXPECT_FALSE(plan_of("{\"boards\": [", &why));
    // Text cut short is refused by the JSON parser, whose message has details of its own, so only
    // a part is looked for.
    EXPECT_NE(why.find("parse error"), std::string::npos) << why;
}

// A file is replaced whole: a reader sees the old text or the new.
TEST(BroadcastFile, FilesWrittenByRenaming) {
    const std::filesystem::path dir = scratch();
    std::string why;
    ASSERT_TRUE(write_file_atomically(dir.string(), "a.pgn", "first\n", &why)) << why;
    ASSERT_TRUE(write_file_atomically(dir.string(), "a.pgn", "second\n", &why)) << why;
    std::ifstream in(dir / "a.pgn");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "second\n");
    // The new text is first written under this name, which must be gone once the file is in place.
    EXPECT_FALSE(std::filesystem::exists(dir / ".a.pgn.new"));
    // The folder is not created for the caller: the write fails, and the reason is the file's name
    // with the system's message.
    EXPECT_FALSE(write_file_atomically((dir / "missing").string(), "a.pgn", "x", &why));
    EXPECT_EQ(why, "a.pgn: No such file or directory");
    std::filesystem::remove_all(dir);
}

// A game from a set-up position, with a clock on some moves and the time
// of each: read back from its PGN, it writes the same PGN again.
TEST(GameFile, AGameReadBackWritesTheSamePgn) {
    GameRecord game;
    // Black moves first, at move 9, and both sides may still castle, so the start, the side to
    // move and the move numbers all have to survive the trip through PGN.
    game.start = *position_from_fen("r3k2r/pppq1ppp/2n5/3p4/3P4/2N5/PPPQ1PPP/R3K2R b KQkq - 4 9");
    Position pos = game.start;
    for (const char* san : {"O-O-O", "O-O", "Kb8", "a3", "Nxd4"}) {
        const std::optional<ChessMove> move = move_from_san(pos, san);
        ASSERT_TRUE(move) << san;
        game.moves.push_back(*move);
        // SAN can only be read against the position it is played in, so each move is played before
        // the next is looked up.
        pos = play(pos, *move);
    }
    game.start_time = 5;
    // These are points in time, not durations: counted from the start at 5, the first move took
    // 2.4 seconds and the second 1.6.
    game.times = {7.4, 9.0, 21.6, 22.1, 80.2};
    // A -1 is a move without a clock. The list is one shorter than the moves, so the last has none
    // either.
    game.clocks = {-1, 3599, -1, 600.7};
    const std::vector<PgnTag> tags{{"White", "Smith, Ann"}, {"Board", "4"}};
    const std::string text = game_pgn(game, tags);
    const std::optional<GameRecord> read = game_from_pgn(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->start.board, game.start.board);
    EXPECT_EQ(read->start.side, BLACK);
    EXPECT_EQ(read->moves, game.moves);
    EXPECT_EQ(read->result, "*");
    // Times and clocks are compared through the text rather than number by number, since their
    // fractions need only last as far as the PGN writes them.
    EXPECT_EQ(game_pgn(*read, tags), text);
    EXPECT_EQ(game_last_position(*read).board, pos.board);
}

TEST(GameFile, TextsThatAreNoGame) {
    for (const char* text : {"", "[Event \"?\"]\n\n1. e4 e5\n",  // no result
                             "1. e4 Ke3 *\n",                    // no such move
                             "{a note} 1. e4 *\n",               // a comment before any move
                             "[FEN \"8/8/8 w - - 0 1\"]\n\n*\n"})
        EXPECT_FALSE(game_from_pgn(text)) << text;
    const std::optional<GameRecord> done = game_from_pgn("1. f3 e5 2. g4 Qh4# 0-1\n");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->result, "0-1");
    // Moves without any time leave the list empty, not filled with -1.
    EXPECT_TRUE(done->times.empty());
    // A time no clock shows is no time.
    const std::optional<GameRecord> odd =
        game_from_pgn("1. e4 {[%clk 99999999999999999999999:00:00]} 1... e5 {[%emt 0:61:00]} *\n");
    // The bad times are left out but the game is still read: hours too large for a number, and 61
    // minutes.
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->clocks.empty());
    EXPECT_TRUE(odd->times.empty());
}

// A game taken up: the later moves follow, their times counted on from the
// earlier's last, their clocks beside their own moves.
TEST(GameFile, AGameContinued) {
    const std::optional<GameRecord> earlier =
        game_from_pgn("1. e4 {[%emt 0:00:03]} 1... e5 {[%clk 0:04:50]} *\n");
    ASSERT_TRUE(earlier);
    // 1... e5 has no time of its own, so it stays at the 3 seconds reached before it. Its clock of
    // 4:50 is 290 seconds, and e4 without one gets -1.
    EXPECT_EQ(earlier->times, (std::vector<double>{3, 3}));
    EXPECT_EQ(earlier->clocks, (std::vector<double>{-1, 290}));
    GameRecord later;
    // The later game has to start from the earlier's last position, or its moves would not follow
    // on.
    later.start = game_last_position(*earlier);
    later.moves = {*move_from_san(later.start, "Nf3")};
    later.start_time = 100;
    later.times = {112};
    later.clocks = {281};
    const GameRecord whole = game_continued(*earlier, later);
    ASSERT_EQ(whole.moves.size(), 3u);
    // Nf3 came 12 seconds after the later game's start (112 - 100), which added to the earlier's 3
    // makes 15.
    EXPECT_EQ(whole.times, (std::vector<double>{3, 3, 15}));
    EXPECT_EQ(whole.clocks, (std::vector<double>{-1, 290, 281}));
    // The text read here gives Nf3 a clock of 4:41 and no time, so the two agree only if a move
    // with a clock is written without its 12 seconds.
    EXPECT_EQ(game_pgn(whole),
              game_pgn(*game_from_pgn("1. e4 {[%emt 0:00:03]} 1... e5 {[%clk 0:04:50]} 2. Nf3 "
                                      "{[%clk 0:04:41]} *\n")));
    // Without times of its own, the earlier game leaves the later's counted
    // from its first board.
    GameRecord untimed = *game_from_pgn("1. e4 e5 *\n");
    // With the clock gone, the time of Nf3 is what its comment shows, as the last check needs.
    later.clocks.clear();
    const GameRecord counted = game_continued(untimed, later);
    // The untimed moves get -1, and 112 is kept as it is because the whole game takes over the
    // start time of 100; the difference gives the 12 seconds below.
    EXPECT_EQ(counted.times, (std::vector<double>{-1, -1, 112}));
    EXPECT_EQ(counted.start_time, 100);
    EXPECT_EQ(move_comments(counted).back(), "[%emt 0:00:12]");
}

}  // namespace
}  // namespace mh
