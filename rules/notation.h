// Moves as text: UCI long algebraic (e2e4, e1g1, e7e8q) and SAN as PGN
// writes it (Nf3, exd5, O-O, e8=Q+), both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "movegen.h"

namespace mh {

[[nodiscard]] std::string uci_text(ChessMove move);
// The legal move of pos that the UCI text names; empty when none does.
[[nodiscard]] std::optional<ChessMove> move_from_uci(const Position& pos, std::string_view text);

// SAN of a legal move of pos: piece letter, the least disambiguation among
// legal moves (file, then rank, then both), "x" for captures, "=Q" for a
// promotion, O-O / O-O-O, and "+" or "#".
[[nodiscard]] std::string san_text(const Position& pos, ChessMove move);
// The legal move of pos that a SAN names. Accepts check marks and
// annotations ("+", "#", "!", "?"), "0-0", and a promotion without "=".
// Empty, with *error set, when no legal move or several match.
[[nodiscard]] std::optional<ChessMove> move_from_san(const Position& pos, std::string_view text,
                                                     std::string* error = nullptr);

}  // namespace mh
