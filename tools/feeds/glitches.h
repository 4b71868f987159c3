// Glitches inserted once into a game: what the hands do to the board.
#pragma once

#include <string>
#include <string_view>

#include "board_actions.h"
#include "feed_writer.h"
#include "position.h"
#include "random.h"

namespace mh::feeds {

enum class Glitch {
    None,
    Knocked,  // a piece knocked over, put back 1 to 5 s later
    SetUp,    // a position set up and left standing: a second game from it
    Undo,     // a move made and taken back before another is played
    Reset,    // after the game, the pieces put back in any order: a new game
};

[[nodiscard]] std::string_view glitch_name(Glitch glitch);

// A piece knocked over on the board of pos: gone from its square, or rolled
// onto an empty square beside it (sometimes one a legal move reaches), put
// back 1 to 5 s later.
[[nodiscard]] Actions knocked_piece(const Position& pos, Random& random, std::string& log);

// A legal move other than played (no capture, castling, en passant or
// promotion) made on the board of pos, left 0.5 to 4 s and taken back;
// empty when there is none.
[[nodiscard]] Actions undone_move(const Position& pos, ChessMove played, Random& random,
                                  std::string& log);

// The board turned from `from` into `to` by hand: the pieces that differ
// taken off and the new ones set down, mostly in that order, then left
// standing 3 to 10 s.
[[nodiscard]] Actions set_up(const Board& from, const Board& to, Random& random);

// The pieces put back to the initial position in any order: each square
// that holds a wrong piece cleared (the piece taken home when its home
// square is free, else off the board), each empty home square filled;
// then left standing 2 to 6 s.
[[nodiscard]] Actions reset(const Board& from, Random& random);

}  // namespace mh::feeds
