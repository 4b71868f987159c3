// board_dump FILE: prints the full dump of every position in FILE, in order,
// to show exactly how the file is read.
#include <cerrno>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "state.h"

int main(int argc, char* argv[]) {
    using namespace mh;
    if (argc != 2) {
        std::cout << "Usage " << (argc > 0 ? argv[0] : "board_dump") << " file\n";
        return 2;
    }
    const std::string path = argv[1];
    auto fail = [&path](const std::string& reason) {
        std::cout.flush();
        std::cerr << "board_dump: " << path << ": " << reason << '\n';
        return 2;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open: " + std::generic_category().message(errno));

    BM_init();
    for (int count = 1;; ++count) {
        ReadStatus status{};
        StatePtr state(state_read(in, &status));
        if (state == nullptr) {
            if (status == ReadStatus::Incomplete)
                return fail("position " + std::to_string(count) +
                            " is incomplete (fewer than 64 cells)");
            return count == 1 ? fail("holds no position") : 0;
        }
        state_print(state.get(), std::cout);
    }
}
