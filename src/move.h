// The record of one move, its printed move text, and the reader of the
// one-line key=value move line.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "util.h"

namespace mh {

struct Move {
    Tag p_tag;           // type of the piece that moves
    LOC poz_src;         // square it leaves
    LOC poz_dst;         // square it reaches
    std::uint8_t m_tag;  // 0 ordinary, 1 castling
    Tag p_tag_pro;       // piece taken on promotion, 0 for none
    LOC p_rock;          // rook square of a castling
    Tag what_col;        // colour of the side that moves
};

[[nodiscard]] Move* move_new();
void move_free(Move* move);

struct MoveDeleter {
    void operator()(Move* move) const { move_free(move); }
};
using MovePtr = std::unique_ptr<Move, MoveDeleter>;

void move_set_p_tag(Move* move, Tag tag);
[[nodiscard]] Tag move_get_p_tag(const Move* move);
void move_set_poz_src(Move* move, LOC loc);
[[nodiscard]] LOC move_get_poz_src(const Move* move);
void move_set_poz_dst(Move* move, LOC loc);
[[nodiscard]] LOC move_get_poz_dst(const Move* move);
void move_set_m_tag(Move* move, std::uint8_t m_tag);
[[nodiscard]] std::uint8_t move_get_m_tag(const Move* move);
void move_set_p_tag_pro(Move* move, Tag tag);
[[nodiscard]] Tag move_get_p_tag_pro(const Move* move);
void move_set_p_rock(Move* move, LOC loc);
[[nodiscard]] LOC move_get_p_rock(const Move* move);
void move_set_what_col(Move* move, Tag tag);
[[nodiscard]] Tag move_get_what_col(const Move* move);

// Writes the move text, with no newline after its closing brace.
void move_print(const Move* move, std::ostream& out);

// Longest move line read at once; the rest of a longer line stays unread.
inline constexpr std::size_t MOVE_LINE_MAX = 144;
// Longest token taken; a longer one is skipped whole.
inline constexpr std::size_t MOVE_TOKEN_MAX = 19;

// Reads one move line into a new record (zeroed at end of input, and on a
// read error, which sets the stream's badbit instead of throwing).
[[nodiscard]] Move* move_read(std::istream& in);
// Splits a line into key=value tokens and applies each to the record.
void parse_read_move(std::string_view line, Move* move);
// Stores one key=value pair; a tag value is upper-cased in place.
void add_to_move(Move* move, std::string_view key, std::string& value);
// Reads "(r,c)"; a character the pattern does not capture gives 255.
void get_both_loc_text(std::string_view value, std::uint8_t* row, std::uint8_t* col);

}  // namespace mh
