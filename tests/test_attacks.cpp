// The attack tables: against the shipped move table and ray tracing.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "attacks.h"
#include "read_from_file.h"
#include "rules_helpers.h"
#include "state_helpers.h"

namespace mh {
namespace {

using testing::fen;
using testing::kInitialFen;

// The tables are built by the builders of positions; these tests read them
// without one.
class Attacks : public ::testing::Test {
protected:
    void SetUp() override { ensure_attack_tables(); }
};

TEST_F(Attacks, KingAndKnightAgreeWithTheShippedMoveTable) {
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(MH_SOURCE_DIR);
    MoveTable table{};
    Read_all_possible_moves(table);
    std::filesystem::current_path(saved);
    for (Square sq = 0; sq < 64; ++sq) {
        SCOPED_TRACE(square_text(sq));
        EXPECT_EQ(king_attacks(sq), table[KING - KING][file_of(sq)][rank_of(sq)]);
        EXPECT_EQ(knight_attacks(sq), table[KNIGHT - KING][file_of(sq)][rank_of(sq)]);
        // On an empty board the sliding tables give the table's moves too.
        EXPECT_EQ(rook_attacks(sq, 0), table[ROOK - KING][file_of(sq)][rank_of(sq)]);
        EXPECT_EQ(bishop_attacks(sq, 0), table[BISHOP - KING][file_of(sq)][rank_of(sq)]);
        EXPECT_EQ(queen_attacks(sq, 0), table[QUEEN - KING][file_of(sq)][rank_of(sq)]);
    }
}

TEST_F(Attacks, SlidingTablesMatchRayTracingOnRandomOccupancies) {
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        const BMAP occupied = next() & next();
        const Square sq = static_cast<Square>(next() % 64);
        ASSERT_EQ(rook_attacks(sq, occupied), slow_rook_attacks(sq, occupied)) << sq;
        ASSERT_EQ(bishop_attacks(sq, occupied), slow_bishop_attacks(sq, occupied)) << sq;
    }
}

// The tables are built by cutting whole rays, not by the tracer: every
// occupancy of a square's rays, edges included, against the tracer.
TEST_F(Attacks, SlidingTablesMatchRayTracingOnEveryOccupancyOfTheirRays) {
    for (Square sq = 0; sq < 64; ++sq) {
        const BMAP rook_rays = slow_rook_attacks(sq, 0);
        BMAP subset = 0;
        do {
            ASSERT_EQ(rook_attacks(sq, subset), slow_rook_attacks(sq, subset)) << sq;
            subset = (subset - rook_rays) & rook_rays;
        } while (subset != 0);
        const BMAP bishop_rays = slow_bishop_attacks(sq, 0);
        do {
            ASSERT_EQ(bishop_attacks(sq, subset), slow_bishop_attacks(sq, subset)) << sq;
            subset = (subset - bishop_rays) & bishop_rays;
        } while (subset != 0);
    }
}

TEST_F(Attacks, BetweenAndLine) {
    const Square a1 = make_square(0, 0), d4 = make_square(3, 3), h8 = make_square(7, 7);
    const Square a4 = make_square(0, 3), b6 = make_square(1, 5);
    EXPECT_EQ(between_bb(a1, d4), square_bb(make_square(1, 1)) | square_bb(make_square(2, 2)));
    EXPECT_EQ(between_bb(a1, a4), square_bb(make_square(0, 1)) | square_bb(make_square(0, 2)));
    EXPECT_EQ(between_bb(a1, b6), 0u);  // not on one line
    EXPECT_EQ(line_bb(d4, h8), line_bb(a1, d4));
    EXPECT_EQ(std::popcount(line_bb(a1, h8)), 8);
    EXPECT_EQ(line_bb(a1, b6), 0u);
}

}  // namespace
}  // namespace mh
