/*
 * Turns moves into text and back, holding no state between calls. Reading first takes the text
 * apart and then compares the parts with the generated legal moves of the position, so a move that
 * comes back is one the generator produced. Writing SAN works from the board before the move and
 * plays the move at the end, just to learn whether check or mate follows. Both directions
 * therefore need a position complete enough to generate moves from.
 */
#include "notation.h"

namespace mh {

namespace {

bool is_capture(const Position& pos, ChessMove move) {
    // An en passant capture lands on an empty square, so the board alone would miss it.
    return pos.board[move.to()] != EMPTY || move.kind() == ChessMove::EN_PASSANT;
}

// The mover's other pieces of this type that attack `to`.
BMAP rival_attackers(const Position& pos, Tag piece, Square from, Square to) {
    // Looks outward from the target: a piece attacks `to` exactly when the same kind of piece on
    // `to` would attack it. Pins are not considered, so the result may hold pieces that cannot
    // legally go there; san_text takes it as a hint and lets the legal moves decide. Pawns must
    // not be passed, as they would fall to the king case.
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

// What a SAN says of a move, before any position is looked at.
struct SanMove {
    bool castling = false;
    bool kingside = false;   // castling: O-O rather than O-O-O
    Tag piece = PAWN;        // the piece that moves
    Tag promotion = NO_TAG;  // the piece a pawn becomes
    Square to = NO_SQUARE;
    int from_file = -1;  // disambiguation, -1 when not given
    int from_rank = -1;
};

// Splits a SAN into its parts: [piece] [file] [rank] [x] square [=promotion],
// or castling; check marks and annotations at the end are dropped. Returns
// why the text is no move (the words after the quoted text), empty when fine.
std::string parse_san(std::string_view text, SanMove& san) {
    while (!text.empty() &&
           (text.back() == '+' || text.back() == '#' || text.back() == '!' || text.back() == '?'))
        text.remove_suffix(1);
    if (text == "O-O" || text == "0-0" || text == "O-O-O" || text == "0-0-0") {
        san.castling = true;
        san.kingside = text.size() == 3;
        return {};
    }
    // A leading P is left in place and later fails as a stray letter, so a pawn move has to start
    // with its square or file.
    if (!text.empty() && piece_from_letter(text.front()) != NO_TAG && text.front() != 'P') {
        san.piece = piece_from_letter(text.front());
        text.remove_prefix(1);
    }
    // Runs before the square is read, since the square is taken from the last two characters. From
    // "e8=Q" the Q and then the "=" go, leaving "e8"; "e8Q" ends the same way.
    if (text.size() >= 2 && piece_from_letter(text.back()) != NO_TAG) {
        san.promotion = piece_from_letter(text.back());
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '=') text.remove_suffix(1);
        if (san.piece != PAWN || san.promotion < QUEEN || san.promotion > KNIGHT)
            return "has a promotion that cannot be";
    }
    if (text.size() < 2) return "is not a move";
    san.to = square_from_text(text.substr(text.size() - 2));
    if (san.to == NO_SQUARE) return "names no square to move to";
    text.remove_suffix(2);
    // The capture sign is dropped without being recorded, so matching does not depend on it.
    if (!text.empty() && (text.back() == 'x' || text.back() == ':')) text.remove_suffix(1);
    // What remains is the origin: a file, a rank, or a file followed by a rank. "Nbd7" leaves "b"
    // here and "R1a3" leaves "1"; a file after a rank or a second file is refused.
    for (char ch : text) {
        if (file_from_letter(ch) >= 0 && san.from_file < 0 && san.from_rank < 0)
            san.from_file = file_from_letter(ch);
        else if (rank_from_digit(ch) >= 0 && san.from_rank < 0)
            san.from_rank = rank_from_digit(ch);
        else
            return "is not a move";
    }
    return {};
}

// The one legal move of pos that fits the parsed SAN; empty, with *why set,
// when none or several do.
std::optional<ChessMove> match_san(const Position& pos, const SanMove& san, std::string& why) {
    MoveList list;
    generate_legal(pos, list);
    std::optional<ChessMove> found;
    for (ChessMove move : list) {
        // Keeps the two kinds apart: "Kg1" never selects castling, although the king ends on that
        // square.
        if ((move.kind() == ChessMove::CASTLING) != san.castling) continue;
        if (san.castling) {
            // Returns at once because a side has at most one castling move in each direction, so
            // no second match can follow.
            if ((file_of(move.to()) > file_of(move.from())) == san.kingside) return move;
            continue;
        }
        // Text without a promotion letter carries NO_TAG, so a bare "e8" does not fit a promoting
        // pawn and no piece is assumed.
        if (move.to() != san.to || code_piece(pos.board[move.from()]) != san.piece ||
            move.promotion_piece() != san.promotion)
            continue;
        if (san.from_file >= 0 && file_of(move.from()) != san.from_file) continue;
        if (san.from_rank >= 0 && rank_of(move.from()) != san.from_rank) continue;
        if (found) {
            why = "is ambiguous";
            return std::nullopt;
        }
        found = move;
    }
    if (!found) why = "is not a legal move here";
    return found;
}
}  // namespace

std::string uci_text(ChessMove move) {
    std::string text = square_text(move.from()) + square_text(move.to());
    if (move.is_promotion()) text += piece_letter(move.promotion_piece(), LetterCase::Lower);
    return text;
}

// Castling is named by the king's own squares, as in e1g1, because that is how the generator
// stores it. A promotion needs its fifth character: without it the promotion piece differs and
// nothing matches.
std::optional<ChessMove> move_from_uci(const Position& pos, std::string_view text) {
    if (text.size() != 4 && text.size() != 5) return std::nullopt;
    const Square from = square_from_text(text.substr(0, 2));
    const Square to = square_from_text(text.substr(2, 2));
    if (from == NO_SQUARE || to == NO_SQUARE) return std::nullopt;
    Tag promotion = NO_TAG;
    if (text.size() == 5) {
        promotion = piece_from_letter(text[4], LetterCase::Lower);
        if (promotion < QUEEN || promotion > KNIGHT) return std::nullopt;
    }
    MoveList list;
    generate_legal(pos, list);
    for (ChessMove move : list)
        if (move.from() == from && move.to() == to && move.promotion_piece() == promotion)
            return move;
    return std::nullopt;
}

// The move must be legal in pos, since it is played without a check to find the suffix.
std::string san_text(const Position& pos, ChessMove move) {
    std::string text;
    const Square from = move.from();
    const Square to = move.to();
    const Tag piece = code_piece(pos.board[from]);
    if (move.kind() == ChessMove::CASTLING) {
        text = file_of(to) > file_of(from) ? "O-O" : "O-O-O";
    } else {
        if (piece == PAWN) {
            if (is_capture(pos, move)) text += file_letter(file_of(from));
        } else {
            text += piece_letter(piece);
            // Other pieces of the same type that can reach the same square:
            // only when one attacks it are the legal moves needed.
            bool rivals = false, same_file = false, same_rank = false;
            // Starts with a count of zero, so the loop below does nothing when no rival attacks
            // the square.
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
            // Knights on b1 and f1 that both reach d2 differ by file, giving "Nbd2". Rooks on a1
            // and a5 share the file, so the first moving to a3 is "R1a3". A queen on h4 going to
            // e1, with others on h1 and e4, shares a file with one and a rank with the other,
            // giving "Qh4e1".
            if (rivals) {
                if (!same_file)
                    text += file_letter(file_of(from));
                else if (!same_rank)
                    text += rank_digit(rank_of(from));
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
    // After play the opponent is to move, so this asks about the opponent's king. Stalemate gets
    // no sign because the status is asked for only in check.
    if (in_check(next)) text += game_status(next) == GameStatus::Checkmate ? '#' : '+';
    return text;
}

std::optional<ChessMove> move_from_san(const Position& pos, std::string_view text,
                                       std::string* error) {
    SanMove san;
    std::string why = parse_san(text, san);
    std::optional<ChessMove> found;
    // Matching is skipped when parsing already gave a reason, which keeps the first and more exact
    // message. *error is written on failure alone.
    if (why.empty()) found = match_san(pos, san, why);
    if (!found && error) {
        *error = '"';
        *error += text;
        *error += "\" ";
        *error += why;
    }
    return found;
}

}  // namespace mh
