// Squares a piece attacks: tables for king, knight and pawn, magic-indexed
// tables for the sliding pieces, and the lines between two squares. Squares
// use the library's numbering: index file * 8 + rank (the design's row * 8 +
// col), bit index of a BMAP.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "squares.h"

namespace mh {

// One sliding piece's lookup on one square: attacks = table[((occ & mask) * magic) >> shift].
struct Magic {
    BMAP mask;
    BMAP magic;
    const BMAP* table;
    unsigned shift;
    [[nodiscard]] unsigned index(BMAP occupied) const {
        return static_cast<unsigned>(((occupied & mask) * magic) >> shift);
    }
};

struct AttackTables {
    std::array<BMAP, 64> king;
    std::array<BMAP, 64> knight;
    std::array<std::array<BMAP, 64>, 2> pawn;  // [colour][square]: squares it captures on
    std::array<Magic, 64> rook;
    std::array<Magic, 64> bishop;
    // Squares strictly between two squares on a line (empty when not aligned).
    std::array<std::array<BMAP, 64>, 64> between;
    // The whole line through two aligned squares, both included (else empty).
    std::array<std::array<BMAP, 64>, 64> line;
};

// The tables, read-only once built. Every builder of a position builds them
// first (ensure_attack_tables), so that a program that never plays a move
// does not pay for them at start-up; Debug builds check every lookup.
extern AttackTables ATTACKS;
extern bool ATTACKS_BUILT;
// Builds the tables on the first call (a few milliseconds); cheap after it.
void ensure_attack_tables();

[[nodiscard]] inline BMAP king_attacks(Square sq) {
    assert(ATTACKS_BUILT);
    return ATTACKS.king[sq];
}
[[nodiscard]] inline BMAP knight_attacks(Square sq) {
    assert(ATTACKS_BUILT);
    return ATTACKS.knight[sq];
}
[[nodiscard]] inline BMAP pawn_attacks(int colour, Square sq) {
    assert(ATTACKS_BUILT);
    return ATTACKS.pawn[colour][sq];
}
[[nodiscard]] inline BMAP rook_attacks(Square sq, BMAP occupied) {
    assert(ATTACKS_BUILT);
    const Magic& m = ATTACKS.rook[sq];
    return m.table[m.index(occupied)];
}
[[nodiscard]] inline BMAP bishop_attacks(Square sq, BMAP occupied) {
    assert(ATTACKS_BUILT);
    const Magic& m = ATTACKS.bishop[sq];
    return m.table[m.index(occupied)];
}
[[nodiscard]] inline BMAP queen_attacks(Square sq, BMAP occupied) {
    return rook_attacks(sq, occupied) | bishop_attacks(sq, occupied);
}
[[nodiscard]] inline BMAP between_bb(Square a, Square b) {
    assert(ATTACKS_BUILT);
    return ATTACKS.between[a][b];
}
[[nodiscard]] inline BMAP line_bb(Square a, Square b) {
    assert(ATTACKS_BUILT);
    return ATTACKS.line[a][b];
}

// Sliding attacks traced ray by ray (the reference the tables are built from).
[[nodiscard]] BMAP slow_rook_attacks(Square sq, BMAP occupied);
[[nodiscard]] BMAP slow_bishop_attacks(Square sq, BMAP occupied);

}  // namespace mh
