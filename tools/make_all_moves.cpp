// Writes the move table file to standard output: for each square (by
// row * 8 + col) the squares a king, queen, rook, bishop and knight reach
// from it on an empty board, each as 8 little-endian bytes.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

using Bits = std::uint64_t;
using Steps = std::initializer_list<std::pair<int, int>>;

const Steps kStraight = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const Steps kDiagonal = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const Steps kAround = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const Steps kJumps = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

bool on_board(int row, int col) { return row >= 0 && row < 8 && col >= 0 && col < 8; }
Bits bit(int row, int col) { return Bits{1} << (row * 8 + col); }

// Squares reached by the given steps, once each or sliding to the edge.
Bits reach(int row, int col, Steps steps, bool slide) {
    Bits result = 0;
    for (const auto& [dr, dc] : steps) {
        for (int r = row + dr, c = col + dc; on_board(r, c); r += dr, c += dc) {
            result |= bit(r, c);
            if (!slide) break;
        }
    }
    return result;
}

void put(Bits value) {
    for (int b = 0; b < 8; ++b) std::putchar(static_cast<int>((value >> (8 * b)) & 0xFF));
}

}  // namespace

int main() {
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            put(reach(row, col, kAround, false));
            put(reach(row, col, kStraight, true) | reach(row, col, kDiagonal, true));
            put(reach(row, col, kStraight, true));
            put(reach(row, col, kDiagonal, true));
            put(reach(row, col, kJumps, false));
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
