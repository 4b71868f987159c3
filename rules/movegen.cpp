#include "movegen.h"

#include <algorithm>
#include <cassert>

namespace mh {

namespace {

// Squares are numbered file-major (squares.h): a shift by 1 moves a set one
// rank, a shift by 8 one file, so a pawn's diagonal is a shift by 7 or 9.

// Shifts a set of squares one rank towards the far side of `colour`.
template <Tag Colour>
constexpr BMAP forward(BMAP b) {
    // The rank mask drops what wrapped into the next file.
    if constexpr (Colour == WHITE)
        return (b << 1) & ~rank_bb(0);
    else
        return (b >> 1) & ~rank_bb(7);
}

// Captures towards the lower (West) and higher (East) file.
template <Tag Colour>
constexpr BMAP capture_west(BMAP b) {
    if constexpr (Colour == WHITE)
        return (b >> 7) & ~rank_bb(0);
    else
        return (b >> 9) & ~rank_bb(7);
}
template <Tag Colour>
constexpr BMAP capture_east(BMAP b) {
    if constexpr (Colour == WHITE)
        return (b << 9) & ~rank_bb(0);
    else
        return (b << 7) & ~rank_bb(7);
}

// Where the generator puts moves: a list, or only their number (perft's
// last ply counts moves without writing them).
struct ListSink {
    ChessMove* out;
    const ChessMove* end;

    void add(ChessMove move) {
        assert(out != end && "more legal moves than a MoveList holds");
        *out++ = move;
    }
    void from(Square from, BMAP targets) {
        while (targets) add(ChessMove(from, pop_lowest(targets)));
    }
    // Pawn moves to `targets`, each from to - delta; `last` promotes.
    void pawns(BMAP targets, int delta, BMAP last) {
        BMAP promotions = targets & last;
        targets &= ~last;
        while (targets) {
            const Square to = pop_lowest(targets);
            add(ChessMove(to - delta, to));
        }
        while (promotions) {
            const Square to = pop_lowest(promotions);
            for (Tag piece : {QUEEN, ROOK, BISHOP, KNIGHT})
                add(ChessMove::promotion(to - delta, to, piece));
        }
    }
    void double_pushes(BMAP targets, int delta) {
        while (targets) {
            const Square to = pop_lowest(targets);
            add(ChessMove(to - delta, to, ChessMove::DOUBLE_PUSH));
        }
    }
};

struct CountSink {
    int count = 0;

