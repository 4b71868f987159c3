// Helpers shared by the tests that read positions.
#pragma once

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "state.h"

namespace mh::testing {

inline std::string fixture_path(const std::string& name) {
    return std::string(MH_FIXTURES) + "/" + name;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Squares as a set, by their names ("e4").
inline BMAP set_of(std::initializer_list<const char*> names) {
    BMAP b = 0;
    for (const char* name : names) b |= square_bb(square_from_text(name));
    return b;
}

inline StatePtr read_state(const std::string& text, ReadStatus* status = nullptr) {
    std::istringstream in(text);
    return StatePtr(state_read(in, status));
}

// The squares of one list in list order, as "g1 b1".
inline std::string squares(const SquareList* list) {
    std::string text;
    for (const SquareList* node = list->next; node != nullptr; node = node->next) {
        if (!text.empty()) text += ' ';
        text += row_to_letter(node->data->row);
        text += col_to_letter(node->data->col);
    }
    return text;
}

inline std::string dump(const State* state) {
    std::ostringstream out;
    state_print(state, out);
    return out.str();
}

}  // namespace mh::testing
