// Reads two positions from arbitrary bytes and, when both exist, works out
// the move and writes every text form of the result.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "cur_state.h"
#include "move_handler.h"
#include "null_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    static const bool ready = (BM_init(), true);
    (void)ready;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    StatePtr before(state_read(in));
    StatePtr after(state_read(in));
    if (before == nullptr || after == nullptr) return 0;
    testing::NullStream sink;
    state_print(before.get(), sink);
    state_print(after.get(), sink);
    cur_state_set(before.release());
    MovePtr move(determine_move(after.get(), sink));
    if (move != nullptr) move_print(move.get(), sink);
    cur_state_free();
    return 0;
}
