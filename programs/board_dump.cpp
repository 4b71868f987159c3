// board_dump FILE: prints the full dump of every position in FILE, in order,
// to show exactly how the file is read. "-" reads standard input.
#include <cerrno>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "state.h"

int main(int argc, char* argv[]) {
    using namespace mh;
    std::ios::sync_with_stdio(false);  // standard input is read through its own buffer
    const std::string_view arg = argc == 2 ? argv[1] : "";
    if (arg == "--version") {
        std::cout << "board_dump " << MH_VERSION << '\n';
        return 0;
    }
    if (argc != 2 || arg == "-h" || arg == "--help") {
        std::cout << "Usage " << (argc > 0 ? argv[0] : "board_dump") << " file\n";
        return argc == 2 ? 0 : 2;
    }
    const bool from_stdin = arg == "-";
    const std::string path = from_stdin ? "standard input" : argv[1];
    auto fail = [&path](const std::string& reason) {
        std::cout.flush();
        std::cerr << "board_dump: " << path << ": " << reason << '\n';
        return 2;
    };
    std::ifstream file;
    if (!from_stdin) {
        file.open(path, std::ios::binary);
        if (!file) return fail("cannot open: " + std::generic_category().message(errno));
    }

    BM_init();
    PositionTextReader reader(from_stdin ? std::cin : file);
    PositionText previous;
    PositionText text;
    for (int count = 1;; ++count) {
        const ReadStatus status = reader.read(text);
        // A board that took cells from the next header is the likelier fault.
        if (status != ReadStatus::Ok && count > 1 && previous.header_among_cells_line != 0)
            return fail(unread_position_reason("position " + std::to_string(count - 1), previous));
        if (status == ReadStatus::Incomplete)
            return fail(unread_position_reason("position " + std::to_string(count), text));
        if (status == ReadStatus::NoPosition) return count == 1 ? fail("holds no position") : 0;
        StatePtr state(state_from_text(text));
        state_print(state.get(), std::cout);
        std::swap(previous, text);
    }
}
