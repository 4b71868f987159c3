/*
 * Makes events whose data fits their kind and gives uniform access to the parts that only some
 * kinds carry. The constructor chooses the variant alternative from the kind; the accessors then
 * go by the alternative held, not by the kind, so the two must stay paired. The remaining
 * functions put kinds and board states into words and list the squares where a board departs from
 * the expected position.
 */
#include "events.h"

#include <array>
#include <type_traits>

#include "board_match.h"

namespace mh {

std::string_view event_name(Event::Kind kind) {
    // Indexed by the enumerator's value, so the order must follow Event::Kind: Takeback is 3 and
    // gives "takeback".
    static constexpr std::array<std::string_view, 12> kNames = {
        "move",   "correction",  "final", "takeback", "unchanged", "new_game",
        "resume", "unexplained", "bias",  "state",    "game_end",  "summary"};
    return kNames[static_cast<std::size_t>(kind)];
}

namespace {

// The data an event of `kind` holds, made by default.
Event::Data data_of(Event::Kind kind) {
    using Kind = Event::Kind;
    switch (kind) {
        // Three kinds share one type, so a kind's value is not its variant index: Takeback is kind
        // 3 but alternative 1.
        case Kind::Move:
        case Kind::Correction:
        case Kind::Final: return Event::Data(std::in_place_type<MoveData>);
        case Kind::Takeback: return Event::Data(std::in_place_type<TakebackData>);
        case Kind::Unchanged: return Event::Data(std::in_place_type<UnchangedData>);
        case Kind::NewGame: return Event::Data(std::in_place_type<NewGameData>);
        case Kind::Resume: return Event::Data(std::in_place_type<ResumeData>);
        case Kind::Unexplained: return Event::Data(std::in_place_type<UnexplainedData>);
        case Kind::Bias: return Event::Data(std::in_place_type<BiasData>);
        case Kind::State: return Event::Data(std::in_place_type<StateData>);
        case Kind::GameEnd: return Event::Data(std::in_place_type<GameEndData>);
        case Kind::Summary: return Event::Data(std::in_place_type<SummaryData>);
    }
    return Event::Data(std::in_place_type<MoveData>);
}

// The notes of the data, where its kind has them; const as the data is.
template <class Data>
auto notes_of(Data& data) {
    using Notes = std::conditional_t<std::is_const_v<Data>, const SettledNotes, SettledNotes>;
    return std::visit(
        [](auto& of) -> Notes* {
            // Decided at compile time for each alternative, so a data type that gains a `notes`
            // member is found without a change here. The pointer leads into the event's own data
            // and lasts only as long as that data does.
            if constexpr (requires { of.notes; })
                return &of.notes;
            else
                return nullptr;
        },
        data);
}

}  // namespace

Event::Event(Kind of) : kind(of), data(data_of(of)) {}

const Position* Event::after() const {
    return std::visit(
        [](const auto& of) -> const Position* {
            if constexpr (requires { of.after; })
                return &of.after;
            else
                return nullptr;
        },
        data);
}

const SettledNotes* Event::settled() const { return notes_of(data); }
SettledNotes* Event::settled() { return notes_of(data); }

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
    // Taking the lowest square out of `diff` is what ends the loop; equal boards give an empty
    // list. The fixed order lets the follower compare two lists with == to tell whether anything
    // changed.
    for (BMAP diff = board_difference(expected, seen); diff;) {
        const Square sq = pop_lowest(diff);
        fixes.push_back({sq, square_letter(seen, sq), square_letter(expected, sq)});
    }
    return fixes;
}

std::vector<SquareFix> squares_to_fix(const Position& expected, BMAP seen) {
    std::vector<SquareFix> fixes;
    // The XOR keeps squares occupied on one side only, so a different piece on an occupied square
    // goes unlisted. A missing white pawn gives seen '-' and expected 'P'; an extra piece gives
    // 'x' and '-'.
    for (BMAP diff = expected.occupied() ^ seen; diff;) {
        const Square sq = pop_lowest(diff);
        fixes.push_back({sq, has_square(seen, sq) ? 'x' : '-', square_letter(expected, sq)});
    }
    return fixes;
}

}  // namespace mh
