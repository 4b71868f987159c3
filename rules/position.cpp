/*
 * Builds positions, judges whether the rules can play from them, and produces the position after a
 * move. The placement is held twice, as one code per square in `board` and as sets per colour and
 * per piece in `bb`, and whatever changes one must change the other. Building starts from
 * empty_position, adds pieces one by one and derives the castling rights once they all stand;
 * position_problem then decides whether play may begin. play works on a copy and relies on its
 * caller for a legal move, with is_consistent asserting the result.
 */
#include "position.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "position_text.h"

namespace mh {

namespace {

constexpr Square A1 = make_square(0, 0), E1 = make_square(4, 0), H1 = make_square(7, 0);
constexpr Square A8 = make_square(0, 7), E8 = make_square(4, 7), H8 = make_square(7, 7);

// Rights kept when a move leaves or reaches a square.
constexpr std::array<std::uint8_t, 64> CASTLING_KEPT = [] {
    std::array<std::uint8_t, 64> kept{};
    for (auto& k : kept) k = 15;
    // The value 15 keeps all four rights. A rook's corner gives up one right and a king's home
    // square both of its side's rights.
    kept[A1] = 15 & ~WHITE_QUEENSIDE;
    kept[E1] = 15 & ~(WHITE_KINGSIDE | WHITE_QUEENSIDE);
    kept[H1] = 15 & ~WHITE_KINGSIDE;
    kept[A8] = 15 & ~BLACK_QUEENSIDE;
    kept[E8] = 15 & ~(BLACK_KINGSIDE | BLACK_QUEENSIDE);
    kept[H8] = 15 & ~BLACK_KINGSIDE;
    return kept;
}();

// Flips the square in both sets, so the same call adds an absent piece and removes a present one.
// `board` is left to the caller.
void toggle(Position& pos, Tag colour, Tag piece, Square sq) {
    const BMAP bit = square_bb(sq);
    pos.bb[colour] ^= bit;
    pos.bb[piece] ^= bit;
}

// Why one side's pieces could not have come from the initial set; empty when
// they could: at most 16 pieces, at most 8 pawns, and no more pieces beyond
// the initial queen, two rooks, two bishops and two knights than pawns gone
// to promote them. This bounds the legal moves of any position played from.
std::string material_problem(const Position& pos, Tag colour) {
    const int pawns = count_squares(pos.pieces(colour, PAWN));
    // Most positions hold no more of a kind than the initial set: then at
    // most 8 + 8 pieces, none promoted, and only the pawns need counting.
    auto at_most_two = [](BMAP b) { return !several(b & (b - 1)); };
    // Clearing the lowest bit and still finding several means three or more, which is how
    // at_most_two answers without a full count.
    if (pawns <= 8 && !several(pos.pieces(colour, KING)) && !several(pos.pieces(colour, QUEEN)) &&
        at_most_two(pos.pieces(colour, ROOK)) && at_most_two(pos.pieces(colour, BISHOP)) &&
        at_most_two(pos.pieces(colour, KNIGHT)))
        return {};
    const int pieces = count_squares(pos.bb[colour]);
    int promoted = 0;
    // Each kind is clamped at zero, so a lost knight does not make up for an extra queen. Two
    // queens and three rooks give 1 + 1 = 2 promoted pieces: with six pawns two are missing and
    // the set is accepted, with seven only one is and it is refused.
    for (const auto& [piece, initial] : {std::pair{QUEEN, 1}, {ROOK, 2}, {BISHOP, 2}, {KNIGHT, 2}})
        promoted += std::max(0, count_squares(pos.pieces(colour, piece)) - initial);
    const int missing = 8 - pawns;
    // Every position read is checked: the words are made only for a refusal.
    if (pieces <= 16 && pawns <= 8 && promoted <= missing) return {};
    const std::string name(tag_to_text(colour));
    // The order matters for the wording: nine pawns would make `missing` negative, and that case
    // has to return before the last message is built.
    if (pieces > 16) return name + " has " + std::to_string(pieces) + " pieces";
    if (pawns > 8) return name + " has " + std::to_string(pawns) + " pawns";
    auto counted = [](int count, const char* word) {
        return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
    };
    return name + " has " + counted(promoted, "piece") + " beyond the initial set but " +
           (missing == 0 ? std::string("no missing pawn")
                         : "only " + counted(missing, "missing pawn"));
}

}  // namespace

Position empty_position() {
    // Has the attack tables ready before anyone asks the new position about attacks.
    ensure_attack_tables();
    Position pos;
    pos.board.fill(EMPTY);
    return pos;
}

// The square must be empty. On an occupied one the code would be overwritten while the old piece's
// bits stayed in the sets.
void put_piece(Position& pos, Tag colour, Tag piece, Square sq) {
    toggle(pos, colour, piece, sq);
    pos.board[sq] = piece_code(colour, piece);
}

Position initial_position() {
    Position pos = empty_position();
    constexpr Tag BACK_RANK[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int file = 0; file < 8; ++file) {
        put_piece(pos, WHITE, BACK_RANK[file], make_square(file, 0));
        put_piece(pos, WHITE, PAWN, make_square(file, 1));
        put_piece(pos, BLACK, PAWN, make_square(file, 6));
        put_piece(pos, BLACK, BACK_RANK[file], make_square(file, 7));
    }
    pos.castling = castling_from_placement(pos);
    return pos;
}

// Gives the most rights the placement allows; whether a king or rook has moved and come back
// cannot be seen from the board. is_consistent uses it as that upper limit.
std::uint8_t castling_from_placement(const Position& pos) {
    auto stands = [&pos](Tag colour, Tag piece, Square sq) {
        return pos.board[sq] == piece_code(colour, piece);
    };
    std::uint8_t rights = 0;
    if (stands(WHITE, KING, E1)) {
        if (stands(WHITE, ROOK, H1)) rights |= WHITE_KINGSIDE;
        if (stands(WHITE, ROOK, A1)) rights |= WHITE_QUEENSIDE;
    }
    if (stands(BLACK, KING, E8)) {
        if (stands(BLACK, ROOK, H8)) rights |= BLACK_KINGSIDE;
        if (stands(BLACK, ROOK, A8)) rights |= BLACK_QUEENSIDE;
    }
    return rights;
}

std::string position_problem(const Position& pos) {
    // Kings are checked first because the attack test at the end needs exactly one king to look
    // up.
    for (Tag colour : {WHITE, BLACK}) {
        const BMAP kings = pos.pieces(colour, KING);
        if (kings != 0 && !several(kings)) continue;
        const std::string name(tag_to_text(colour));
        if (kings == 0) return name + " has no king";
        return name + " has " + std::to_string(count_squares(kings)) + " kings";
    }
    for (Tag colour : {WHITE, BLACK})
        if (std::string problem = material_problem(pos, colour); !problem.empty()) return problem;
    const BMAP stray = pos.bb[PAWN] & (rank_bb(0) | rank_bb(7));
    if (stray) return "a pawn stands on " + square_text(lowest_square(stray));
    const Tag waiting = not_col(pos.side);
    // If the side to move already attacks the other king, the previous move would have left that
    // king in check, which no legal move does.
    if (is_attacked(pos, pos.king_square(waiting), pos.side, pos.occupied()))
        return "the side not to move (" + std::string(tag_to_text(waiting)) + ") is in check";
    return {};
}

std::optional<Position> playable_position(Position pos, std::string* error) {
    // Replaces any rights the caller had set. *error stays untouched when the position is
    // accepted.
    pos.castling = castling_from_placement(pos);
    std::string problem = position_problem(pos);
    if (problem.empty()) return pos;
    if (error) *error = std::move(problem);
    return std::nullopt;
}

std::optional<Position> placement_from_text(const PositionText& text, std::string* error) {
    Position pos = empty_position();
    std::string word = text.side_word;
    const Tag side = text_to_tag(word);
    if (side != WHITE && side != BLACK) {
        if (error)
            *error = "side to move " + quoted_for_message(text.side_word) +
                     " is neither WHITE nor BLACK";
        return std::nullopt;
    }
    pos.side = side;
    // Line by line: the compiler unrolls the eight cells of a line, each
    // square a fixed offset from the line's (no division of the cell number).
    for (int line = 0; line < 8; ++line) {
        // The cells are read as eight lines of eight, so `cells` must hold at least 64 entries.
        // The squares a line stands for are left to drawn_square.
        const char* cells = text.cells.data() + line * 8;
        for (int column = 0; column < 8; ++column) {
            const std::uint8_t code = letter_to_code(cells[column]);
            if (code != EMPTY)
                put_piece(pos, code_colour(code), code_piece(code), drawn_square(line, column));
        }
    }
    pos.castling = castling_from_placement(pos);
    return pos;
}

// A side word that cannot be read ends here with its own message; only a complete placement goes
// on to the rule checks.
std::optional<Position> position_from_text(const PositionText& text, std::string* error) {
    std::optional<Position> pos = placement_from_text(text, error);
    if (!pos) return pos;
    return playable_position(*pos, error);
}

BMAP attackers_to(const Position& pos, Square sq, BMAP occupied) {
    // Returns attackers of both colours, so callers mask the side they want. Pawns are looked up
    // in reverse: a Black pawn attacks sq from the squares a White pawn on sq would attack, as one
    // on e5 does for d4. `occupied` affects only the sliders' lines, which lets a caller test a
    // board with a piece lifted off.
    return (pawn_attacks(WHITE, sq) & pos.pieces(BLACK, PAWN)) |
           (pawn_attacks(BLACK, sq) & pos.pieces(WHITE, PAWN)) |
           (knight_attacks(sq) & pos.bb[KNIGHT]) | (king_attacks(sq) & pos.bb[KING]) |
           (bishop_attacks(sq, occupied) & (pos.bb[BISHOP] | pos.bb[QUEEN])) |
           (rook_attacks(sq, occupied) & (pos.bb[ROOK] | pos.bb[QUEEN]));
}

// Asks the same question for one side only and stops at the first kind of attacker found. The king
// steps in the generator pass an occupancy without the king, so that a slider's line continues
// through the square it leaves.
bool is_attacked(const Position& pos, Square sq, Tag by, BMAP occupied) {
    const BMAP them = pos.bb[by];
    return (pawn_attacks(not_col(by), sq) & pos.bb[PAWN] & them) ||
           (knight_attacks(sq) & pos.bb[KNIGHT] & them) ||
           (king_attacks(sq) & pos.bb[KING] & them) ||
           (bishop_attacks(sq, occupied) & (pos.bb[BISHOP] | pos.bb[QUEEN]) & them) ||
           (rook_attacks(sq, occupied) & (pos.bb[ROOK] | pos.bb[QUEEN]) & them);
}

BMAP checkers(const Position& pos) {
    return attackers_to(pos, pos.king_square(pos.side), pos.occupied()) & pos.bb[not_col(pos.side)];
}

Position play(const Position& pos, ChessMove move) {
    // The old position stays unchanged and is still read below for what stood on the squares
    // before the move.
    Position next = pos;
    const Tag us = pos.side;
    const Tag them = not_col(us);
    const Square from = move.from();
    const Square to = move.to();
    const Tag piece = code_piece(pos.board[from]);
    const std::uint8_t captured = pos.board[to];

    ++next.halfmove;
    if (captured != EMPTY) {
        // The captured piece leaves the sets only; its code on `to` is overwritten when the mover
        // arrives.
        toggle(next, them, code_piece(captured), to);
        next.halfmove = 0;
    }
    toggle(next, us, piece, from);
    toggle(next, us, piece, to);
    next.board[to] = pos.board[from];
    next.board[from] = EMPTY;
    // An en passant chance lasts one move, so it is cleared here and set again only by a double
    // push.
    next.ep = NO_SQUARE;

    switch (move.kind()) {
        // The two squares lie on one file and are numbered by rank within it, so their mean is the
        // square passed over: e2 is 33 and e4 is 35, giving 34, e3. It is set whether or not an
        // enemy pawn can take there.
        case ChessMove::DOUBLE_PUSH: next.ep = (from + to) / 2; break;
        case ChessMove::EN_PASSANT: {
            // The pawn taken stands beside the start square, on the file moved to: e5 to d6
            // removes the pawn on d5.
            const Square taken = make_square(file_of(to), rank_of(from));
            toggle(next, them, PAWN, taken);
            next.board[taken] = EMPTY;
            break;
        }
        // The king has been moved by the common steps above, so only the rook is left: from the
        // h-file to the f-file, or from the a-file to the d-file.
        case ChessMove::CASTLING: {
            const int rank = rank_of(from);
            const bool kingside = file_of(to) > file_of(from);
            const Square rook_from = make_square(kingside ? 7 : 0, rank);
            const Square rook_to = make_square(kingside ? 5 : 3, rank);
            toggle(next, us, ROOK, rook_from);
            toggle(next, us, ROOK, rook_to);
            next.board[rook_to] = next.board[rook_from];
            next.board[rook_from] = EMPTY;
            break;
        }
        case ChessMove::PROMOTION: {
            const Tag made = move.promotion_piece();
            // The common steps put a pawn on the last rank; it is exchanged here for the new piece
            // in both sets and board.
            toggle(next, us, PAWN, to);
            toggle(next, us, made, to);
            next.board[to] = piece_code(us, made);
            break;
        }
        default: break;
    }
    // `piece` was read before the move, so promotions count as pawn moves and en passant resets
    // the clock here too.
    if (piece == PAWN) next.halfmove = 0;
    // Both squares count, since a rook taken in its corner ends a right just as moving it does. A
    // rook going from h1 to h8 removes White's and Black's kingside rights together.
    next.castling &= CASTLING_KEPT[from] & CASTLING_KEPT[to];
    next.side = them;
    if (us == BLACK) ++next.fullmove;
    assert(is_consistent(next));
    return next;
}

bool is_consistent(const Position& pos) {
    if (pos.bb[WHITE] & pos.bb[BLACK]) return false;
    for (Square sq = 0; sq < 64; ++sq) {
        const std::uint8_t code = pos.board[sq];
        // Runs through colours and pieces alike, so each set must hold the square exactly when the
        // code there says so. This catches a stale bit as well as a missing one.
        for (Tag tag = WHITE; tag <= PAWN; ++tag) {
            bool want = false;
            if (code != EMPTY) want = tag == code_colour(code) || tag == code_piece(code);
            if (has_square(pos.bb[tag], sq) != want) return false;
        }
        if (code != EMPTY && (code_piece(code) < KING || code_piece(code) > PAWN)) return false;
    }
    // Rights may be fewer than the placement allows, but never more, because castling moves the
    // rook without looking for it.
    if ((pos.castling & ~castling_from_placement(pos)) != 0) return false;
    // The square lies behind the pawn that has just moved: after e2 to e4 Black is to move and e3
    // has rank index 2. This holds in play only because the side is changed before the assertion.
    if (pos.ep != NO_SQUARE && rank_of(pos.ep) != (pos.side == WHITE ? 5 : 2)) return false;
    return true;
}

}  // namespace mh
