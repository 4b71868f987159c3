#include "notation.h"

namespace mh {

namespace {

constexpr std::string_view PIECE_LETTERS = "KQRBNP";  // by tag - KING

char piece_letter(Tag piece) { return PIECE_LETTERS[piece - KING]; }

Tag piece_from_letter(char ch) {
    const std::size_t index = PIECE_LETTERS.find(ch);
    return index == std::string_view::npos ? NO_TAG : static_cast<Tag>(KING + index);
}

bool is_capture(const Position& pos, ChessMove move) {
    return pos.board[move.to()] != EMPTY || move.kind() == ChessMove::EN_PASSANT;
}

// The mover's other pieces of this type that attack `to`.
BMAP rival_attackers(const Position& pos, Tag piece, Square from, Square to) {
    const BMAP others = pos.pieces(pos.side, piece) & ~square_bb(from);
    const BMAP occupied = pos.occupied();
    switch (piece) {
        case KNIGHT: return others & knight_attacks(to);
        case BISHOP: return others & bishop_attacks(to, occupied);
        case ROOK: return others & rook_attacks(to, occupied);
        case QUEEN: return others & queen_attacks(to, occupied);
        default: return others & king_attacks(to);
    }
}

}  // namespace

std::string uci_text(ChessMove move) {
    std::string text = square_text(move.from()) + square_text(move.to());
    if (move.is_promotion())
        text += static_cast<char>(piece_letter(move.promotion_piece()) + ('a' - 'A'));
    return text;
}

std::optional<ChessMove> move_from_uci(const Position& pos, std::string_view text) {
    if (text.size() != 4 && text.size() != 5) return std::nullopt;
    const Square from = square_from_text(text.substr(0, 2));
    const Square to = square_from_text(text.substr(2, 2));
    if (from == NO_SQUARE || to == NO_SQUARE) return std::nullopt;
    Tag promotion = NO_TAG;
    if (text.size() == 5) {
        promotion = piece_from_letter(static_cast<char>(text[4] - ('a' - 'A')));
        if (promotion < QUEEN || promotion > KNIGHT) return std::nullopt;
    }
    MoveList list;
    generate_legal(pos, list);
    for (ChessMove move : list)
        if (move.from() == from && move.to() == to && move.promotion_piece() == promotion)
            return move;
    return std::nullopt;
}

std::string san_text(const Position& pos, ChessMove move) {
    std::string text;
    const Square from = move.from();
    const Square to = move.to();
    const Tag piece = code_piece(pos.board[from]);
    if (move.kind() == ChessMove::CASTLING) {
        text = file_of(to) > file_of(from) ? "O-O" : "O-O-O";
    } else {
        if (piece == PAWN) {
            if (is_capture(pos, move)) text += static_cast<char>('a' + file_of(from));
        } else {
            text += piece_letter(piece);
            // Other pieces of the same type that can reach the same square:
            // only when one attacks it are the legal moves needed.
            bool rivals = false, same_file = false, same_rank = false;
            MoveList list;
            if (rival_attackers(pos, piece, from, to)) generate_legal(pos, list);
            for (ChessMove other : list) {
                if (other.to() != to || other.from() == from ||
                    code_piece(pos.board[other.from()]) != piece)
                    continue;
                rivals = true;
                same_file |= file_of(other.from()) == file_of(from);
                same_rank |= rank_of(other.from()) == rank_of(from);
            }
            if (rivals) {
                if (!same_file)
                    text += static_cast<char>('a' + file_of(from));
                else if (!same_rank)
                    text += static_cast<char>('1' + rank_of(from));
                else
                    text += square_text(from);
            }
        }
        if (is_capture(pos, move)) text += 'x';
        text += square_text(to);
        if (move.is_promotion()) {
            text += '=';
            text += piece_letter(move.promotion_piece());
        }
    }
    const Position next = play(pos, move);
    if (in_check(next)) text += game_status(next) == GameStatus::Checkmate ? '#' : '+';
    return text;
}

std::optional<ChessMove> move_from_san(const Position& pos, std::string_view text,
                                       std::string* error) {
    auto fail = [&](std::string why) -> std::optional<ChessMove> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::string original(text);
    while (!text.empty() &&
           (text.back() == '+' || text.back() == '#' || text.back() == '!' || text.back() == '?'))
        text.remove_suffix(1);

    MoveList list;
    generate_legal(pos, list);

    if (text == "O-O" || text == "0-0" || text == "O-O-O" || text == "0-0-0") {
        const bool kingside = text.size() == 3;
        for (ChessMove move : list)
            if (move.kind() == ChessMove::CASTLING &&
                (file_of(move.to()) > file_of(move.from())) == kingside)
                return move;
        return fail("\"" + original + "\" is not a legal move here");
    }

    // [piece] [file] [rank] [x] square [=promotion]
    Tag piece = PAWN;
    if (!text.empty() && piece_from_letter(text.front()) != NO_TAG && text.front() != 'P') {
        piece = piece_from_letter(text.front());
        text.remove_prefix(1);
    }
    Tag promotion = NO_TAG;
    if (text.size() >= 2 && piece_from_letter(text.back()) != NO_TAG) {
        promotion = piece_from_letter(text.back());
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '=') text.remove_suffix(1);
        if (piece != PAWN || promotion < QUEEN || promotion > KNIGHT)
            return fail("\"" + original + "\" has a promotion that cannot be");
    }
    if (text.size() < 2) return fail("\"" + original + "\" is not a move");
    const Square to = square_from_text(text.substr(text.size() - 2));
    if (to == NO_SQUARE) return fail("\"" + original + "\" names no square to move to");
    text.remove_suffix(2);
    if (!text.empty() && (text.back() == 'x' || text.back() == ':')) text.remove_suffix(1);
    int from_file = -1, from_rank = -1;
    for (char ch : text) {
        if (ch >= 'a' && ch <= 'h' && from_file < 0 && from_rank < 0)
            from_file = ch - 'a';
        else if (ch >= '1' && ch <= '8' && from_rank < 0)
            from_rank = ch - '1';
        else
            return fail("\"" + original + "\" is not a move");
    }

    std::optional<ChessMove> found;
    for (ChessMove move : list) {
        if (move.to() != to || code_piece(pos.board[move.from()]) != piece ||
            move.kind() == ChessMove::CASTLING || move.promotion_piece() != promotion)
            continue;
        if (from_file >= 0 && file_of(move.from()) != from_file) continue;
        if (from_rank >= 0 && rank_of(move.from()) != from_rank) continue;
        if (found) return fail("\"" + original + "\" is ambiguous");
        found = move;
    }
    if (!found) return fail("\"" + original + "\" is not a legal move here");
    return found;
}

}  // namespace mh
