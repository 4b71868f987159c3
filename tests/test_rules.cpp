// The rules layer: attack tables, FEN, legal moves, notation and the move
// record, checked against known counts and by round trips over move trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fen.h"
#include "movegen.h"
#include "notation.h"
#include "read_from_file.h"
#include "records.h"
#include "state_helpers.h"

namespace mh {
namespace {

// Checks a chess rules library mostly through text: a FEN string is turned into a Position by the
// fen() helper, a move is named in UCI, and the result is compared as FEN, SAN or an exact error
// message. Because of that, a fault in the FEN or UCI reader shows up in many tests at once, so
// failures in the Fen and UciReader tests are best looked at first. The perft table supplies both
// the node counts and the root positions for the move-tree round trips. The last tests join the
// rules to the older State, Move and text-reader types, and they call BM_init before using them.
const char* const kInitialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The positions every move generator is checked on, with their counts.
struct PerftCase {
    // Some of the texts below stop after the en passant field, so these cases also lean on the
    // reader's defaults for the clock and move number.
    const char* fen;
    // Depth d is stored at index d - 1: for the initial position counts[0] is 20 and counts[2] is
    // 8902. The length of the list sets how deep the test goes, so adding an entry multiplies the
    // running time by roughly the number of moves per position.
    std::vector<std::uint64_t> counts;  // depth 1, 2, ...
};
const std::vector<PerftCase> kPerftCases = {
    {kInitialFen, {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594}},
};

// Reads a position that the test expects to be valid. A refusal is recorded as a failure with the
// text and the reader's message, but it does not stop the caller, which goes on with
// empty_position(). Use position_from_fen directly where a refusal is the expected result.
Position fen(const std::string& text) {
    std::string error;
    std::optional<Position> pos = position_from_fen(text, &error);
    EXPECT_TRUE(pos.has_value()) << text << ": " << error;
    return pos.value_or(empty_position());
}

// Calls visit(position, move) for every legal move in the tree to `depth`.
void walk(const Position& pos, int depth,
          const std::function<void(const Position&, ChessMove)>& visit) {
    // The visit comes before the descent, so inner moves are reported as well as those at the last
    // level. At depth 3 from the initial position that makes 20 + 400 + 8902 = 9322 calls, whereas
    // perft at depth 3 gives 8902.
    if (depth == 0) return;
    MoveList list;
    generate_legal(pos, list);
    for (ChessMove move : list) {
        visit(pos, move);
        // play returns a new position, so pos and the list being looped over stay valid for the
        // remaining moves and nothing has to be undone after the recursion.
        walk(play(pos, move), depth - 1, visit);
    }
}

TEST(Perft, PublishedCounts) {
    for (const PerftCase& c : kPerftCases) {
        const Position pos = fen(c.fen);
        // Shallow depths run first, so the first trace that fails gives the smallest depth at
        // which the generator goes wrong, which is the easiest one to search by hand.
        for (std::size_t depth = 1; depth <= c.counts.size(); ++depth) {
            SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(depth));
            EXPECT_EQ(perft(pos, static_cast<int>(depth)), c.counts[depth - 1]);
        }
    }
}

TEST(Attacks, KingAndKnightAgreeWithTheShippedMoveTable) {
    // The table reader is given no path, so the working directory is what leads it to its data.
    // The old directory is put back before the comparisons, because it belongs to the whole
    // process and later tests would otherwise run in the source tree.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(MH_SOURCE_DIR);
    MoveTable table{};
    Read_all_possible_moves(table);
    std::filesystem::current_path(saved);
    for (Square sq = 0; sq < 64; ++sq) {
        SCOPED_TRACE(square_text(sq));
        // The table is indexed by piece, file and rank. Subtracting KING makes the piece index
        // start at 0, so this relies on the piece constants used here being numbered from KING
        // upwards in the table's order.
        EXPECT_EQ(king_attacks(sq), table[KING - KING][file_of(sq)][rank_of(sq)]);
        EXPECT_EQ(knight_attacks(sq), table[KNIGHT - KING][file_of(sq)][rank_of(sq)]);
        // On an empty board the sliding tables give the table's moves too.
        EXPECT_EQ(rook_attacks(sq, 0), table[ROCK - KING][file_of(sq)][rank_of(sq)]);
        EXPECT_EQ(bishop_attacks(sq, 0), table[BISHOP - KING][file_of(sq)][rank_of(sq)]);
        EXPECT_EQ(queen_attacks(sq, 0), table[QUEEN - KING][file_of(sq)][rank_of(sq)]);
    }
}

TEST(Attacks, SlidingTablesMatchRayTracingOnRandomOccupancies) {
    // A fixed seed gives the same boards on every run, so a failure can be repeated. It must not
    // be zero: the shifts and exclusive-ors below would then return zero for ever.
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        // A bit survives the AND only if both draws have it set, about one time in four, which
        // leaves around 16 occupied squares out of 64. A single draw would fill about 32, and most
        // rays would end after a step or two. The two calls may run in either order without
        // changing the result.
        const BMAP occupied = next() & next();
        const Square sq = static_cast<Square>(next() % 64);
        // The slow functions serve as the reference answer. ASSERT ends the test at the first
        // mismatch, since a broken table could otherwise print thousands of failures.
        ASSERT_EQ(rook_attacks(sq, occupied), slow_rook_attacks(sq, occupied)) << sq;
        ASSERT_EQ(bishop_attacks(sq, occupied), slow_bishop_attacks(sq, occupied)) << sq;
    }
}

