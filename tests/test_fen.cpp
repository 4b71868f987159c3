// FEN: written and read back, and every malformed field named.
#include <gtest/gtest.h>

#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

// Each text must come back byte for byte, so the list holds only texts already in the form the
// writer emits: six fields, parted by single spaces.
TEST(Fen, WritesWhatItReads) {
    for (const char* text :
         {kInitialFen, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
          "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
          "8/8/8/8/4k3/8/8/4K3 b - - 99 140"})
        EXPECT_EQ(fen_text(fen(text)), text);
    // The clock and move number may be left out.
    EXPECT_EQ(fen_text(fen("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -")),
              "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");
    // This compares positions instead of text. A mistake made alike in reading and in writing
    // would cancel out in the round trips above, but shows here.
    EXPECT_EQ(fen(kInitialFen), initial_position());
}

TEST(Fen, FieldsEndAtAnyBlank) {
    // Tabs, a carriage return and runs of blanks part the fields as a space
    // does, after a long placement as after a short one.
    const std::string initial = kInitialFen;
    // The three texts cover tabs alone, leading and repeated blanks with a carriage return at the
    // very end, and a carriage return right after the placement. All must yield the same position,
    // written back with single spaces.
    for (const std::string& text :
         {std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw\tKQkq\t-\t0\t1"),
          std::string("  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR   w KQkq - 0 1\r"),
          std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\r w KQkq - 0 1")}) {
        SCOPED_TRACE(text);
        std::string error;
        const std::optional<Position> pos = position_from_fen(text, &error);
        // An assertion is needed here, since the next line dereferences the optional; on failure
        // it prints the reader's own message.
        ASSERT_TRUE(pos.has_value()) << error;
        EXPECT_EQ(fen_text(*pos), initial);
        // The quick test has to accept the same blanks as the reader, or a caller that asks it
        // first would turn away text the reader can take.
        EXPECT_TRUE(looks_like_fen(text));
    }
    // A placement alone, and a line of words that is no FEN.
    EXPECT_TRUE(placement_from_fen_line("8/8/8/8/8/8/8/K6k\t").has_value());
    // There are seven slashes in all, as in a real placement, but the blank leaves only six in the
    // first field. Counting slashes over the whole line would wrongly accept it.
    EXPECT_FALSE(looks_like_fen("a/b/c/d/e/f/g h/i"));
    EXPECT_FALSE(looks_like_fen("   "));
}

TEST(Fen, RefusesMalformedTextNamingTheField) {
    struct Case {
        const char* fen;
        const char* error;
    };
    // Many rows sit just past a limit: 7 and 9 squares in a rank, 7 and 9 ranks, 1000001 where
    // 1000000 is the most. The 99999999999 row does not fit in 32 bits and must be refused, not
    // wrapped into range. The bare "8/8/8/8/8/8/8/8" also lacks kings, yet the field count is what
    // gets reported, so that check has to come first.
    const Case cases[] = {
        {"", "empty"},
        {"8/8/8/8/8/8/8/8", "only 1 of its 4 to 6 fields"},
        {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "field 1 (placement): rank 7 has 7 squares, not 8"},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "field 1 (placement): \"9\" is not a count of empty squares (1 to 8)"},
        {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "field 1 (placement): rank 7 has more than 8 squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
         "field 1 (placement): only 7 ranks, not 8"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
         "field 1 (placement): more than 8 ranks"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPXPPPP/RNBQKBNR w KQkq - 0 1",
         "field 1 (placement): unknown piece letter \"X\""},
        {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",
         "field 1 (placement): Black has no king"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1",
         "field 1 (placement): White has 2 kings"},
        // More legal moves than any game reaches: refused for their material.
        {"BQQQQQQQ/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/BR5Q/kBQQQKQQ w - - 0 1",
         "field 1 (placement): White has 28 pieces"},
        {"BQQQQQQ1/Q6Q/Q6Q/7Q/Q6Q/Q6Q/BR5Q/kBQQQKQQ w - - 0 1",
         "field 1 (placement): White has 26 pieces"},
        {"BQQQQQQ1/Q4n1Q/Q4Q1Q/Q6Q/Q6Q/Q6Q/BR5Q/kBQQQKQQ b - - 0 1",
         "field 1 (placement): White has 28 pieces"},
        {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "field 1 (placement): a pawn stands on a1"},
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1",
         "field 1 (placement): the side not to move (White) is in check"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
         "field 2 (side to move): \"x\" is not w or b"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1",
         "field 3 (castling): \"KQkx\" is not \"-\" or letters of KQkq"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KK - 0 1",
         "field 3 (castling): \"KK\" repeats \"K\""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1",
         "field 3 (castling): \"K\" but the king or rook is not on its home square"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",
         "field 4 (en passant): \"e9\" is not \"-\" or a square"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e4 0 1",
         "field 4 (en passant): \"e4\" is not on rank 3 with Black to move"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1",
         "field 4 (en passant): \"e3\" does not lie behind a pawn that just moved two squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1",
         "field 5 (half-move clock): \"-1\" is not a whole number from 0 to 1000000"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1000001 1",
         "field 5 (half-move clock): \"1000001\" is not a whole number from 0 to 1000000"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0",
         "field 6 (move number): \"0\" is not a whole number from 1 to 1000000"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1000001",
         "field 6 (move number): \"1000001\" is not a whole number from 1 to 1000000"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 99999999999",
         "field 6 (move number): \"99999999999\" is not a whole number from 1 to 1000000"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 x", "7 fields, not 4 to 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // A fresh string for each case, so that a message left by an earlier row cannot satisfy a
        // later one.
        std::string error;
        EXPECT_FALSE(position_from_fen(c.fen, &error).has_value());
        // The whole message is compared, so any change of wording in the reader must be made in
        // the table too.
        EXPECT_EQ(error, c.error);
    }
}

// The strict reader and the placement reader get the same text, with e8 empty. The first must
// refuse it and the second accept it, which shows that they differ in the check of the board and
// not in the parsing of the fields.
TEST(Fen, PlacementReaderTakesABoardTheRulesCannotPlayFrom) {
    const char* const no_black_king = "rnbq1bnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQ - 0 1";
    std::string error;
    // Called without an error string, which is optional: a refusal must work without one.
    EXPECT_FALSE(position_from_fen(no_black_king).has_value());
    const std::optional<Position> placement = placement_from_fen(no_black_king, &error);
    ASSERT_TRUE(placement.has_value()) << error;
    // Side to move, castling rights and clocks survive as well, not just the pieces.
    EXPECT_EQ(fen_text(*placement), no_black_king);
    // The bare reason is expected here; the "field 1 (placement): " in front of it, seen in the
    // table above, appears only in the strict reader's message.
    EXPECT_EQ(position_problem(*placement), "Black has no king");
    // Every other field is still checked.
    EXPECT_FALSE(
        placement_from_fen("rnbq1bnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQk - 0 1", &error));
    // Black's rook does stand on h8, so it is the empty e8 that makes "k" wrong. White's "KQ"
    // passes, as its king and rooks are at home.
    EXPECT_EQ(error, "field 3 (castling): \"k\" but the king or rook is not on its home square");
}

}  // namespace
}  // namespace mh
