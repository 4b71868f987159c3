// FEN, the one-line position text of every chess tool: reader and writer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "position.h"

namespace mh {

// Reads the six fields (the half-move clock and move number may be left
// out: 0 and 1). A malformed FEN gives no position and, in *error, the field
// and what is wrong with it.
[[nodiscard]] std::optional<Position> position_from_fen(std::string_view fen,
                                                        std::string* error = nullptr);

// The same, without asking whether the rules can play from the placement
// (one king each, material the initial set and promotions explain, no pawn
// on the first or last rank, the side not to move not in check): for
// comparing a board as some device saw it, never for generating moves.
[[nodiscard]] std::optional<Position> placement_from_fen(std::string_view fen,
                                                         std::string* error = nullptr);

// A FEN line as board software writes it: the placement alone, or followed
// by some of the later fields. What is left out is taken as White to move,
// the castling rights the kings and rooks on their home squares allow, no en
// passant square, counters 0 and 1. Four fields or more are read as
// placement_from_fen reads them. *side_given: whether the side was named.
[[nodiscard]] std::optional<Position> placement_from_fen_line(std::string_view line,
                                                              bool* side_given = nullptr,
                                                              std::string* error = nullptr);

// A FEN line as placement_from_fen_line reads it that the rules can play
// from (a game's start): the whole FEN, or the placement alone, say.
[[nodiscard]] std::optional<Position> position_from_fen_line(std::string_view line,
                                                             std::string* error = nullptr);

// All six fields.
[[nodiscard]] std::string fen_text(const Position& pos);
// The same into a buffer, for writers that gather their text themselves;
// the length written. The longest FEN fits with room to spare.
inline constexpr std::size_t FEN_MAX = 128;
std::size_t write_fen(const Position& pos, std::array<char, FEN_MAX>& text);

// Whether a line is meant as a FEN: its first word is eight ranks
// separated by "/" (the reader then says what else may be wrong).
[[nodiscard]] bool looks_like_fen(std::string_view line);

}  // namespace mh