TEST(Attacks, BetweenAndLine) {
    // make_square takes file then rank, both from 0, so a4 is (0, 3) and b6 is (1, 5).
    const Square a1 = make_square(0, 0), d4 = make_square(3, 3), h8 = make_square(7, 7);
    const Square a4 = make_square(0, 3), b6 = make_square(1, 5);
    // The two end squares are left out: between a1 and d4 lie just b2 and c3.
    EXPECT_EQ(between_bb(a1, d4), square_bb(make_square(1, 1)) | square_bb(make_square(2, 2)));
    EXPECT_EQ(between_bb(a1, a4), square_bb(make_square(0, 1)) | square_bb(make_square(0, 2)));
    EXPECT_EQ(between_bb(a1, b6), 0u);  // not on one line
    // A line runs from edge to edge whatever two of its squares name it. Both d4-h8 and a1-d4 give
    // the full long diagonal, ends included, which is why the next check counts 8 squares.
    EXPECT_EQ(line_bb(d4, h8), line_bb(a1, d4));
    EXPECT_EQ(std::popcount(line_bb(a1, h8)), 8);
    EXPECT_EQ(line_bb(a1, b6), 0u);
}

// Every move of these trees gives a sound position that FEN writes and reads
// back unchanged, leaves the position it was played on as it was, and has a
// SAN and a UCI text that read back as the same move.
TEST(MoveTree, PlayFenSanAndUciRoundTrips) {
    for (const PerftCase& c : kPerftCases) {
        SCOPED_TRACE(c.fen);
        const Position root = fen(c.fen);
        // Three plies are enough to reach replies to the special moves in these roots while
        // keeping the tree small, as every node goes through several parses. An ASSERT inside the
        // lambda returns from the lambda alone, so the walk carries on with the next move after a
        // failure.
        walk(root, 3, [](const Position& pos, ChessMove move) {
            // The copy is taken before play so that a change made through shared or cached data
            // would show up in the comparison, even though pos is const here.
            const Position before = pos;
            const Position next = play(pos, move);
            ASSERT_EQ(pos, before);
            ASSERT_TRUE(is_consistent(next)) << fen_text(pos) << " " << uci_text(move);
            // If the written FEN is refused, the helper reports the reason and returns the empty
            // position, so this comparison then fails too.
            ASSERT_EQ(fen(fen_text(next)), next) << fen_text(next);

            const std::string san = san_text(pos, move);
            std::string error;
            const std::optional<ChessMove> back = move_from_san(pos, san, &error);
            ASSERT_TRUE(back.has_value()) << fen_text(pos) << " " << san << ": " << error;
            ASSERT_EQ(*back, move) << fen_text(pos) << " " << san;
            // The left side is an optional. An empty one never equals a move, so a refused text
            // fails here without being dereferenced.
            ASSERT_EQ(move_from_uci(pos, uci_text(move)), move) << fen_text(pos);
        });
    }
}

