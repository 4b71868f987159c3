// What following a board gives a program: events, each carrying all that is
// needed to print it or to keep a copy of the games in step, and the games
// themselves as they close.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "position.h"

namespace mh {

// How the board stands against the game after an observation.
enum class BoardState {
    InStep,        // the board is the game's position
    MoveUnderWay,  // a move (or a correction) half made from it
    OutOfStep,     // neither: the squares to fix say what to put right
};

// A square where the board differs from the game: what it holds and what it
// should hold, each a piece letter ("PNBRQK" white, "pnbrqk" black) or '-'
// for empty; a board that sees only occupancy shows 'x' for occupied.
struct SquareFix {
    Square square = 0;
    char seen = '-';
    char expected = '-';
    friend bool operator==(const SquareFix&, const SquareFix&) = default;
};

// A game as it closed: where it started, its moves, its result.
struct GameRecord {
    int number = 1;  // games and segments share one count, from 1
    Position start;
    std::vector<ChessMove> moves;
    std::string result = "*";
    // When each move was seen, where known (see Segment::times), and when
    // the game's first board was.
    std::vector<double> times;
    double start_time = -1;
    // Per move, the mover's remaining seconds on the clock after it
    // (negative: not known), for as many moves as a clock reported.
    std::vector<double> clocks;
    // Per move, other moves the board fitted as well (UCI), where a
    // noisy board never told them apart.
    std::vector<std::vector<std::string>> alike;
};

// What a settled board noted beside what it made of the game: whether the
// game it went on with was resumed, and the side to move it named, where it
// named one.
struct SettledNotes {
    bool resumed = false;       // in a game resumed
    bool side_differs = false;  // the side named is not the game's
    Tag side_named = WHITE;
};

// Move, Correction, Final: a move of the game.
struct MoveData {
    // The ply of the move: 1 for White's first move from the initial
    // position's move 1.
    int ply = 0;
    ChessMove move{};
    ChessMove replaced{};  // Correction: the move it replaces, from the same position
    Position before;       // the position the move was played from
    Position after;        // the game's position after it
    // The mover's remaining seconds as the clock last read when the move
    // was seen, if a clock reports.
    double clock = -1;
    bool inferred = false;        // Move: one of two moves inferred from one board
    bool final = true;            // Move, Correction: nothing can carry it on any more
    bool replaced_final = false;  // Correction: the move replaced had been final
    SettledNotes notes;
    // Move, Correction: other moves the board fitted as well (UCI).
    std::vector<std::string> alternatives;
};

// Takeback: the game taken back to `ply`, the plies kept.
struct TakebackData {
    int ply = 0;
    SettledNotes notes;
    Position after;
};

struct UnchangedData {
    SettledNotes notes;
    Position after;
};

struct NewGameData {
    bool new_segment = false;  // from the board (a segment), not the initial position
    bool set_up = false;       // from a position set up and left standing
    SettledNotes notes;
    Position after;
};

struct ResumeData {
    int dropped = 0;  // the game dropped
    Position after;
};

// A board that fit nothing and stood: the closest moves in words, the
// squares that differ from the game, and what became of the game.
struct UnexplainedData {
    std::string diagnosis;
    std::vector<SquareFix> squares;
    bool new_segment = false;  // a game starts from the board (the event's game)
    bool set_aside = false;    // the board cannot be played from (problem says why)
    bool stopped = false;      // following ended here
    std::string problem;
    Position after;  // the position the game goes on from
};

// A square keeps reading other than what stands there: the square, what it
// reads (seen) and what stands there (expected).
struct BiasData {
    SquareFix square;
    Position after;
};

struct StateData {
    BoardState state = BoardState::InStep;
    std::vector<SquareFix> squares;  // only when out of step
};

struct GameEndData {
    GameRecord record;  // the whole game, with the result it closed with
};

// The input ended.
struct SummaryData {
    bool live = false;  // followed as a live board (the listing then sums up)
    int games = 0;
    int unexplained = 0;
    long observations = 0;
    long passed_over = 0;  // unexplained boards explained again before they stood
};

// A part that every event has (its kind, game, and the observation that
// caused it), and the data of its kind.
struct Event {
    enum class Kind {
        Move,         // a move committed (two in a row when inferred together)
        Correction,   // the last move replaced by another from the same position
        Final,        // a move that could still be carried on can no longer be
        Takeback,     // the game taken back to an earlier ply
        Unchanged,    // a settled snapshot repeated the game's position
        NewGame,      // a game starts (the initial position set up again, or
                      // a segment from a board that fit nothing)
        Resume,       // a game goes on after a board that fit nothing; the
                      // game started from that board is dropped
        Unexplained,  // a board fit nothing and stood
        Bias,         // a square keeps reading other than what stands there
        State,        // the board's state changed
        GameEnd,      // a game closed: nothing can change it any more
        Summary,      // the input ended
    };
    // The data of each kind, in the order of the kinds (Move, Correction and
    // Final share MoveData).
    using Data = std::variant<MoveData, TakebackData, UnchangedData, NewGameData, ResumeData,
                              UnexplainedData, BiasData, StateData, GameEndData, SummaryData>;

    Event() = default;  // a Move
    // An event of that kind, its data as made by default.
    explicit Event(Kind of);

    Kind kind = Kind::Move;  // says which data it holds
    int game = 1;
    // The observation (a step of a settled sequence) that caused it, and its
    // input line.
    long observation = 0;
    long line = 0;
    double time = -1;  // when its board was seen (seconds), if known
    Data data;

    // The data of its kind (the type its kind holds).
    template <class Of>
    [[nodiscard]] Of& get() {
        return std::get<Of>(data);
    }
    template <class Of>
    [[nodiscard]] const Of& get() const {
        return std::get<Of>(data);
    }

    [[nodiscard]] bool is_move() const {
        return kind == Kind::Move || kind == Kind::Correction || kind == Kind::Final;
    }
    // The game's position after the event; null for State, GameEnd and
    // Summary, which concern no position of the game.
    [[nodiscard]] const Position* after() const;
    // What a settled board noted, for the kinds that carry it (Move,
    // Correction, Final, Takeback, Unchanged, NewGame); else null.
    [[nodiscard]] SettledNotes* settled();
    [[nodiscard]] const SettledNotes* settled() const;
};

[[nodiscard]] std::string_view event_name(Event::Kind kind);
[[nodiscard]] std::string_view state_name(BoardState state);

// The squares where `seen` differs from `expected`.
[[nodiscard]] std::vector<SquareFix> squares_to_fix(const Position& expected, const Position& seen);
// The same for a board that sees only occupancy.
[[nodiscard]] std::vector<SquareFix> squares_to_fix(const Position& expected, BMAP seen);

}  // namespace mh
