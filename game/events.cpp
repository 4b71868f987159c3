#include "events.h"

#include <array>

#include "board_match.h"

namespace mh {

std::string_view event_name(Event::Kind kind) {
    static constexpr std::array<std::string_view, 12> kNames = {
        "move",   "correction",  "final", "takeback", "unchanged", "new_game",
        "resume", "unexplained", "bias",  "state",    "game_end",  "summary"};
    return kNames[static_cast<std::size_t>(kind)];
}

std::string_view state_name(BoardState state) {
    switch (state) {
        case BoardState::InStep: return "in_step";
        case BoardState::MoveUnderWay: return "move_under_way";
        case BoardState::OutOfStep: return "out_of_step";
    }
    return "in_step";
}

namespace {

char square_letter(const Position& pos, Square sq) {
    const std::uint8_t code = pos.board[sq];
    if (code == EMPTY) return '-';
    return piece_letter(code_piece(code),
                        code_colour(code) == WHITE ? LetterCase::Upper : LetterCase::Lower);
}

}  // namespace

std::vector<SquareFix> squares_to_fix(const Position& expected, const Position& seen) {
    std::vector<SquareFix> fixes;
    for (BMAP diff = board_difference(expected, seen); diff;) {
        const Square sq = pop_lowest(diff);
        fixes.push_back({sq, square_letter(seen, sq), square_letter(expected, sq)});
    }
    return fixes;
}

std::vector<SquareFix> squares_to_fix(const Position& expected, BMAP seen) {
    std::vector<SquareFix> fixes;
    for (BMAP diff = expected.occupied() ^ seen; diff;) {
        const Square sq = pop_lowest(diff);
        fixes.push_back({sq, has_square(seen, sq) ? 'x' : '-', square_letter(expected, sq)});
    }
    return fixes;
}

}  // namespace mh