TEST(Fen, WritesWhatItReads) {
    // The output must match character for character, so the writer has to keep castling letters in
    // KQkq order, use "-" for an absent field, and write both counters. The rows cover rights held
    // by one side only, an en passant square, and counters of more than one digit.
    for (const char* text :
         {kInitialFen, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
          "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
          "8/8/8/8/4k3/8/8/4K3 b - - 99 140"})
        EXPECT_EQ(fen_text(fen(text)), text);
    // The clock and move number may be left out.
    EXPECT_EQ(fen_text(fen("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -")),
              "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");
    // Ties the position built in code to the one read from text, so the two cannot drift apart.
    EXPECT_EQ(fen(kInitialFen), initial_position());
}

TEST(Fen, RefusesMalformedTextNamingTheField) {
    struct Case {
        const char* fen;
        const char* error;
    };
    // Rows follow the order of the fields, and apart from the field count errors each spoils one
    // thing, so that the expected message is the first one the reader can reach. When Black's king
    // is removed, for example, the castling field is cut to KQ, leaving no second fault. The e3
    // row has the right rank for Black to move but no pawn on e4, so it gets past the rank check
    // and fails on the pawn.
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
         "field 5 (half-move clock): \"-1\" is not a whole number from 0"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0",
         "field 6 (move number): \"0\" is not a whole number from 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 x", "7 fields, not 4 to 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        std::string error;
        EXPECT_FALSE(position_from_fen(c.fen, &error).has_value());
        // The full message is compared, so rewording an error in the reader means changing this
        // table as well.
        EXPECT_EQ(error, c.error);
    }
}

TEST(Fen, PlacementReaderTakesABoardTheRulesCannotPlayFrom) {
    // The rights are KQ because Black, without a king, can hold none. The last check adds k to the
    // same board to show that a castling claim is still tested against the pieces.
    const char* const no_black_king = "rnbq1bnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQ - 0 1";
    std::string error;
    EXPECT_FALSE(position_from_fen(no_black_king).has_value());
    const std::optional<Position> placement = placement_from_fen(no_black_king, &error);
    ASSERT_TRUE(placement.has_value()) << error;
    EXPECT_EQ(fen_text(*placement), no_black_king);
    // position_problem gives the bare reason. The FEN reader's message for the same fault carries
    // the prefix "field 1 (placement): ".
    EXPECT_EQ(position_problem(*placement), "Black has no king");
    // Every other field is still checked.
    EXPECT_FALSE(
        placement_from_fen("rnbq1bnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQk - 0 1", &error));
    EXPECT_EQ(error, "field 3 (castling): \"k\" but the king or rook is not on its home square");
}

// Legal-move details that perft counts would only show as a wrong number.
TEST(LegalMoves, SpecialCases) {
    struct Case {
        const char* fen;
        const char* uci;
        bool legal;
    };
    // Many rows come in pairs that differ in one detail, so a failure points at one rule. With the
    // king on a5 and a rook on h5, e5d6 takes both the d5 and e5 pawns off rank 5 and opens the
    // rank to the king. The e2 knight is refused because the queen on h1 gives check along rank 1
    // and g3 blocks nothing. For e1f1, the king itself shields f1 from the rook on a1, so attacks
    // must be computed with the king lifted off its old square.
    const Case cases[] = {
        // Castling: not out of, through or into check; not with a piece between.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", "e1g1", false},
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", "e1g1", false},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1c1", false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", true},
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false},  // in check
        {"4k3/5r2/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false},  // through f1
        {"4k3/6r1/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false},  // into g1
        {"4k3/1r6/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", true},   // b1 attacked: allowed
        {"4k3/3r4/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", false},  // through d1
        // En passant, including the capture that uncovers the king on the rank.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", true},
        {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 2", "e5d6", false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", "e5d6", false},
        // The pawn that just moved two squares gives check: taking it en passant answers it.
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", true},
        // Pinned pieces move only along the pin.
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", true},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", false},
        {"4k3/8/8/8/8/8/4N3/4K2q w - - 0 1", "e2g3", false},
        {"4k3/8/8/8/8/8/8/r2NK3 w - - 0 1", "d1c3", false},
        // The king may not step along the line of the piece checking it.
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1", false},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1e2", true},
        // Promotions, to each piece.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", true},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", true},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", false},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.uci);
        // The reader returns a value only for a legal move, so has_value() is the legality test.
        // An ill-formed move text would also count as not legal, so rows expecting false need a
        // well-formed move to prove anything about the rules, apart from the row that omits the
        // promotion letter.
        EXPECT_EQ(move_from_uci(fen(c.fen), c.uci).has_value(), c.legal);
    }
}

