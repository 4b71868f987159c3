#include "snapshot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fen.h"

namespace mh {
namespace {

constexpr const char* kInitialText =
    "To move "
    ">WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n--------\nPPPPPPPP\nRNBQKBNR\n";

std::vector<Snapshot> read_all(const std::string& text, SnapshotError* error = nullptr) {
    std::istringstream in(text);
    SnapshotReader reader(in);
    std::vector<Snapshot> found;
    Snapshot snapshot;
    while (reader.next(snapshot)) found.push_back(snapshot);
    if (error) *error = reader.error();
    return found;
}

TEST(SnapshotReader, ReadsFenLinesAndPositionTextsWithCommentsBetween) {
    const std::string text =
        std::string("# a game\n\n") + kInitialText +
        "  # the same after 1. e4, as FEN\r\n"
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\r\n"
        "\t\n"
        "After 1... e5 >black\r\nrnbqkbnr\r\npppp-ppp\r\n--------\r\n----p---\r\n"
        "----P---\r\n--------\r\nPPPP-PPP\r\nRNBQKBNR   \r\n";
    SnapshotError error;
    const std::vector<Snapshot> found = read_all(text, &error);
    EXPECT_TRUE(error.reason.empty()) << error.reason;
    ASSERT_EQ(found.size(), 3u);

    EXPECT_EQ(found[0].line, 3);
    EXPECT_FALSE(found[0].from_fen);
    EXPECT_EQ(found[0].pos, initial_position());  // castling inferred, counters 0 and 1

    EXPECT_EQ(found[1].line, 13);
    EXPECT_TRUE(found[1].from_fen);
    EXPECT_EQ(found[1].pos.ep, make_square(4, 2));  // a FEN is taken whole

    EXPECT_EQ(found[2].line, 15);
    EXPECT_EQ(fen_text(found[2].pos),
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    for (const Snapshot& s : found) EXPECT_TRUE(s.playable);
}

TEST(SnapshotReader, KeepsThePlacementOfABoardThatCannotBePlayedFrom) {
    const std::string text =
        "Lifted "
        ">black\nrnbq-bnr\npppppppp\n--------\n--------\n----P---\n--------\nPPPP-PPP\nRNBQKBNR\n";
    const std::vector<Snapshot> found = read_all(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].playable);
    EXPECT_EQ(found[0].problem, "Black has no king");
    EXPECT_EQ(found[0].pos.side, BLACK);
    EXPECT_EQ(std::popcount(found[0].pos.occupied()), 31);
    EXPECT_EQ(found[0].pos.at(make_square(4, 3)), piece_code(WHITE, PAWN));
    EXPECT_EQ(found[0].pos.at(make_square(4, 7)), EMPTY);
}

TEST(SnapshotReader, StopsAtWhatItCannotReadAndNamesTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t read;  // snapshots before the error
        long line;
        const char* reason;
    };
    const std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n";
    const Case cases[] = {
        {"malformed FEN", fen + "\n4k3/8/8/8/8/8/8/4K3 x - - 0 1\n" + fen, 1, 3,
         "malformed FEN: field 2 (side to move): \"x\" is not w or b"},
        {"cut short", fen + "To move >WHITE\nrnbqkbnr\npppppppp\n", 1, 2,
         "position cut short (fewer than 64 cells)"},
        {"a rank missing",
         std::string("To move >WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n") +
             "PPPPPPPP\nRNBQKBNR\n" + kInitialText,
         0, 1, "the board ran into the header on line 9 (is a rank missing?)"},
        {"a move instead of a position", fen + "1. e4\n", 1, 2,
         "not a FEN, a position header (a line with \">\") or a comment"},
        {"a 65th cell",
         fen + "To move >WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n--------\n"
               "PPPPPPPP\nRNBQKBNRr\n",
         1, 10, "text after the 64th cell of the position on line 2"},
        {"no side",
         fen + "To move >\x01green and a long word that goes on for ever\n" +
             std::string(kInitialText).substr(15),
         1, 2,
         "side to move \"\\x01green and a long word that goes on for ...\" (44 bytes) is neither "
         "WHITE "
         "nor BLACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotError error;
        EXPECT_EQ(read_all(c.text, &error).size(), c.read);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, c.reason);
    }
}

}  // namespace
}  // namespace mh
