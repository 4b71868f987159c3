// What following a board gives a program: events, each carrying all that is
// needed to print it or to keep a copy of the games in step, and the games
// themselves as they close.
#pragma once

#include <string>
#include <string_view>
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
    Kind kind = Kind::Move;
    int game = 1;
    // Move, Correction, Final: the ply of the move (1 for White's first move
    // from the initial position's move 1); Takeback: the plies kept.
    int ply = 0;
    // The observation (a step of a settled sequence) that caused it, and its
    // input line.
    long observation = 0;
    long line = 0;
    double time = -1;  // when its board was seen (seconds), if known
    // Move, Correction, Final: the mover's remaining seconds as the clock
    // last read when the move was seen, if a clock reports.
    double clock = -1;
    // Move, Correction, Final: the position the move was played from and the
    // move; Correction: also the move it replaces (from the same position).
    Position before;
    ChessMove move{};
    ChessMove replaced{};
    // The game's position after the event (for Unexplained the position the
    // game goes on from).
    Position after;
    bool inferred = false;        // Move: one of two moves inferred from one board
    bool final = true;            // Move, Correction: nothing can carry it on any more
    bool replaced_final = false;  // Correction: the move replaced had been final
    bool resumed = false;         // Move, Takeback, Unchanged: in a game resumed
    int dropped = 0;              // Resume: the game dropped
    bool side_differs = false;    // a settled snapshot named the other side
    Tag side_named = WHITE;
    // Unexplained: the closest moves in words, the squares that
    // differ from the game, and what became of the game.
    std::string diagnosis;
    // State: only when out of step; Bias: the square, what it reads (seen)
    // and what stands there (expected).
    std::vector<SquareFix> squares;
    bool new_segment = false;  // a game starts from the board (game: its number)
    bool set_up = false;       // NewGame: from a position set up and left standing
    bool set_aside = false;    // the board cannot be played from (problem says why)
    std::string problem;
    bool stopped = false;  // following ended here
    std::vector<std::string> alternatives;
    BoardState state = BoardState::InStep;  // State
    std::string result;                     // GameEnd
    GameRecord record;                      // GameEnd: the whole game
    // Summary
    bool live = false;  // followed as a live board (the listing then sums up)
    long observations = 0;
    long passed_over = 0;  // unexplained boards explained again before they stood
    int games = 0;
    int unexplained = 0;

    [[nodiscard]] bool is_move() const {
        return kind == Kind::Move || kind == Kind::Correction || kind == Kind::Final;
    }
};

[[nodiscard]] std::string_view event_name(Event::Kind kind);
[[nodiscard]] std::string_view state_name(BoardState state);

// The squares where `seen` differs from `expected`.
[[nodiscard]] std::vector<SquareFix> squares_to_fix(const Position& expected, const Position& seen);
// The same for a board that sees only occupancy.
[[nodiscard]] std::vector<SquareFix> squares_to_fix(const Position& expected, BMAP seen);

}  // namespace mh
