// What an electronic board's sensors and driver make of the changes on the
// board: set-downs not sensed for a while, a dead sensor, the reply's lift
// before the last set-down, and reports merged into one per poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feed_writer.h"
#include "random.h"

namespace mh::feeds {

struct DriverNoise {
    double overlap = 0;       // chance per move that the reply's lift comes before its set-down
    double missed = 0;        // chance that a set-down is not sensed for a while
    double missed_min = 0.3;  // how long, in seconds
    double missed_max = 6;
    bool dead_sensor = false;  // one square reads the same all game
    double poll_hz = 0;        // the driver reports once a poll; 0: every change

    [[nodiscard]] bool any() const {
        return overlap > 0 || missed > 0 || dead_sensor || poll_hz > 0;
    }
};

// Takes a board's reports (every change, timed) and writes what its driver
// reports once the game is over.
class BoardDriver : public Reports {
public:
    BoardDriver(Writer& writer, const DriverNoise& noise, bool occupancy, std::uint32_t seed);

    void report(const Position& pos, std::string_view caption, std::int64_t ms,
                bool settled) override;
    // Writes the reports; the noise it made, one line each, into log.
    void finish(std::string& log);

private:
    struct Report {
        Position pos;
        std::string caption;
        std::int64_t ms = 0;
        bool settled = false;
    };

    void overlap_replies();
    [[nodiscard]] bool same_reading(const Board& a, const Board& b) const;

    Writer& writer_;
    DriverNoise noise_;
    bool occupancy_;
    Random overlap_;
    Random missed_;
    Random dead_;
    std::vector<Report> reports_;
};

}  // namespace mh::feeds
