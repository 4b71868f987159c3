/*
 * Compares a position with a board seen later, to find the legal move between them or to tell how
 * far off the nearest ones are. Both searches generate the legal moves and play candidates from
 * the starting position. Differences are found in the bitboards but described from the square
 * codes in board, so a position passed in needs both to agree.
 */
#include "board_match.h"

#include <algorithm>
#include <array>

#include "notation.h"

namespace mh {

namespace {

// Closest moves and differing squares a diagnosis names at most.
constexpr int kShownMoves = 3;
constexpr int kShownSquares = 6;

}  // namespace

BMAP board_difference(const Position& a, const Position& b) {
    BMAP diff = 0;
    for (std::size_t i = 0; i < a.bb.size(); ++i) diff |= a.bb[i] ^ b.bb[i];
    return diff;
}

std::string board_difference_text(const Position& expected, const Position& seen) {
    std::string text;
    BMAP diff = board_difference(expected, seen);
    for (int count = 0; diff; ++count) {
        const Square sq = pop_lowest(diff);
        if (count == kShownSquares) {
            // The seventh square has already been popped from diff, hence the + 1: with 9
            // differing squares six are named, two remain in diff and the text says 3 more.
            text += "; and " + std::to_string(count_squares(diff) + 1) + " more squares";
            break;
        }
        if (count > 0) text += "; ";
        text += square_text(sq);
        text += ": expected ";
        text += tag_to_letter(expected.board[static_cast<std::size_t>(sq)]);
        text += ", found ";
        text += tag_to_letter(seen.board[static_cast<std::size_t>(sq)]);
    }
    return text;
}

std::optional<ChessMove> move_to_board(const Position& pos, const Position& seen) {
    // A move empties the square it leaves and changes the one it reaches:
    // only such moves are worth playing.
    const BMAP diff = board_difference(pos, seen);
    // Squares the side to move held before and no longer holds. A legal move has to leave one of
    // them, so an empty set ends the search before any moves are generated.
    const BMAP emptied = pos.bb[pos.side] & ~seen.bb[pos.side];
    if (diff == 0 || emptied == 0) return std::nullopt;
    MoveList list;
    generate_legal(pos, list);
    for (const ChessMove move : list) {
        if (!(square_bb(move.from()) & emptied) || !(square_bb(move.to()) & diff)) continue;
        if (play(pos, move).bb == seen.bb) return move;
    }
    return std::nullopt;
}

std::string closest_moves_text(const Position& pos, const Position& seen) {
    MoveList list;
    generate_legal(pos, list);
    if (list.size() == 0)
        return in_check(pos) ? "the game had ended (checkmate)" : "the game had ended (stalemate)";
    // 65 is above the 64 squares that can differ, so the first move always becomes the best so
    // far.
    int best = 65;
    int tied = 0;
    std::array<ChessMove, kShownMoves> shown{};
    for (const ChessMove move : list) {
        const int distance = count_squares(board_difference(play(pos, move), seen));
        if (distance < best) {
            best = distance;
            tied = 0;
        }
        // tied counts every move at the best distance, but only the first three are stored. A
        // closer move resets it to 0, so shown is overwritten from its start.
        if (distance == best && tied++ < kShownMoves)
            shown[static_cast<std::size_t>(tied - 1)] = move;
    }
    std::string text = "closest ";
    // A board nearer to the position as it stands than to any move's result
    // is a board misread, not a move.
    if (count_squares(board_difference(pos, seen)) < best)
        return text + "is the board unchanged (" + board_difference_text(pos, seen) + ')';
    for (int i = 0; i < std::min(tied, kShownMoves); ++i) {
        const ChessMove move = shown[static_cast<std::size_t>(i)];
        if (i > 0) text += ", ";
        text += uci_text(move) + " (" + board_difference_text(play(pos, move), seen) + ')';
    }
    if (tied > kShownMoves)
        text += ", and " + std::to_string(tied - kShownMoves) + " more as close";
    return text;
}

}  // namespace mh
