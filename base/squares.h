// The vocabulary every layer shares for squares: the 64-bit square set, the
// square numbering, the "e4" names of squares, and where a square stands in
// a board drawn as text.
//
// Squares are numbered file-major: index = file * 8 + rank (the design's
// row * 8 + col), the bit index in a BMAP. One file is one byte, so a shift
// by 1 moves a set one rank up and a shift by 8 one file to the right.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

namespace mh {

using BMAP = std::uint64_t;

using Square = int;  // 0..63, file * 8 + rank
inline constexpr Square NO_SQUARE = 64;

[[nodiscard]] constexpr bool is_square(Square sq) { return sq >= 0 && sq < 64; }
// Whether a file and a rank, each counted from 0, name a square.
[[nodiscard]] constexpr bool on_board(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

[[nodiscard]] constexpr Square make_square(int file, int rank) {
    assert(on_board(file, rank));
    return file * 8 + rank;
}
[[nodiscard]] constexpr int file_of(Square sq) { return sq >> 3; }
[[nodiscard]] constexpr int rank_of(Square sq) { return sq & 7; }
[[nodiscard]] constexpr BMAP square_bb(Square sq) {
    assert(is_square(sq));
    return BMAP{1} << sq;
}
// Whether the set holds the square.
[[nodiscard]] constexpr bool has_square(BMAP b, Square sq) { return (b & square_bb(sq)) != 0; }
// How many squares a set holds. For a target without a population-count
// instruction, std::popcount is a call into the compiler's runtime library;
// this count by bit fields stays inline.
[[nodiscard]] constexpr int count_squares(BMAP b) {
#ifdef __POPCNT__
    return std::popcount(b);
#else
    b -= (b >> 1) & 0x5555555555555555;
    b = (b & 0x3333333333333333) + ((b >> 2) & 0x3333333333333333);
    b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<int>((b * 0x0101010101010101) >> 56);
#endif
}

// Every square of one rank (a rank is one bit in each byte).
[[nodiscard]] constexpr BMAP rank_bb(int rank) { return BMAP{0x0101010101010101} << rank; }
// Every square of one file (a file is one byte).
[[nodiscard]] constexpr BMAP file_bb(int file) { return BMAP{0xFF} << (file * 8); }

// Lowest square of a set; NO_SQUARE (64) for the empty set.
[[nodiscard]] constexpr Square lowest_square(BMAP b) { return std::countr_zero(b); }
// The lowest square of a non-empty set, removed from it.
constexpr Square pop_lowest(BMAP& b) {
    assert(b != 0);
    const Square sq = std::countr_zero(b);
    b &= b - 1;
    return sq;
}
[[nodiscard]] constexpr bool several(BMAP b) { return (b & (b - 1)) != 0; }
// The bits of a set scrambled, every one changing about half of them: for
// keys of boards, where sets that differ in a square or two must not meet.
[[nodiscard]] constexpr std::uint64_t scrambled(std::uint64_t bits) {
    bits ^= bits >> 30;
    bits *= 0xbf58476d1ce4e5b9;
    bits ^= bits >> 27;
    bits *= 0x94d049bb133111eb;
    return bits ^ (bits >> 31);
}

// The letter of a file ("a".."h") and the digit of a rank ("1".."8").
[[nodiscard]] constexpr char file_letter(int file) { return static_cast<char>('a' + file); }
[[nodiscard]] constexpr char rank_digit(int rank) { return static_cast<char>('1' + rank); }
// The file of "a".."h" and the rank of "1".."8"; -1 for any other character.
[[nodiscard]] constexpr int file_from_letter(char ch) {
    return ch >= 'a' && ch <= 'h' ? ch - 'a' : -1;
}
[[nodiscard]] constexpr int rank_from_digit(char ch) {
    return ch >= '1' && ch <= '8' ? ch - '1' : -1;
}

// A square's name, "a1" .. "h8".
[[nodiscard]] std::string square_text(Square sq);
// A square written "e4"; NO_SQUARE for anything else.
[[nodiscard]] Square square_from_text(std::string_view text);

// The square shown at a place of a board drawn as text, eighth rank on top:
// line 0..7 from the top (rank 8 down to rank 1), column 0..7 from the left
// (file a to file h).
[[nodiscard]] constexpr Square drawn_square(int line, int column) {
    return make_square(column, 7 - line);
}
// The square of the cell-th cell of a board read in that order: a8..h8,
// a7..h7, ..., a1..h1.
[[nodiscard]] constexpr Square cell_square(int cell) { return drawn_square(cell / 8, cell % 8); }

}  // namespace mh
