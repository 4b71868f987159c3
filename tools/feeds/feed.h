// A feed: the games a board shows, through the chosen source (settled
// positions, an electronic board's every change, a camera's frames) with
// its noise, and the glitches a game is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board_changes.h"
#include "board_driver.h"
#include "camera.h"
#include "feed_writer.h"
#include "glitches.h"
#include "random.h"
#include "score.h"

namespace mh::feeds {

struct FeedOptions {
    Form form = Form::Text;
    bool flip = false;
    bool times = false;
    bool changes = false;
    bool camera = false;
    bool untimed = false;  // a camera's frames without their times
    std::uint32_t seed = 1;
    ChangeNoise change_noise;
    DriverNoise driver_noise;
    CameraOptions camera_options;
};

class Feed {
public:
    Feed(const FeedOptions& options, Random& random);
    ~Feed();

    // The first game starts from pos, standing on the board.
    void begin(const Position& pos);
    // The game's next move.
    void play(ChessMove move);
    // A glitch before the next move (knocked, undo; the next move then
    // played is `next`).
    void glitch(Glitch glitch, ChessMove next, Random& random);
    // The board turned into start by hand (actions, the glitch named), and
    // a new game from it.
    void new_game(const Position& start, const Actions& actions, Glitch glitch);
    // Writes what is left; false when standard output failed.
    void finish();

    [[nodiscard]] const Position& position() const { return pos_; }
    // Each game's start and moves.
    [[nodiscard]] const std::vector<Position>& starts() const { return starts_; }
    [[nodiscard]] const std::vector<Score>& scores() const { return scores_; }
    // Each game's last position (the last game's once it is over).
    [[nodiscard]] std::vector<Position> ends() const;
    // The noise and glitches made, one JSON object a line.
    [[nodiscard]] const std::string& log() const { return log_; }

private:
    void act(const Actions& actions, const std::string& caption);

    FeedOptions options_;
    Writer writer_;
    std::unique_ptr<BoardDriver> driver_;
    Reports& reports_;
    Changes steps_;
    Camera frames_;
    Position pos_;
    std::int64_t plain_time_ = 0;
    std::vector<Position> starts_;
    std::vector<Position> ends_;
    std::vector<Score> scores_;
    std::string log_;
};

}  // namespace mh::feeds
