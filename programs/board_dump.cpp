// board_dump FILE: prints the full dump of every position in FILE, in order,
// to show exactly how the file is read. "-" reads standard input.
#include <iostream>
#include <string>
#include <utility>

#include "cli.h"
#include "state.h"

int main(int argc, char* argv[]) {
    using namespace mh;
    std::ios::sync_with_stdio(false);  // standard input is read through its own buffer
    const cli::Program program("board_dump", "file", argc, argv);
    if (const std::optional<int> status = program.help_or_version()) return *status;
    if (argc != 2 || cli::is_option(argv[1])) return program.usage_mistake();
    cli::Input input;
    if (!input.open(program, argv[1])) return cli::kUsageError;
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
