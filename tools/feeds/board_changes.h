// A game as an electronic board reports it: the board after every piece
// lifted and every piece set down, with the noise of the hand and of the
// board's contacts.
#pragma once

#include <cstdint>
#include <string>

#include "board_actions.h"
#include "feed_writer.h"
#include "random.h"

namespace mh::feeds {

// The order in which a capture's squares change.
enum class Captures { Mixed, VictimFirst, Any, NeverEmpty };
enum class CaptureStep { VictimFirst, AfterLift, NeverEmpty };

CaptureStep capture_step(Captures order, Random& random);

// One square of a non-empty set, chosen at random.
Square pick_square(BMAP set, Random& random);

// The order of castling's changes: king first or rook first half each, one
// of these always, or any of the three (the king held in the hand while the
// rook moves).
enum class Castling { Mixed, KingFirst, RookFirst, KingHeld, Any };

// The noise of a sensor board's reports.
struct ChangeNoise {
    double bounce = 0;  // chance that a change reads new, old, new
    double brush = 0;   // chance per move that a neighbour is brushed off and back
    Captures captures = Captures::Mixed;

    // Off at their defaults, each from a stream of its own:
    Castling castling = Castling::Mixed;
    // Chance that a piece slides over the squares on its way (a bishop, rook
    // or queen, a pawn's double step, the king castling); < 0: half the
    // bishops, rooks and queens are dragged.
    double slide = -1;
    double hold_min = 0;  // seconds a piece is in the hand, at least and at most
    double hold_max = 0;
    bool blitz = false;  // a fast player's pace
};

// Writes each move as the boards a sensor board reports while it is made.
class Changes {
public:
    Changes(Reports& reports, Random& random, const ChangeNoise& noise, bool occupancy, bool times,
            std::uint32_t seed);

    // The boards between pos (reported already) and play(pos, move), which
    // the last change makes and the caller reports at time().
    void write(const Position& pos, ChessMove move, const std::string& caption);
    // The boards of a hand doing the actions on pos's board (reported
    // already), each reported, the last at time().
    void act(const Position& pos, const Actions& actions, const std::string& caption);
    // The time of the last change, in milliseconds.
    [[nodiscard]] std::int64_t time() const { return time_; }

private:
    enum class Gap { Change, Bounce, Brush, Hold, Slide };

    void castle(Square king_from, Square king_to, Square rook_from, Square rook_to);
    void slide(Square from, Square to, std::uint8_t piece);
    void step(Square from, Square to);
    void lift(Square sq) { change(sq, EMPTY, "lift ", "set "); }
    void put(Square sq, std::uint8_t piece, Gap gap = Gap::Change) {
        change(sq, piece, "set ", "lift ", gap);
    }
    void change(Square sq, std::uint8_t code, const char* verb, const char* undone,
                Gap gap = Gap::Change);
    std::int64_t gap_ms(Gap gap);
    void brush();
    void report(const std::string& what, Gap gap);

    Reports& reports_;
    Random& random_;
    Random pace_;
    ChangeNoise noise_;
    bool occupancy_;
    bool times_;
    Position before_;
    std::string caption_;
    Board board_{};
    bool held_ = false;
    Position seen_;
    std::string what_;
    std::int64_t time_ = 0;
    bool brush_ = false;
    BMAP near_ = 0;           // squares a brush may touch: beside the move, not part of it
    bool first_ = false;      // the next change is the first of a move
    std::int64_t pause_ = 0;  // added to the next change's gap
    double blitz_gap_ = 0;    // a blitz player's usual gap between changes, ms
};

}  // namespace mh::feeds
