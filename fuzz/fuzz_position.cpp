// Reads two positions from arbitrary bytes and, when both exist, checks that
// the State and the rules read each board alike, works out the move and
// writes every text form of the result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "board_readers.h"
#include "cur_state.h"
#include "move_handler.h"
#include "null_stream.h"

namespace {

// The position's State, after checking that the rules read it the same way.
mh::State* checked_state(const mh::PositionText& text) {
    const std::string difference = mh::testing::board_readers_differ(text);
    if (!difference.empty()) {
        std::fprintf(stderr, "board readers disagree: %s\n", difference.c_str());
        std::abort();
    }
    return mh::state_from_text(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    PositionTextReader reader(in);
    PositionText first, second;
    if (reader.read(first) != ReadStatus::Ok || reader.read(second) != ReadStatus::Ok) return 0;
    StatePtr before(checked_state(first));
    StatePtr after(checked_state(second));
    testing::NullStream sink;
    state_print(before.get(), sink);
    state_print(after.get(), sink);
    cur_state_set(before.release());
    MovePtr move(determine_move(after.get(), sink));
    if (move != nullptr) move_print(move.get(), sink);
    cur_state_free();
    return 0;
}
