// Squares a piece attacks: tables for king, knight and pawn, magic-indexed
// tables for the sliding pieces, and the lines between two squares. Squares
// use the library's numbering: index file * 8 + rank (the design's row * 8 +
// col), bit index of a BMAP.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "bitmap.h"

namespace mh {

using Square = int;  // 0..63, file * 8 + rank
inline constexpr Square NO_SQUARE = 64;

[[nodiscard]] constexpr Square make_square(int file, int rank) { return file * 8 + rank; }
[[nodiscard]] constexpr int file_of(Square sq) { return sq >> 3; }
[[nodiscard]] constexpr int rank_of(Square sq) { return sq & 7; }
[[nodiscard]] constexpr BMAP square_bb(Square sq) { return BMAP{1} << sq; }

// Every square of one rank (a rank is one bit in each byte).
[[nodiscard]] constexpr BMAP rank_bb(int rank) { return BMAP{0x0101010101010101} << rank; }
// Every square of one file (a file is one byte).
[[nodiscard]] constexpr BMAP file_bb(int file) { return BMAP{0xFF} << (file * 8); }

// Lowest square of a non-empty set, and the same with the square removed.
[[nodiscard]] inline Square lowest_square(BMAP b) { return std::countr_zero(b); }
inline Square pop_lowest(BMAP& b) {
    const Square sq = std::countr_zero(b);
    b &= b - 1;
    return sq;
}
[[nodiscard]] inline bool several(BMAP b) { return (b & (b - 1)) != 0; }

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
