// board_dump FILE: prints the full dump of every position in FILE, in order,
// to show exactly how the file is read. "-" reads standard input.
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "cli.h"
#include "state.h"

int main(int argc, char* argv[]) {
    using namespace mh;
    std::ios::sync_with_stdio(false);  // standard input is read through its own buffer
    const cli::Program program(
        "board_dump", "file", argc, argv,
        "Prints everything the reader made of every position in file (\"-\": standard\n"
        "input): the bitmaps, the board as letters, the squares of each piece, the side.\n"
        "  -h, --help   print this help\n"
        "  --version    print the version\n");
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            program.print_help();
            return 0;
        }
        if (arg == "--version") {
            program.print_version();
            return 0;
        }
        if (cli::is_option(arg)) return program.unknown_option(arg);
        if (file != nullptr) return program.usage_mistake();
        file = argv[i];
    }
    if (file == nullptr) return program.usage_mistake();
    cli::Input input;
    if (!input.open(program, file)) return cli::kUsageError;
    auto fail = [&](const std::string& reason) { return program.fail(input.name(), reason); };

    BM_init();
    PositionTextReader reader(input.stream());
    PositionText previous;
    PositionText text;
    for (int count = 1;; ++count) {
        const ReadStatus status = reader.read(text);
        if (status == ReadStatus::ReadError) return fail("read error: " + cli::errno_text());
        // A board that took cells from the next header is the likelier fault.
        if (status != ReadStatus::Ok && count > 1 && previous.header_among_cells_line != 0)
            return fail(unread_position_reason("position " + std::to_string(count - 1), previous));
        if (status == ReadStatus::Incomplete)
            return fail(unread_position_reason("position " + std::to_string(count), text));
        if (status == ReadStatus::NoPosition) {
            if (count == 1) return fail("holds no position");
            return cli::finish_stdout(program) ? 0 : cli::kUsageError;
        }
        StatePtr state(state_from_text(text));
        state_print(state.get(), std::cout);
        std::swap(previous, text);
    }
}
