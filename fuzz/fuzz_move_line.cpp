// Reads move lines from arbitrary bytes and prints each record read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "move.h"
#include "null_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    testing::NullStream sink;
    do {
        MovePtr move(move_read(in));
        move_print(move.get(), sink);
    } while (in.good());
    return 0;
}
