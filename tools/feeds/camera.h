// A game as a camera over the board and its recogniser see it: frames of
// placements, perhaps with what the recogniser knows of each square, with
// hands over the board, misreads, and the faults of a camera.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board_actions.h"
#include "board_changes.h"
#include "feed_writer.h"
#include "random.h"

namespace mh::feeds {

// What a camera and its recogniser make of the board.
struct CameraOptions {
    double fps = 5;
    int still_min = 5;  // frames a position stands, at least and at most
    int still_max = 25;
    double misread = 0;       // chance that a frame has one misread square
    double square_error = 0;  // chance for each occupied square of a frame
    double persistent = 0;    // chance that a standing position has one square always misread
    bool annotate = false;
    bool hand_misread = false;
    Captures captures = Captures::Mixed;

    // The kinds of noise below are off at their defaults; each draws from a
    // stream of its own.
    bool error_every_square = false;  // square_error on empty squares too
    double note_share = -1;           // each square read right annotated; < 0: 2% of pieces
    double piece_misread = 0;         // chance that a piece set down is misread while it stands
    double hand_min = 0;              // a hand's seconds over a square; 0: 1 to 3 frames
    double hand_max = 0;
    std::string occluders;    // letters of the pieces tall enough to hide a square
    double resting_hand = 0;  // chance per move of a hand resting over the board
    double wander_min = 0;    // the frame rate wanders between these; 0: fps
    double wander_max = 0;
    double dropouts = 0;  // chance per move that no frame comes for 2 to 10 s
    double jadoube = 0;   // chance per move that a piece is nudged and put back
    double lighting = 0;  // chance per position that a line reads in the other colour
};

// Writes a game as the frames of a camera over the board: each position
// stands a while, and every piece that moves is lifted and set down by a
// hand that hides the square and some beside it.
class Camera {
public:
    Camera(Writer& writer, Random& random, const CameraOptions& options, bool flip,
           std::uint32_t seed);

    // The frames of a position standing on the board.
    void stand(const Board& board);
    // The frames from the position pos (standing) until play(pos, move)
    // stands: each piece lifted and set down under a hand, the board with
    // the piece in the air between.
    void move(const Position& pos, ChessMove move);
    // The frames of a hand doing the actions on the board (standing), the
    // side to move's hand; the board after them.
    Board act(const Board& board, Tag side, const Actions& actions);

private:
    // How a hand over squares reads: empty, a skin-coloured blob taken for
    // one piece, or any piece; how far it spreads and how long it stays.
    struct HandLook {
        double empty = 0;
        double skin = 0;
        std::uint8_t skin_code = EMPTY;
        double spread = 0;
        double reach = 0;
        double flicker = 1;
    };
    // A line of squares read in the other colour for a while.
    struct Glare {
        BMAP squares = 0;
        int kind = 0;  // 0: white read black, 1: black read white, 2: both
        std::int64_t until = -1;
    };

    void hand(const Board& board, Square sq, Tag side);
    void timed_hand(const Board& board, Square sq, Tag side);
    void in_air(const Board& board);
    void rest(const Board& board, const Position& pos, ChessMove move);
    void nudge(const Position& pos);
    void frame(const Board& board, BMAP hand, Square stuck, std::uint8_t stuck_reading);
    void frame(const Board& board, BMAP hand) { frame(board, hand, NO_SQUARE, EMPTY); }
    int frames_for(double seconds) const;
    [[nodiscard]] std::int64_t now() const;
    void advance();
    [[nodiscard]] bool timed_model() const {
        return options_.wander_min > 0 || options_.dropouts > 0;
    }
    std::uint8_t garbage(const HandLook& look, std::uint8_t truth, Random& random);
    void occlude(const Board& board, Board& seen, BMAP covered, std::array<std::string, 64>& notes);

    Square misread_square(const Board& board, BMAP hand);
    std::uint8_t wrong_reading(std::uint8_t code, Random& random);
    std::uint8_t wrong_piece(std::uint8_t code, Random& random);
    std::string misread_note(std::uint8_t reading, std::uint8_t truth, Random& random);
    std::string sure_note(std::uint8_t truth, Random& random);

    Writer& writer_;
    Random& random_;
    CameraOptions options_;
    bool flip_;
    std::int64_t frames_ = 0;
    std::string line_;

    Random hands_;
    Random occlusion_;
    Random resting_;
    Random dropouts_;
    Random wander_;
    Random jadoube_;
    Random lighting_;
    Random pieces_;
    HandLook hand_look_;
    HandLook rest_look_;
    // The hand's readings carried from frame to frame.
    BMAP under_hand_ = 0;
    Board hand_reading_{};
    // A resting hand: its squares, read without a mark.
    BMAP rest_squares_ = 0;
    // Occlusion: the camera's side (0 White's, 1 Black's, 2 the a-file's,
    // 3 the h-file's), the rows from it where a piece hides the one behind.
    int camera_side_ = 0;
    int far_from_ = 0;
    double occlusion_note_ = 0;
    Glare glare_;
    // Pieces misread while they stand: the piece each square had when it
    // was drawn, and its reading (kReadRight: none).
    static constexpr std::uint8_t kReadRight = 254;
    Board placed_{};
    Board misread_{};
    // The clock of a wandering or dropping camera.
    double clock_ = 0;
    double fps_ = 5;
    std::int64_t gap_until_ = -1;
    int gap_plies_ = 0;
};

}  // namespace mh::feeds
