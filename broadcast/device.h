// Opening the device a board is on: a serial port or pseudo-terminal set
// raw with its family's speed, bits and parity; a FIFO, read only.
#pragma once

#include <string>

#include "board_reader.h"

namespace mh {

struct Device {
    int fd = -1;
    bool writable = false;  // a terminal (the host can send), not a FIFO
};

// Opens `path` without blocking and without making it the controlling
// terminal; fd -1, with *why set, when it cannot be opened.
[[nodiscard]] Device open_device(const std::string& path, const LineSettings& line,
                                 std::string* why);

}  // namespace mh
