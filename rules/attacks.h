// Squares a piece attacks: tables for king, knight and pawn, magic-indexed
// tables for the sliding pieces, and the lines between two squares. Squares
// use the library's numbering: index file * 8 + rank (the design's row * 8 +
// col), bit index of a BMAP.
#pragma once

#include <array>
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

// Filled once at start-up, before main runs; read-only afterwards.
extern AttackTables ATTACKS;

[[nodiscard]] inline BMAP king_attacks(Square sq) { return ATTACKS.king[sq]; }
[[nodiscard]] inline BMAP knight_attacks(Square sq) { return ATTACKS.knight[sq]; }
[[nodiscard]] inline BMAP pawn_attacks(int colour, Square sq) { return ATTACKS.pawn[colour][sq]; }
[[nodiscard]] inline BMAP rook_attacks(Square sq, BMAP occupied) {
    const Magic& m = ATTACKS.rook[sq];
    return m.table[m.index(occupied)];
}
[[nodiscard]] inline BMAP bishop_attacks(Square sq, BMAP occupied) {
    const Magic& m = ATTACKS.bishop[sq];
    return m.table[m.index(occupied)];
}
[[nodiscard]] inline BMAP queen_attacks(Square sq, BMAP occupied) {
    return rook_attacks(sq, occupied) | bishop_attacks(sq, occupied);
}
[[nodiscard]] inline BMAP between_bb(Square a, Square b) { return ATTACKS.between[a][b]; }
[[nodiscard]] inline BMAP line_bb(Square a, Square b) { return ATTACKS.line[a][b]; }

// Sliding attacks traced ray by ray (the reference the tables are built from).
[[nodiscard]] BMAP slow_rook_attacks(Square sq, BMAP occupied);
[[nodiscard]] BMAP slow_bishop_attacks(Square sq, BMAP occupied);

}  // namespace mh
