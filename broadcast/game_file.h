// A game as a broadcast's folder holds it (game_pgn's text), read back so
// that a broadcast run again over the folder takes it up where it stood,
// and the game so taken up joined with what is played on.
#pragma once

#include <optional>
#include <string_view>

#include "events.h"

namespace mh {

// The game of a PGN text: its start (the FEN tag, else the initial
// position), its moves, the clock times (%clk) and the time each move took
// (%emt) as its comments give them. Empty when the text is not one game
// whose moves are legal.
[[nodiscard]] std::optional<GameRecord> game_from_pgn(std::string_view text);

// The position after the game's moves.
[[nodiscard]] Position game_last_position(const GameRecord& game);

// `earlier` with `later`, played on from its last position, after it:
// later's times follow earlier's (its first move's time counted from its
// own first board), its result is the whole game's.
[[nodiscard]] GameRecord game_continued(const GameRecord& earlier, const GameRecord& later);

}  // namespace mh
