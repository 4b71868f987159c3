// The lines of a feed: positions in the chosen form, from the chosen side,
// each after its time when times are on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "position.h"
#include "position_text.h"

namespace mh::feeds {

enum class Form { Text, Fen, Placement, Occupancy };

using Board = std::array<std::uint8_t, 64>;

// "@12.400 ": a time in milliseconds as seconds.
void append_time(std::string& out, std::int64_t ms);

// Where the boards of a board's reports go: straight into the feed, or
// through a board driver's noise first.
class Reports {
public:
    virtual ~Reports() = default;
    // The board as it stands at ms; settled: the position after a move.
    virtual void report(const Position& pos, std::string_view caption, std::int64_t ms,
                        bool settled) = 0;
};

class Writer : public Reports {
public:
    Writer(Form form, bool flip, bool times) : form_(form), flip_(flip), times_(times) {}

    void write(const Position& pos, std::string_view caption, std::int64_t ms);
    void report(const Position& pos, std::string_view caption, std::int64_t ms, bool) override {
        write(pos, caption, ms);
    }
    // A line made by the caller, after its time when times are on.
    void write_line(std::string_view line, std::int64_t ms);
    void flush();

private:
    Form form_;
    bool flip_;
    bool times_;
    PositionText text_;
    std::string out_;
};

}  // namespace mh::feeds
