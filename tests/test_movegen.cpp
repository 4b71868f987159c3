// The legal move generator: published perft counts, every special move,
// and round trips of play, FEN, SAN and UCI over whole move trees.
#include <gtest/gtest.h>

#include <set>

#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;
using testing::kPerftCases;
using testing::PerftCase;
using testing::walk;

TEST(Perft, PublishedCounts) {
    for (const PerftCase& c : kPerftCases) {
        const Position pos = fen(c.fen);
        for (std::size_t depth = 1; depth <= c.counts.size(); ++depth) {
            SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(depth));
            EXPECT_EQ(perft(pos, static_cast<int>(depth)), c.counts[depth - 1]);
        }
    }
}

// The most material the builders accept, placed for many moves: the list
// holds them all, lists them once each, and perft counts as other generators
// do.
TEST(Perft, MostMaterialTheBuildersAccept) {
    const PerftCase cases[] = {
        {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", {218, 99, 19073}},
        {"Kbnn1kb1/PP1q4/q4q2/2q4q/4q3/1q4q1/3q4/r6r b - - 0 1", {218, 99, 19073}},
        {"qqqrBbKb/1Q4Q1/3Q3R/Q4Q1n/2Q4B/q3Q2N/NQ4Rn/rqqQqqqk w - - 0 1", {208, 15294, 2625728}},
        {"b1q1r1b1/pPBP1P1P/k1N1NB1K/p2Q3p/pQ4Qp/p3Q2p/p1Q4R/r4Rnn w - - 0 1", {192, 3873, 661916}},
    };
    for (const PerftCase& c : cases) {
        SCOPED_TRACE(c.fen);
        const Position pos = fen(c.fen);
        MoveList list;
        generate_legal(pos, list);
        ASSERT_EQ(static_cast<std::uint64_t>(list.size()), c.counts[0]);
        std::set<std::uint16_t> distinct;
        for (ChessMove move : list) {
            EXPECT_TRUE(distinct.insert(move.bits()).second) << uci_text(move);
            // A piece of the side to move leaves its square for one it does not hold.
            EXPECT_TRUE(pos.bb[pos.side] & square_bb(move.from())) << uci_text(move);
            EXPECT_FALSE(pos.bb[pos.side] & square_bb(move.to())) << uci_text(move);
        }
        for (std::size_t depth = 2; depth <= c.counts.size(); ++depth) {
            SCOPED_TRACE("depth " + std::to_string(depth));
            EXPECT_EQ(perft(pos, static_cast<int>(depth)), c.counts[depth - 1]);
        }
    }
}

// Every move of these trees gives a sound position that FEN writes and reads
// back unchanged, leaves the position it was played on as it was, and has a
// SAN and a UCI text that read back as the same move.
TEST(MoveTree, PlayFenSanAndUciRoundTrips) {
    for (const PerftCase& c : kPerftCases) {
        SCOPED_TRACE(c.fen);
        const Position root = fen(c.fen);
        walk(root, 3, [](const Position& pos, ChessMove move) {
            const Position before = pos;
            const Position next = play(pos, move);
            ASSERT_EQ(pos, before);
            ASSERT_TRUE(is_consistent(next)) << fen_text(pos) << " " << uci_text(move);
            ASSERT_EQ(fen(fen_text(next)), next) << fen_text(next);

            const std::string san = san_text(pos, move);
            std::string error;
            const std::optional<ChessMove> back = move_from_san(pos, san, &error);
            ASSERT_TRUE(back.has_value()) << fen_text(pos) << " " << san << ": " << error;
            ASSERT_EQ(*back, move) << fen_text(pos) << " " << san;
            ASSERT_EQ(move_from_uci(pos, uci_text(move)), move) << fen_text(pos);
        });
    }
}

// perft counts the last ply's moves without listing them; at every position
// of these trees the count is the number of moves the listing generator gives.
TEST(MoveTree, CountingAndListingGeneratorsAgree) {
    auto agree = [](const Position& pos) {
        MoveList list;
        generate_legal(pos, list);
        ASSERT_EQ(perft(pos, 1), static_cast<std::uint64_t>(list.size())) << fen_text(pos);
    };
    for (const PerftCase& c : kPerftCases) {
        SCOPED_TRACE(c.fen);
        const Position root = fen(c.fen);
        agree(root);
        walk(root, 3, [&agree](const Position& pos, ChessMove move) { agree(play(pos, move)); });
    }
}

// Legal-move details that perft counts would only show as a wrong number.
TEST(LegalMoves, SpecialCases) {
    struct Case {
        const char* fen;
        const char* uci;
        bool legal;
    };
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
        EXPECT_EQ(move_from_uci(fen(c.fen), c.uci).has_value(), c.legal);
    }
}

TEST(LegalMoves, PlayHandlesEverySpecialMove) {
    struct Case {
        const char* fen;
        const char* uci;
        const char* after;
    };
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
        ASSERT_TRUE(move.has_value());
        EXPECT_EQ(fen_text(play(pos, *move)), c.after);
    }
}

TEST(LegalMoves, CheckmateStalemateAndCheck) {
    EXPECT_EQ(game_status(fen(kInitialFen)), GameStatus::Ongoing);
    // Fool's mate.
    const Position mated = fen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    EXPECT_TRUE(in_check(mated));
    EXPECT_EQ(game_status(mated), GameStatus::Checkmate);
    const Position stalemate = fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_FALSE(in_check(stalemate));
    EXPECT_EQ(game_status(stalemate), GameStatus::Stalemate);
    EXPECT_EQ(game_status(fen("4k3/8/8/8/8/8/8/4K2R b - - 0 1")), GameStatus::Ongoing);
}

}  // namespace
}  // namespace mh
