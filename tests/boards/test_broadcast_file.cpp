// The broadcast file: boards, their sources, tags and games' names; the
// mistakes it is refused for, each named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "broadcast_file.h"
#include "broadcaster.h"

namespace mh {
namespace {

std::filesystem::path scratch() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("broadcast_file_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::optional<BroadcastPlan> plan_of(const std::string& json, std::string* why) {
    const std::filesystem::path path = scratch() / "round.json";
    std::ofstream(path) << json;
    return read_broadcast_file(path.string(), why);
}

std::string tag(const BroadcastBoard& board, const std::string& name) {
    for (const PgnTag& pair : board.tags)
        if (pair.name == name) return pair.value;
    return "";
}

TEST(BroadcastFile, BoardsSourcesTagsAndNames) {
    std::string why;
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
    EXPECT_EQ(tag(first, "Round"), "3.1");
    const BroadcastBoard& second = plan->boards[1];
    EXPECT_EQ(second.kind, BroadcastBoard::Kind::Lines);
    EXPECT_EQ(second.path, (scratch() / "feeds/b2").string());
    EXPECT_EQ(second.key, "round-3-smith-ann-jones-bob");  // never the board number
    EXPECT_EQ(tag(second, "Event"), "Club Championship");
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
    EXPECT_FALSE(std::filesystem::exists(dir / ".a.pgn.new"));
    EXPECT_FALSE(write_file_atomically((dir / "missing").string(), "a.pgn", "x", &why));
    EXPECT_EQ(why, "a.pgn: No such file or directory");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mh
