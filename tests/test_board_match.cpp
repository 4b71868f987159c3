// Finding the legal move that gives a board, and naming the closest ones.
#include <gtest/gtest.h>

#include <string>

#include "board_match.h"
#include "fen.h"
#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

// The board of a FEN's placement as seen, whether or not it can be played from.
Position board(const char* placement) {
    std::string error;
    // The added fields complete the FEN; the tests pass these boards for their pieces, not for a
    // side to move or rights.
    const std::optional<Position> pos =
        placement_from_fen(std::string(placement) + " w - - 0 1", &error);
    EXPECT_TRUE(pos.has_value()) << placement << ": " << error;
    // EXPECT does not stop the test, so a refused placement has to yield some board: the empty
    // one.
    return pos.value_or(empty_position());
}

// A round trip: each named move is played, and move_to_board must recover that same move from the
// starting position and the resulting board.
TEST(BoardMatch, MoveToBoardFindsEveryKindOfMove) {
    struct Case {
        const char* name;
        const char* from;  // FEN
        const char* uci;   // the move whose result is the board sought
    };
    // a7a8q and a7a8n touch the same squares and differ just in the piece on a8, so occupancy
    // alone cannot decide. The number of changed squares varies too: two for a push, three for en
    // passant (e5, d5, d6) and four for castling.
    const Case cases[] = {
        {"pawn push", kInitialFen, "e2e3"},
        {"double step", kInitialFen, "e2e4"},
        {"knight", kInitialFen, "g1f3"},
        {"capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5"},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6"},
        {"promotion to queen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q"},
        {"promotion to knight", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n"},
        {"capture promoting", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8r"},
        {"kingside castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},
        {"queenside castling, black", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position pos = fen(c.from);
        const std::optional<ChessMove> move = move_from_uci(pos, c.uci);
        // ASSERT leaves the test at once, because the optional is dereferenced next; the remaining
        // cases are then not run.
        ASSERT_TRUE(move.has_value());
        const std::optional<ChessMove> found = move_to_board(pos, play(pos, *move));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(uci_text(*found), c.uci);
    }
}

TEST(BoardMatch, MoveToBoardRefusesWhatNoLegalMoveGives) {
    struct Case {
        const char* name;
        const char* from;  // FEN
        const char* seen;  // placement
    };
    // Several boards look like a played move but fail on the state of the position: d6 is no en
    // passant target, castling has no right, or it is the other side's turn. In the last one the
    // bishop goes from e2 to d1 and opens the e-file from the rook on e7 to its own king.
    const Case cases[] = {
        {"unchanged", kInitialFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
        {"rook jumps over a piece", "4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "R3k3/8/8/8/8/8/P7/4K3"},
        {"king three squares", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/1K6"},
        {"black moves when white is to move", kInitialFen,
         "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR"},
        {"en passant without the square", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1",
         "4k3/8/3P4/8/8/8/8/4K3"},
        {"castling without the right", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1",
         "r3k2r/8/8/8/8/8/8/R4RK1"},
        {"two moves at once", kInitialFen, "rnbqkbnr/pppppppp/8/8/4P3/5N2/PPPP1PPP/RNBQKB1R"},
        {"king left in check", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "4k3/4r3/8/8/8/8/8/3BK3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting position goes through fen, which expects a playable one; the seen board
        // goes through board, which needs just a placement.
        EXPECT_FALSE(move_to_board(fen(c.from), board(c.seen)).has_value());
    }
}

// Closeness is the number of squares on which the seen board differs from the board after a legal
// move, or from the unchanged board. Where no legal move exists, the text gives the way the game
// ended instead of a comparison.
TEST(BoardMatch, ClosestMovesText) {
    struct Case {
        const char* name;
        const char* from;  // FEN
        const char* seen;  // placement
        const char* want;
    };
    // In the first case b1c3 leaves one square wrong, h2, while the unchanged board would leave
    // three. For the jumping rook, the three rook moves each leave two wrong. With all white pawns
    // gone, each of the 16 pawn moves leaves eight wrong and a knight move ten, so 16 moves tie:
    // three are written out and 13 counted, each listing six squares and counting the other two.
    const Case cases[] = {
        {"a pawn not seen after the move", kInitialFen,
         "rnbqkbnr/pppppppp/8/8/8/2N5/PPPPPPP1/R1BQKBNR", "closest b1c3 (h2: expected P, found -)"},
        {"a piece of the side not to move lifted", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1",
         "4k3/8/8/8/8/8/8/4K3", "closest is the board unchanged (a1: expected R, found -)"},
        {"a rook jumping: several as close", "4k3/8/8/8/8/8/P7/R3K3 w - - 0 1",
         "R3k3/8/8/8/8/8/P7/4K3",
         "closest a1b1 (a8: expected -, found R; b1: expected R, found -), a1c1 (a8: expected "
         "-, found R; c1: expected R, found -), a1d1 (a8: expected -, found R; d1: expected R, "
         "found -)"},
        {"more as close than shown", kInitialFen, "rnbqkbnr/pppppppp/8/8/8/8/8/RNBQKBNR",
         "closest a2a3 (a3: expected P, found -; b2: expected P, found -; c2: expected P, found "
         "-; d2: expected P, found -; e2: expected P, found -; f2: expected P, found -; and 2 "
         "more squares), b2b3 (a2: expected P, found -; b3: expected P, found -; c2: expected "
         "P, found -; d2: expected P, found -; e2: expected P, found -; f2: expected P, found -; "
         "and 2 more squares), c2c3 (a2: expected P, found -; b2: expected P, found -; c3: "
         "expected P, found -; d2: expected P, found -; e2: expected P, found -; f2: expected "
         "P, found -; and 2 more squares), and 13 more as close"},
        {"checkmate", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "8/5ppp/8/8/8/8/8/6K1",
         "the game had ended (checkmate)"},
        {"stalemate", "7k/5Q2/8/8/8/8/8/6K1 b - - 0 1", "8/5Q2/8/8/8/8/8/6K1",
         "the game had ended (stalemate)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(closest_moves_text(fen(c.from), board(c.seen)), c.want);
    }
}

TEST(BoardMatch, DifferenceTextStopsAfterSixSquares) {
    const Position empty = board("4k3/8/8/8/8/8/8/4K3");
    const Position full = board("4k3/8/8/8/8/8/PPPPPPPP/4K3");
    // The first board is the expected one, the second the one found. Eight squares differ, a2 to
    // h2; six are written out and 8 - 6 = 2 are counted.
    EXPECT_EQ(board_difference_text(empty, full),
              "a2: expected -, found P; b2: expected -, found P; c2: expected -, found P; "
              "d2: expected -, found P; e2: expected -, found P; f2: expected -, found P; "
              "and 2 more squares");
    EXPECT_EQ(board_difference(full, full), 0U);
}

}  // namespace
}  // namespace mh
