// A position under the rules of chess: pieces by colour and type as bitmaps
// plus a square table, side to move, castling rights, en passant square and
// the move counters; the moves that change it, and what attacks a square.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "attacks.h"
#include "pieces.h"

namespace mh {

struct PositionText;

// Castling rights, one bit each.
inline constexpr std::uint8_t WHITE_KINGSIDE = 1;
inline constexpr std::uint8_t WHITE_QUEENSIDE = 2;
inline constexpr std::uint8_t BLACK_KINGSIDE = 4;
inline constexpr std::uint8_t BLACK_QUEENSIDE = 8;

// A move under the rules: from, to and its kind, in 16 bits. Castling is
// the king's move (e1g1); a promotion names the piece it becomes.
class ChessMove {
public:
    enum Kind : std::uint8_t {
        NORMAL = 0,
        DOUBLE_PUSH = 1,
        CASTLING = 2,
        EN_PASSANT = 3,
        PROMOTION = 4,  // 4..7: to queen, rook, bishop, knight
    };

    constexpr ChessMove() = default;
    constexpr ChessMove(Square from, Square to, Kind kind = NORMAL)
        : bits_(static_cast<std::uint16_t>(from | to << 6 | kind << 12)) {}
    [[nodiscard]] static constexpr ChessMove promotion(Square from, Square to, Tag piece) {
        ChessMove move(from, to, NORMAL);
        move.bits_ |= static_cast<std::uint16_t>((PROMOTION + piece - QUEEN) << 12);
        return move;
    }

    [[nodiscard]] constexpr Square from() const { return bits_ & 63; }
    [[nodiscard]] constexpr Square to() const { return (bits_ >> 6) & 63; }
    [[nodiscard]] constexpr int kind() const {
        return bits_ >> 12 >= PROMOTION ? PROMOTION : bits_ >> 12;
    }
    [[nodiscard]] constexpr bool is_promotion() const { return bits_ >> 12 >= PROMOTION; }
    // The piece a promotion makes (QUEEN..KNIGHT); NO_TAG for other moves.
    [[nodiscard]] constexpr Tag promotion_piece() const {
        return is_promotion() ? static_cast<Tag>(QUEEN + (bits_ >> 12) - PROMOTION) : NO_TAG;
    }
    [[nodiscard]] constexpr std::uint16_t bits() const { return bits_; }
    [[nodiscard]] constexpr bool is_null() const { return bits_ == 0; }
    friend constexpr bool operator==(ChessMove, ChessMove) = default;

private:
    std::uint16_t bits_ = 0;
};

struct Position {
    // As a State's V_BMAP: [WHITE], [BLACK] every piece of that colour,
    // [KING..PAWN] every piece of that type.
    std::array<BMAP, 8> bb{};
    std::array<std::uint8_t, 64> board{};  // content code per square
    Tag side = WHITE;                      // to move
    std::uint8_t castling = 0;             // WHITE_KINGSIDE | ...
    Square ep = NO_SQUARE;                 // en passant target square
    int halfmove = 0;                      // plies since a capture or pawn move
    int fullmove = 1;                      // starts at 1, grows after Black's move

    [[nodiscard]] BMAP occupied() const { return bb[WHITE] | bb[BLACK]; }
    [[nodiscard]] BMAP pieces(Tag colour, Tag piece) const { return bb[colour] & bb[piece]; }
    [[nodiscard]] Square king_square(Tag colour) const {
        return lowest_square(pieces(colour, KING));
    }
    [[nodiscard]] std::uint8_t at(Square sq) const { return board[sq]; }

    friend bool operator==(const Position&, const Position&) = default;
};

// An empty board, white to move.
[[nodiscard]] Position empty_position();
// The initial position.
[[nodiscard]] Position initial_position();
void put_piece(Position& pos, Tag colour, Tag piece, Square sq);

// The rights that the kings and rooks standing on their home squares allow.
[[nodiscard]] std::uint8_t castling_from_placement(const Position& pos);

// Why a placement cannot be played from; empty when it can: one king each,
// no more pieces of a side than its initial set and promoted pawns explain,
// no pawn on the first or last rank, the side not to move not in check.
[[nodiscard]] std::string position_problem(const Position& pos);

// The placement with castling rights inferred from it; empty, with *error
// set, when it cannot be played from.
[[nodiscard]] std::optional<Position> playable_position(Position pos, std::string* error = nullptr);
// The same from scanned position text (a letter naming no piece is empty).
[[nodiscard]] std::optional<Position> position_from_text(const PositionText& text,
                                                         std::string* error = nullptr);
// The pieces and side of scanned position text as they stand, castling rights
// inferred, whether or not the rules can play from them; empty, with *error
// set, only when the side word names no colour.
[[nodiscard]] std::optional<Position> placement_from_text(const PositionText& text,
                                                          std::string* error = nullptr);

// Pieces of both colours that attack sq, with the given occupancy.
[[nodiscard]] BMAP attackers_to(const Position& pos, Square sq, BMAP occupied);
// Whether a piece of colour `by` attacks sq.
[[nodiscard]] bool is_attacked(const Position& pos, Square sq, Tag by, BMAP occupied);
// Pieces of the other side that give check to the side to move.
[[nodiscard]] BMAP checkers(const Position& pos);
[[nodiscard]] inline bool in_check(const Position& pos) { return checkers(pos) != 0; }

// Plays a legal move (as generated for pos) on a copy and returns it; Debug
// builds check that the result is consistent.
[[nodiscard]] Position play(const Position& pos, ChessMove move);

// Bitmaps, square table and castling rights agree with each other.
[[nodiscard]] bool is_consistent(const Position& pos);

}  // namespace mh