    void add(ChessMove) { ++count; }
    void from(Square, BMAP targets) { count += count_squares(targets); }
    void pawns(BMAP targets, int, BMAP last) {
        count += count_squares(targets) + 3 * count_squares(targets & last);
    }
    void double_pushes(BMAP targets, int) { count += count_squares(targets); }
};

// The moves of `pawns` (one step, two steps from the home rank, the two
// captures, promotions on the last rank) that end on a square of `allowed`.
template <Tag Us, class Sink>
void pawn_moves(Sink& sink, BMAP pawns, BMAP empty, BMAP them, BMAP allowed) {
    constexpr int UP = Us == WHITE ? 1 : -1;
    constexpr int WEST = Us == WHITE ? -7 : -9;
    constexpr int EAST = Us == WHITE ? 9 : 7;
    constexpr BMAP THIRD_RANK = rank_bb(Us == WHITE ? 2 : 5);
    constexpr BMAP LAST_RANK = rank_bb(Us == WHITE ? 7 : 0);
    const BMAP single = forward<Us>(pawns) & empty;
    sink.pawns(single & allowed, UP, LAST_RANK);
    sink.double_pushes(forward<Us>(single & THIRD_RANK) & empty & allowed, 2 * UP);
    sink.pawns(capture_west<Us>(pawns) & them & allowed, WEST, LAST_RANK);
    sink.pawns(capture_east<Us>(pawns) & them & allowed, EAST, LAST_RANK);
}

template <Tag Us, class Sink>
void generate(const Position& pos, Sink& sink) {
    constexpr Tag Them = Us == WHITE ? BLACK : WHITE;
    constexpr int UP = Us == WHITE ? 1 : -1;

    const BMAP us = pos.bb[Us];
    const BMAP them = pos.bb[Them];
    const BMAP occupied = us | them;
    const Square king = pos.king_square(Us);
    const BMAP diagonal = (pos.bb[BISHOP] | pos.bb[QUEEN]);
    const BMAP straight = (pos.bb[ROOK] | pos.bb[QUEEN]);

    const BMAP checking = attackers_to(pos, king, occupied) & them;

    // The king steps to squares not attacked once it has left its own.
    const BMAP without_king = occupied ^ square_bb(king);
    BMAP steps = king_attacks(king) & ~us;
    while (steps) {
        const Square to = pop_lowest(steps);
        if (!is_attacked(pos, to, Them, without_king)) sink.add(ChessMove(king, to));
    }
    if (several(checking)) return;

    // Squares that answer a single check: the checker and the line to it.
    const BMAP block = checking ? between_bb(king, lowest_square(checking)) | checking : ~BMAP{0};
    const BMAP targets = ~us & block;

    // Our pieces that alone stand between the king and an enemy slider.
    BMAP pinned = 0;
    BMAP snipers =
        ((rook_attacks(king, them) & straight) | (bishop_attacks(king, them) & diagonal)) & them;
    while (snipers) {
        const BMAP between = between_bb(king, pop_lowest(snipers)) & occupied;
        if (between && !several(between) && (between & us)) pinned |= between;
    }

    for (BMAP b = pos.pieces(Us, KNIGHT) & ~pinned; b;) {
        const Square from = pop_lowest(b);
        sink.from(from, knight_attacks(from) & targets);
    }
    for (BMAP b = diagonal & us; b;) {
        const Square from = pop_lowest(b);
        BMAP to = bishop_attacks(from, occupied) & targets;
        if (pinned & square_bb(from)) to &= line_bb(king, from);
        sink.from(from, to);
    }
    for (BMAP b = straight & us; b;) {
        const Square from = pop_lowest(b);
        BMAP to = rook_attacks(from, occupied) & targets;
        if (pinned & square_bb(from)) to &= line_bb(king, from);
        sink.from(from, to);
    }

    // Pawns: unpinned ones together, each pinned one along its pin line.
    const BMAP pawns = pos.pieces(Us, PAWN);
    const BMAP empty = ~occupied;
    pawn_moves<Us>(sink, pawns & ~pinned, empty, them, block);
    for (BMAP b = pawns & pinned; b;) {
        const Square from = pop_lowest(b);
        pawn_moves<Us>(sink, square_bb(from), empty, them, line_bb(king, from) & block);
    }

    // En passant: tried on the board as it would be, since taking can
    // uncover the king along the rank.
    if (pos.ep != NO_SQUARE) {
        const Square taken = pos.ep - UP;
        for (BMAP b = pawn_attacks(Them, pos.ep) & pawns; b;) {
            const Square from = pop_lowest(b);
            const BMAP after = (occupied ^ square_bb(from) ^ square_bb(taken)) | square_bb(pos.ep);
            const BMAP attackers =
                ((rook_attacks(king, after) & straight) | (bishop_attacks(king, after) & diagonal) |
                 (checking & (pos.bb[PAWN] | pos.bb[KNIGHT]) & ~square_bb(taken))) &
                them;
            if (!attackers) sink.add(ChessMove(from, pos.ep, ChessMove::EN_PASSANT));
        }
    }

    if (!checking) {
        constexpr int RANK = Us == WHITE ? 0 : 7;
        constexpr std::uint8_t KINGSIDE = Us == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
        constexpr std::uint8_t QUEENSIDE = Us == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
        constexpr Square E = make_square(4, RANK), F = make_square(5, RANK),
                         G = make_square(6, RANK);
        constexpr Square D = make_square(3, RANK), C = make_square(2, RANK),
                         B = make_square(1, RANK);
        if ((pos.castling & KINGSIDE) && !(occupied & (square_bb(F) | square_bb(G))) &&
            !is_attacked(pos, F, Them, occupied) && !is_attacked(pos, G, Them, occupied))
            sink.add(ChessMove(E, G, ChessMove::CASTLING));
        if ((pos.castling & QUEENSIDE) &&
            !(occupied & (square_bb(D) | square_bb(C) | square_bb(B))) &&
            !is_attacked(pos, D, Them, occupied) && !is_attacked(pos, C, Them, occupied))
            sink.add(ChessMove(E, C, ChessMove::CASTLING));
    }
}

template <class Sink>
void generate(const Position& pos, Sink& sink) {
    if (pos.side == WHITE)
        generate<WHITE>(pos, sink);
    else
        generate<BLACK>(pos, sink);
}

}  // namespace

void generate_legal(const Position& pos, MoveList& list) {
    ListSink sink{list.moves.data(), list.moves.data() + list.moves.size()};
    generate(pos, sink);
    list.count = static_cast<int>(sink.out - list.moves.data());
}

bool is_legal(const Position& pos, ChessMove move) {
    MoveList list;
    generate_legal(pos, list);
    return std::find(list.begin(), list.end(), move) != list.end();
}

std::uint64_t perft(const Position& pos, int depth) {
    if (depth <= 0) return 1;
    if (depth == 1) {
        CountSink counter;
        generate(pos, counter);
        return static_cast<std::uint64_t>(counter.count);
    }
    MoveList list;
    generate_legal(pos, list);
    std::uint64_t nodes = 0;
    for (ChessMove move : list) nodes += perft(play(pos, move), depth - 1);
    return nodes;
}

GameStatus game_status(const Position& pos) {
    MoveList list;
    generate_legal(pos, list);
    if (list.size() > 0) return GameStatus::Ongoing;
    return in_check(pos) ? GameStatus::Checkmate : GameStatus::Stalemate;
}

}  // namespace mh
