/*
 * Makes up what hands do to a board, as lists of actions: a square, what then stands on it, and
 * the pause after it. The positions and boards passed in are not changed; the caller gets the list
 * to play. A knocked piece and an undone move end with the board as it began and add a line to the
 * log, while a set-up and a reset lead to a given board and track a working copy on the way. The
 * order of the random draws is part of the result.
 */
#include "glitches.h"

#include <vector>

#include "board_changes.h"
#include "movegen.h"
#include "notation.h"

namespace mh::feeds {

std::string_view glitch_name(Glitch glitch) {
    switch (glitch) {
        case Glitch::Knocked: return "knocked";
        case Glitch::SetUp: return "set-up";
        case Glitch::Undo: return "undo";
        case Glitch::Reset: return "reset";
        case Glitch::None: break;
    }
    return "none";
}

Actions knocked_piece(const Position& pos, Random& random, std::string& log) {
    const Square sq = pick_square(pos.occupied(), random);
    const std::uint8_t piece = pos.board[sq];
    const std::int64_t down = random.millis(1, 5);
    BMAP free = king_attacks(sq) & ~pos.occupied();
    // With no empty neighbour the piece can only leave the board, and no chance is drawn;
    // otherwise it leaves half the time.
    if (free == 0 || random.chance(2)) {
        log += "{\"glitch\":\"knocked\",\"square\":\"" + square_text(sq) + "\",\"to\":\"-\"}\n";
        return {{sq, EMPTY, down}, {sq, piece, 0}};
    }
    // Only a piece of the side to move has legal moves here. One time in three its roll is held to
    // squares it could move to, if one is free, so the board can look for a while as if a move had
    // been played.
    if (code_colour(piece) == pos.side && random.chance(3)) {
        MoveList legal;
        generate_legal(pos, legal);
        BMAP reached = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(legal.size()); ++i)
            if (legal.moves[i].from() == sq) reached |= square_bb(legal.moves[i].to());
        if ((free & reached) != 0) free &= reached;
    }
    const Square to = pick_square(free, random);
    log += "{\"glitch\":\"knocked\",\"square\":\"" + square_text(sq) + "\",\"to\":\"" +
           square_text(to) + "\"}\n";
    return {{sq, EMPTY, 0}, {to, piece, down}, {to, EMPTY, 0}, {sq, piece, 0}};
}

Actions undone_move(const Position& pos, ChessMove played, Random& random, std::string& log) {
    MoveList legal;
    generate_legal(pos, legal);
    // An empty target rules out captures, and the two kinds rule out castling, en passant and
    // promotion, so putting one piece back restores the board.
    std::vector<ChessMove> quiet;
    for (std::size_t i = 0; i < static_cast<std::size_t>(legal.size()); ++i) {
        const ChessMove move = legal.moves[i];
        if (move != played && pos.board[move.to()] == EMPTY &&
            (move.kind() == ChessMove::NORMAL || move.kind() == ChessMove::DOUBLE_PUSH))
            quiet.push_back(move);
    }
    if (quiet.empty()) return {};
    const ChessMove move =
        quiet[static_cast<std::size_t>(random.pick(static_cast<std::uint32_t>(quiet.size())))];
    const std::uint8_t piece = pos.board[move.from()];
    log += "{\"glitch\":\"undo\",\"undone\":\"" + uci_text(move) + "\"}\n";
    return {{move.from(), EMPTY, 0},
            {move.to(), piece, random.millis(0.5, 4)},
            {move.to(), EMPTY, 0},
            {move.from(), piece, 0}};
}

Actions set_up(const Board& from, const Board& to, Random& random) {
    // A square whose piece changes is in both lists: a pawn on e4 that becomes a knight is cleared
    // first and filled later.
    std::vector<Square> clear;
    std::vector<Square> fill;
    for (Square sq = 0; sq < 64; ++sq) {
        if (from[sq] == to[sq]) continue;
        if (from[sq] != EMPTY) clear.push_back(sq);
        if (to[sq] != EMPTY) fill.push_back(sq);
    }
    Actions actions;
    Board board = from;
    while (!clear.empty() || !fill.empty()) {
        // A square is filled once it is empty; clearing comes first mostly.
        std::vector<std::size_t> ready;
        for (std::size_t i = 0; i < fill.size(); ++i)
            if (board[fill[i]] == EMPTY) ready.push_back(i);
        // When both are possible, one step in four sets a piece down. Once clear is empty, the
        // squares left in fill are empty too, so ready has an entry for the other branch to pick.
        if (!clear.empty() && (ready.empty() || !random.chance(4))) {
            const std::size_t i =
                static_cast<std::size_t>(random.pick(static_cast<std::uint32_t>(clear.size())));
            board[clear[i]] = EMPTY;
            actions.push_back({clear[i], EMPTY, 0});
            clear.erase(clear.begin() + static_cast<long>(i));
        } else {
            const std::size_t i = ready[static_cast<std::size_t>(
                random.pick(static_cast<std::uint32_t>(ready.size())))];
            board[fill[i]] = to[fill[i]];
            actions.push_back({fill[i], to[fill[i]], 0});
            fill.erase(fill.begin() + static_cast<long>(i));
        }
    }
    if (!actions.empty()) actions.back().pause_ms = random.millis(3, 10);
    return actions;
}

Actions reset(const Board& from, Random& random) {
    const Board home = initial_position().board;
    Actions actions;
    Board board = from;
    // Each pass fills an empty home square or lifts one wrong piece, and a piece on its right
    // square is left alone, so the loop ends.
    for (;;) {
        BMAP wrong = 0;
        for (Square sq = 0; sq < 64; ++sq)
            if (board[sq] != home[sq]) wrong |= square_bb(sq);
        if (wrong == 0) break;
        const Square sq = pick_square(wrong, random);
        const std::uint8_t piece = board[sq];
        if (piece == EMPTY) {
            // A piece from off the board (taken in the game) set on its home square.
            board[sq] = home[sq];
            actions.push_back({sq, home[sq], 0});
            continue;
        }
        // A knight lifted from f3 goes to g1 if that is empty; with b1 and g1 both occupied it
        // stays off the board, and a later pass fills whichever of them is emptied.
        board[sq] = EMPTY;
        actions.push_back({sq, EMPTY, 0});
        BMAP free_homes = 0;
        for (Square h = 0; h < 64; ++h)
            if (home[h] == piece && board[h] == EMPTY) free_homes |= square_bb(h);
        if (free_homes != 0) {
            // Taken home on the way.
            const Square h = pick_square(free_homes, random);
            board[h] = piece;
            actions.push_back({h, piece, 0});
        }
    }
    if (!actions.empty()) actions.back().pause_ms = random.millis(2, 6);
    return actions;
}

}  // namespace mh::feeds
