// The vocabulary every layer shares for squares: the 64-bit square set, the
// square numbering, and the "e4" names of squares.
//
// Squares are numbered file-major: index = file * 8 + rank (the design's
// row * 8 + col), the bit index in a BMAP. One file is one byte, so a shift
// by 1 moves a set one rank up and a shift by 8 one file to the right.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace mh {

using BMAP = std::uint64_t;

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

// A square's name, "a1" .. "h8".
[[nodiscard]] std::string square_text(Square sq);
// A square written "e4"; NO_SQUARE for anything else.
[[nodiscard]] Square square_from_text(std::string_view text);

}  // namespace mh
