/*
 * Plays random legal games and makes positions out of them. random_game draws one legal move at a
 * time and plays it on its own copy of the position until the plies are used up or no move is
 * left. random_set_up plays such a game, keeps all or some of its pieces, and starts again with a
 * new game until the result passes its tests.
 */
#include "random_game.h"

#include "movegen.h"

namespace mh::feeds {

namespace {

double weight(const Position& pos, ChessMove move, const GameOptions& options) {
    double w = 1;
    if (code_piece(pos.board[move.from()]) == PAWN) w *= options.pawn;
    if (move.kind() == ChessMove::CASTLING) w *= options.castling;
    if (move.kind() == ChessMove::EN_PASSANT) w *= options.en_passant;
    if (move.is_promotion()) w *= options.promotion;
    return w;
}

}  // namespace

std::vector<ChessMove> random_game(const Position& start, std::uint32_t plies,
                                   const GameOptions& options, Random& random, Random& promotions) {
    std::vector<ChessMove> moves;
    for (Position at = start; moves.size() < plies;) {
        MoveList legal;
        generate_legal(at, legal);
        if (legal.size() == 0) break;
        // Each pawn that promotes counts once, as a promotion to a queen.
        std::vector<ChessMove> choices;
        for (std::size_t i = 0; i < static_cast<std::size_t>(legal.size()); ++i) {
            const ChessMove move = legal.moves[i];
            if (!move.is_promotion() || move.promotion_piece() == QUEEN) choices.push_back(move);
        }
        ChessMove chosen;
        if (!options.weighted()) {
            chosen = choices[static_cast<std::size_t>(
                random.pick(static_cast<std::uint32_t>(choices.size())))];
        } else {
            double total = 0;
            for (const ChessMove move : choices) total += weight(at, move, options);
            // Walks the choices until the drawn number is used up: weights 4 and 1 total 5, and a
            // draw of 4.5 falls to the second. The last choice stands when rounding leaves a rest
            // or the weights are all 0.
            double left = random.uniform(0, total);
            chosen = choices.back();
            for (const ChessMove move : choices) {
                left -= weight(at, move, options);
                if (left < 0) {
                    chosen = move;
                    break;
                }
            }
        }
        if (chosen.is_promotion() && options.any_promotion) {
            // Drawn from promotions, so that allowing other pieces takes no draw from random.
            constexpr Tag kPieces[] = {QUEEN, ROOK, BISHOP, KNIGHT};
            chosen = ChessMove::promotion(chosen.from(), chosen.to(), kPieces[promotions.pick(4)]);
        }
        moves.push_back(chosen);
        at = play(at, chosen);
    }
    return moves;
}

Position random_set_up(const Position& away_from, Random& random) {
    // These options promote to a queen only, so the generator for promotions is not drawn from and
    // random can be passed for both.
    const GameOptions uniform;
    for (;;) {
        Position pos = initial_position();
        for (const ChessMove move : random_game(
                 pos, static_cast<std::uint32_t>(random.between(8, 40)), uniform, random, random))
            pos = play(pos, move);
        Position set_up = empty_position();
        // In an ending the kings stay and each other piece is kept one time in three.
        const bool ending = random.chance(2);
        for (Square sq = 0; sq < 64; ++sq) {
            const std::uint8_t code = pos.board[sq];
            if (code == EMPTY) continue;
            if (ending && code_piece(code) != KING && !random.chance(3)) continue;
            put_piece(set_up, code_colour(code), code_piece(code), sq);
        }
        set_up.side = random.chance(4) ? BLACK : WHITE;
        set_up.castling = castling_from_placement(set_up);
        int differing = 0;
        for (Square sq = 0; sq < 64; ++sq) differing += set_up.board[sq] != away_from.board[sq];
        // At least 6 squares must differ from away_from, and the position must be valid, not the
        // initial one, and still have play in it; otherwise a whole new game is drawn.
        if (differing < 6 || set_up.board == initial_position().board ||
            !position_problem(set_up).empty() || game_status(set_up) != GameStatus::Ongoing)
            continue;
        return set_up;
    }
}

}  // namespace mh::feeds