TEST(LegalMoves, PlayHandlesEverySpecialMove) {
    struct Case {
        const char* fen;
        const char* uci;
        const char* after;
    };
    // Comparing the whole FEN also checks the side effects. Castling at clock 5 gives 6, while a
    // capture or pawn move gives 0. The move number rises only after Black's move, 9 to 10 for
    // e8c8. Taking a8 with the a1 rook costs both sides a right, KQkq to Kk. After e2e4 the square
    // e3 is written even though no black pawn could take there.
    const Case cases[] = {
        {kInitialFen, "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 9", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 6 9"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 9", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 6 10"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 2"},
        {"r3k3/1P6/8/8/8/8/8/4K3 w q - 3 40", "b7a8n", "N3k3/8/8/8/8/8/8/4K3 b - - 0 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.uci);
        const Position pos = fen(c.fen);
        const std::optional<ChessMove> move = move_from_uci(pos, c.uci);
        // Ends the test before the optional is dereferenced, so a row with an illegal move fails
        // cleanly.
        ASSERT_TRUE(move.has_value());
        EXPECT_EQ(fen_text(play(pos, *move)), c.after);
    }
}

TEST(LegalMoves, CheckmateStalemateAndCheck) {
    EXPECT_EQ(game_status(fen(kInitialFen)), GameStatus::Ongoing);
    // Fool's mate.
    const Position mated = fen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    // in_check looks at the side to move, here White.
    EXPECT_TRUE(in_check(mated));
    EXPECT_EQ(game_status(mated), GameStatus::Checkmate);
    // The queen on f7 covers g8, g7 and h7 but not h8 itself, so Black has no move and is not in
    // check. That one difference separates stalemate from checkmate.
    const Position stalemate = fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_FALSE(in_check(stalemate));
    EXPECT_EQ(game_status(stalemate), GameStatus::Stalemate);
    EXPECT_EQ(game_status(fen("4k3/8/8/8/8/8/8/4K2R b - - 0 1")), GameStatus::Ongoing);
}

TEST(Notation, SanAsPgnWritesIt) {
    struct Case {
        const char* fen;
        const char* uci;
        const char* san;
    };
    // The three queens on a4, h4 and a1 can all reach d4. The one on h4 is alone on its file, so
    // the file is enough. The one on a1 shares file a but not its rank, so the rank is used. The
    // one on a4 shares its file with a1 and its rank with h4, so it needs both. In the knight row,
    // the bishop on b4 pins d2 to the king on e1, so g1f3 needs no extra letter.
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
        // Reads the expected text rather than the writer's output, so the reader is checked even
        // when san_text is wrong.
        EXPECT_EQ(move_from_san(pos, c.san), move);
    }
}

