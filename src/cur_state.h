// The process-wide current state: the position before the move.
#pragma once

#include "state.h"

namespace mh {

[[nodiscard]] State* cur_state_get();
// Installs a state and takes ownership; a state installed before is not released.
void cur_state_set(State* state);
// Releases the current state, if any, and clears the holder.
void cur_state_free();

}  // namespace mh
