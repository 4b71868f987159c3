/*
 * Holds one unsynchronised State pointer, nulled on release so later gets avoid freed memory.
 */
#include "cur_state.h"

namespace mh {

namespace {
State* cur_state = nullptr;
}

State* cur_state_get() { return cur_state; }
void cur_state_set(State* state) { cur_state = state; }

void cur_state_free() {
    ST_free(cur_state);
    cur_state = nullptr;
}

}  // namespace mh