TEST(Notation, SanReaderIsLenientButNotGuessing) {
    const Position start = fen(kInitialFen);
    // The reader drops a trailing "!?", takes more origin detail than is needed, accepts zeros for
    // castling, and allows a promotion letter without "=".
    EXPECT_EQ(move_from_san(start, "Nf3!?"), move_from_uci(start, "g1f3"));
    EXPECT_EQ(move_from_san(start, "Ng1f3"), move_from_uci(start, "g1f3"));
    const Position castle = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(move_from_san(castle, "0-0"), move_from_uci(castle, "e1g1"));
    const Position promote = fen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(move_from_san(promote, "b8N"), move_from_uci(promote, "b7b8n"));

    struct Case {
        // A reference, so the positions named by the rows must be declared before the table and
        // live as long as it does.
        const Position& pos;
        const char* san;
        const char* error;
    };
    const Position two_rooks = fen("4k3/8/8/8/8/8/4K3/R6R w - - 0 1");
    // The reader refuses instead of picking a likely move: two rooks that reach d1 make "Rd1"
    // ambiguous, and "b8" without a piece letter is not taken to mean a queen.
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
        std::string error;
        EXPECT_FALSE(move_from_san(c.pos, c.san, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

TEST(Notation, UciReaderRefusesWhatIsNotALegalMove) {
    const Position start = fen(kInitialFen);
    // These cover text that is too short, a pawn step that cannot be made, a promotion letter on
    // an ordinary move, a file outside a to h, a stray last character, and a black move with White
    // to play.
    for (const char* text : {"", "e2", "e2e5", "e2e4q", "i2i4", "e2e4x", "e7e5"})
        EXPECT_FALSE(move_from_uci(start, text).has_value()) << text;
    EXPECT_EQ(uci_text(*move_from_uci(fen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"), "b7b8r")), "b7b8r");
}

TEST(Notation, MoveRecordOfRulesMoves) {
    struct Case {
        const char* fen;
        const char* uci;
        // Squares are file and rank from 0, so g1 is {6, 0}. When castling, the flag is 1 and the
        // last square is the rook's starting one: {7, 7} for e8g8. For e1c1 that square is a1, {0,
        // 0}, the same value other moves carry, so the flag is what tells them apart. A promotion
        // keeps PAWN as the moving piece and puts the new piece in its own field.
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
        // MovePtr takes ownership of the record that move_record returns. The UCI result is
        // dereferenced unchecked, so rows in this table must name legal moves.
        MovePtr record(move_record(pos, *move_from_uci(pos, c.uci)));
        std::ostringstream got, want;
        // Both records are printed by the same function and compared as text, which makes a
        // mismatch readable and limits the check to what move_print writes.
        move_print(record.get(), got);
        move_print(&c.want, want);
        EXPECT_EQ(got.str(), want.str());
    }
}

TEST(RulesPosition, FromStateAndFromTextAgreeWithFen) {
    // Runs before the first State is read.
    BM_init();
    const std::string text =
        "To move "
        ">BLACK\nr---k--r\npppppppp\n--------\n--------\n----P---\n--------\nPPPP-PPP\nRNBQK--R\n";
    StatePtr state = testing::read_state(text);
    std::string error;
    const std::optional<Position> from_state = position_from_state(state.get(), &error);
    ASSERT_TRUE(from_state.has_value()) << error;
    // Castling rights come from the kings and rooks on their home squares; no en passant.
    EXPECT_EQ(fen_text(*from_state), "r3k2r/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQK2R b KQkq - 0 1");

    std::istringstream in(text);
    PositionTextReader reader(in);
    PositionText scanned;
    ASSERT_EQ(reader.read(scanned), ReadStatus::Ok);
    // Two optionals are compared, so a refusal here fails as well, since from_state is known to
    // hold a value by now.
    EXPECT_EQ(position_from_text(scanned, &error), from_state);
}

TEST(RulesPosition, RefusesWhatCannotBePlayedFrom) {
    BM_init();
    struct Case {
        const char* board;
        const char* side;
        const char* error;
    };
    // These boards are one row of 64 characters from a8 to h1, so index 4 is e8 and index 60 is 7
    // * 8 + 4, e1. In the last row the rook on a8 sees the king on e8 along an empty rank while
    // White is to move.
    const Case cases[] = {
        {"----k-------------------------------------------------------K---", "GREEN",
         "side to move \"GREEN\" is neither WHITE nor BLACK"},
        {"----k-----------------------------------------------------------", "WHITE",
         "White has no king"},
        {"----k-----------------------------------------------------K-K---", "WHITE",
         "White has 2 kings"},
        {"----k-------------------------------------------------------K--P", "WHITE",
         "a pawn stands on h1"},
        {"R---k-------------------------------------------------------K---", "WHITE",
         "the side not to move (Black) is in check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::istringstream in(std::string("To move >") + c.side + "\n" + c.board + "\n");
        PositionTextReader reader(in);
        PositionText scanned;
        // Reading succeeds for every row, even with GREEN as the side: the text reader checks the
        // form, and position_from_text is where the rules refuse the content.
        ASSERT_EQ(reader.read(scanned), ReadStatus::Ok);
        std::string error;
        EXPECT_FALSE(position_from_text(scanned, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace mh
