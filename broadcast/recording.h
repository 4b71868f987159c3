// A board's bytes with their times, as replay --record writes them and
// replay --board KIND:FILE reads them back:
//   # board recording: dgt
//   0.000000 ! connect
//   0.000000 > 404d424b          bytes sent to the board, in hex
//   0.012345 < 8600430809...     bytes from the board
//   7.250000 ! lost no answer for 3 s
//   7.250000 ! cannot-open No such file or directory
// Times are seconds from the start, to the microsecond.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_reader.h"

namespace mh {

// A time as a recording holds it (to the microsecond): a live run uses the
// same, so that a recording replays to the same events.
[[nodiscard]] double recorded_time(double seconds);

class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    bool open(const std::string& path, BoardKind kind, std::string* why);
    void connect(double time);
    void from_board(double time, std::string_view bytes);
    void to_board(double time, std::string_view bytes);
    void lost(double time, std::string_view why);
    void cannot_open(double time, std::string_view why);
    // Closes the file; false (with *why) when something could not be written.
    bool finish(std::string* why);

private:
    void line(double time, char direction, std::string_view text);

    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

struct RecordedLine {
    double time = 0;
    char direction = '<';  // '<' from the board, '>' to it, '!' the link
    std::string data;      // the bytes, or the link's word and text
};

// The file starts as a recording does.
[[nodiscard]] bool is_recording(const std::string& path);
// A whole recording; empty, with *why ("line N: ..."), when it is not one.
[[nodiscard]] std::optional<std::vector<RecordedLine>> read_recording(const std::string& path,
                                                                      BoardKind* kind,
                                                                      std::string* why);

}  // namespace mh
