// Helpers shared by the tests of the rules and of game tracking.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fen.h"
#include "movegen.h"

namespace mh::testing {

inline constexpr const char* kInitialFen =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A position from FEN that the test expects to be valid; a failure is
// reported and the empty board returned, so that nothing later passes by luck.
inline Position fen(std::string_view text) {
    std::string error;
    const std::optional<Position> pos = position_from_fen(text, &error);
    EXPECT_TRUE(pos.has_value()) << text << ": " << error;
    return pos.value_or(empty_position());
}

// A position text: the header naming the side word, then the board of a FEN
// placement written out as eight lines of cells.
inline std::string position_text(std::string_view side, std::string_view placement) {
    std::string text = "To move >" + std::string(side) + "\n";
    for (const char ch : placement) {
        if (ch == '/')
            text += '\n';
        else if (ch >= '1' && ch <= '8')
            text.append(static_cast<std::size_t>(ch - '0'), '-');
        else
            text += ch;
    }
    return text + "\n";
}

// The positions every move generator is checked on, with their counts.
struct PerftCase {
    const char* fen;
    std::vector<std::uint64_t> counts;  // depth 1, 2, ...
};
inline const std::vector<PerftCase> kPerftCases = {
    {kInitialFen, {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594}},
};

// Calls visit(position, move) for every legal move in the tree to `depth`.
inline void walk(const Position& pos, int depth,
                 const std::function<void(const Position&, ChessMove)>& visit) {
    if (depth == 0) return;
    MoveList list;
    generate_legal(pos, list);
    for (ChessMove move : list) {
        visit(pos, move);
        walk(play(pos, move), depth - 1, visit);
    }
}

}  // namespace mh::testing
