// The adapters between the design's records and the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "notation.h"
#include "position_text.h"
#include "records.h"
#include "rules_helpers.h"
#include "state_helpers.h"
#include "support/board_readers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

TEST(Notation, MoveRecordOfRulesMoves) {
    struct Case {
        const char* fen;
        const char* uci;
        // Squares are {file, rank} from 0, so g1 is {6, 0}. After them come the castling flag, the
        // promotion piece, the castling rook's square and the side. The flag decides whether the
        // rook's square counts: {0, 0} is a1 when White castles queenside, and just a filler in a
        // move that is no castling. A promoting move keeps PAWN as its piece.
        Move want;
    };
    const Case cases[] = {
        {kInitialFen, "g1f3", {KNIGHT, {6, 0}, {5, 2}, 0, 0, {0, 0}, WHITE}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
         "e8g8",
         {KING, {4, 7}, {6, 7}, 1, 0, {7, 7}, BLACK}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         "e1c1",
         {KING, {4, 0}, {2, 0}, 1, 0, {0, 0}, WHITE}},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         "b7b8n",
         {PAWN, {1, 6}, {1, 7}, 0, KNIGHT, {0, 0}, WHITE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.uci);
        const Position pos = fen(c.fen);
        MovePtr record(move_record(pos, *move_from_uci(pos, c.uci)));
        // Compared as printed text, so a failure shows both moves in readable form.
        std::ostringstream got, want;
        move_print(record.get(), got);
        move_print(&c.want, want);
        EXPECT_EQ(got.str(), want.str());
    }
}

TEST(RulesPosition, FromStateAndFromTextAgreeWithFen) {
    BM_init();
    const std::string text =
        "To move "
        ">BLACK\nr---k--r\npppppppp\n--------\n--------\n----P---\n--------\nPPPP-PPP\nRNBQK--R\n";
    StatePtr state = testing::read_state(text);
    std::string error;
    // Must hold a value before the last check, where two empty results would also compare equal.
    const std::optional<Position> from_state = position_from_state(state.get(), &error);
    ASSERT_TRUE(from_state.has_value()) << error;
    // Castling rights come from the kings and rooks on their home squares; no en passant.
    EXPECT_EQ(fen_text(*from_state), "r3k2r/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQK2R b KQkq - 0 1");

    // The same text again, this time through the scanner and not through a State; both ways must
    // give the same whole position.
    std::istringstream in(text);
    PositionTextReader reader(in);
    PositionText scanned;
    ASSERT_EQ(reader.read(scanned), ReadStatus::Ok);
    EXPECT_EQ(position_from_text(scanned, &error), from_state);
}

// The State reader and the rules' placement reader take every position text
// alike: the fixtures, every input of the move_handler cases, and random
// boards of piece letters, other letters and "-" with a valid or invalid side.
TEST(BoardReaders, StateAndPlacementAgree) {
    std::vector<std::string> files;
    for (const char* name : {"initial.txt", "initial_crlf.txt", "initial_one_cell_per_line.txt",
                             "initial_one_line.txt", "initial_spaced.txt", "two_positions.txt"})
        files.push_back(testing::fixture_path(name));
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MH_SOURCE_DIR) +
                                                                 "/tests/e2e/move_handler_cases"))
        if (std::filesystem::exists(entry.path() / "in.txt"))
            files.push_back((entry.path() / "in.txt").string());
    int positions = 0;
    for (const std::string& file : files) {
        // One reader serves the whole file, since a file may hold several positions and each read
        // goes on where the last one ended.
        std::istringstream in(testing::read_file(file));
        PositionTextReader reader(in);
        PositionText text;
        for (int n = 1; reader.read(text) == ReadStatus::Ok; ++n, ++positions) {
            SCOPED_TRACE(file + " position " + std::to_string(n));
            EXPECT_EQ(testing::board_readers_differ(text), "");
        }
    }
    // Guards against an empty pass: if the folder held no cases or the reads failed at once, the
    // loop above would compare nothing and still succeed.
    EXPECT_GT(positions, 60);

    // A fixed seed, with plain remainders in place of a library distribution, gives the same 300
    // boards on every platform.
    std::mt19937 random(17);
    // One letter in 15 is x, about four on a board of 64 cells, so nearly every board has a letter
    // that is no piece; the dash is listed twice to leave more cells empty.
    const std::string letters = "KQRBNPkqrbnp-x-";
    const char* sides[] = {"WHITE", "black", "GREEN", ""};
    for (int n = 0; n < 300; ++n) {
        PositionText text;
        text.side_word = sides[random() % 4];
        for (char& cell : text.cells) cell = letters[random() % letters.size()];
        // The length is passed because the cells have no terminating null.
        SCOPED_TRACE(text.side_word + " " + std::string(text.cells.data(), 64));
        EXPECT_EQ(testing::board_readers_differ(text), "");
    }
}

}  // namespace
}  // namespace mh
