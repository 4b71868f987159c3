// SAN and UCI, written and read.
#include <gtest/gtest.h>

#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

// Takes each move through both notations: the UCI text picks the legal move, the writer must give
// exactly the listed SAN, and reading that SAN must lead back to the same move.
TEST(Notation, SanAsPgnWritesIt) {
    struct Case {
        const char* fen;
        const char* uci;
        const char* san;
    };
    // A piece is told apart by file if that suffices, else by rank, else by both. With queens on
    // a4, h4 and a1 all reaching d4, the one on a4 shares its file with a1 and its rank with h4,
    // so it needs Qa4d4, while h4 needs only its file.
    const Case cases[] = {
        {kInitialFen, "g1f3", "Nf3"},
        {kInitialFen, "e2e4", "e4"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "exd6"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R2K3R b kq - 0 1", "e8c8", "O-O-O+"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", "b8=Q+"},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", "bxa8=N"},
        // Disambiguation: by file, by rank, by both; and none when the other
        // piece's move is not legal (it is pinned).
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "a1d1", "Rad1"},
        {"4k3/R7/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", "R1a4"},
        {"6k1/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "a4d4", "Qa4d4"},
        {"6k1/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "h4d4", "Qhd4"},
        {"6k1/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "a1d4", "Q1d4"},
        {"4k3/8/8/8/1b6/8/3N4/4K1N1 w - - 0 1", "g1f3", "Nf3"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.uci);
        const Position pos = fen(c.fen);
        const std::optional<ChessMove> move = move_from_uci(pos, c.uci);
        ASSERT_TRUE(move.has_value());
        EXPECT_EQ(san_text(pos, *move), c.san);
        EXPECT_EQ(move_from_san(pos, c.san), move);
    }
}

// Accepts variations in spelling: a trailing !?, more origin squares than needed, zeros for
// castling, and a promotion without the equals sign.
TEST(Notation, SanReaderIsLenientButNotGuessing) {
    const Position start = fen(kInitialFen);
    EXPECT_EQ(move_from_san(start, "Nf3!?"), move_from_uci(start, "g1f3"));
    EXPECT_EQ(move_from_san(start, "Ng1f3"), move_from_uci(start, "g1f3"));
    const Position castle = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(move_from_san(castle, "0-0"), move_from_uci(castle, "e1g1"));
    const Position promote = fen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(move_from_san(promote, "b8N"), move_from_uci(promote, "b7b8n"));

    // pos is a reference, so each position used in the table must be a named local that outlives
    // it, not a temporary.
    struct Case {
        const Position& pos;
        const char* san;
        const char* error;
    };
    const Position two_rooks = fen("4k3/8/8/8/8/8/4K3/R6R w - - 0 1");
    // The messages separate text that can't be parsed from moves that don't fit the position.
    // Plain b8 falls in the second group, because a pawn reaching the last rank must name its new
    // piece.
    const Case cases[] = {
        {start, "Nf4", "\"Nf4\" is not a legal move here"},
        {start, "O-O", "\"O-O\" is not a legal move here"},
        {start, "e9", "\"e9\" names no square to move to"},
        {start, "x", "\"x\" is not a move"},
        {start, "Ke2=Q", "\"Ke2=Q\" has a promotion that cannot be"},
        {two_rooks, "Rd1", "\"Rd1\" is ambiguous"},
        {promote, "b8", "\"b8\" is not a legal move here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.san);
        // Fresh for each case, so a message can't carry over from the previous one.
        std::string error;
        EXPECT_FALSE(move_from_san(c.pos, c.san, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

TEST(Notation, UciReaderRefusesWhatIsNotALegalMove) {
    const Position start = fen(kInitialFen);
    // In turn: empty, too short, a pawn going three squares, a promotion short of the last rank, a
    // file off the board, an unknown suffix, and a move of the side not on turn.
    for (const char* text : {"", "e2", "e2e5", "e2e4q", "i2i4", "e2e4x", "e7e5"})
        EXPECT_FALSE(move_from_uci(start, text).has_value()) << text;
    // Promoting to a rook shows that the suffix follows the chosen piece.
    EXPECT_EQ(uci_text(*move_from_uci(fen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"), "b7b8r")), "b7b8r");
}

}  // namespace
}  // namespace mh
