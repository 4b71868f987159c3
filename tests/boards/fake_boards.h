// Fake boards for the tests and figures: the bytes a board of each family
// sends for the boards of a game, and its answers to what the host sends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board_reader.h"

namespace mh::fake {

using Cells = std::array<std::uint8_t, 64>;  // content codes, A8-first as the board numbers them

// The kinds of fake board: each family, and Certabo's occupancy board.
enum class Fake { Dgt, ChessLink, Certabo, Sentio, Chessnut, SquareOff };

[[nodiscard]] BoardKind family(Fake fake);
[[nodiscard]] std::string_view fake_name(Fake fake);

// The cells of a placement as a board numbers them (turned: from Black's side).
[[nodiscard]] Cells cells_of(const Position& pos, bool turned = false);
// The placements of a FEN-lines feed (the placement field of each line).
[[nodiscard]] std::vector<Cells> feed_cells(std::string_view lines, bool turned = false);

// What the board sends when it comes to show `now`: the whole board when
// `before` is null, else what changed (updates, or the whole board again,
// as the family does).
[[nodiscard]] std::string board_bytes(Fake fake, const Cells* before, const Cells& now);

// What the host's commands have set a board to since it was powered up:
// whether it sends its changes unasked, how often it sends its whole board
// unasked (0: only when something changed), and whether a DGT board sends
// its clock's times too.
struct Modes {
    bool reports = false;
    double period = 0;
    bool clock = false;
};
// As the board powers up: a DGT board idle until an update mode is asked
// for, a Chessnut silent until real-time mode, a ChessLink board sending
// its status every scan; Certabo, Sentio and Square Off boards report
// unasked.
[[nodiscard]] Modes power_up(Fake fake);

// Its answer to bytes the host sent, while it shows `now`; with `modes`,
// the commands among them also set the board's modes.
[[nodiscard]] std::string answer(Fake fake, std::string_view request, const Cells& now,
                                 Modes* modes = nullptr);

// A DGT clock message: each side's seconds (left and right as seen from
// the front), whether it runs and which side runs.
[[nodiscard]] std::string dgt_clock(int left, int right, bool running, bool left_runs);

}  // namespace mh::fake
