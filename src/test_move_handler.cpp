#include "test_move_handler.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "cur_state.h"
#include "move_handler.h"

namespace mh {

namespace {

constexpr int kNoMove = 1;
constexpr int kFailure = 2;

// One error line on standard error, naming the file.
void report(const std::string& file, std::string_view reason) {
    std::cerr << "move_handler: " << file << ": " << reason << '\n';
}

int fail(const std::string& file, const std::string& reason) {
    report(file, reason);
    return kFailure;
}

std::string errno_text() { return std::generic_category().message(errno); }

}  // namespace

int move_handler_main(int argc, char* argv[]) {
    const char* program = argc > 0 ? argv[0] : "move_handler";
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "move_handler " << MH_VERSION << '\n';
        return 0;
    }
    if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
        std::cout << "Usage " << program << " file.in file.out\n";
        return 0;
    }
    if (argc != 3) {
        std::cout << "Usage " << program << " file.in file.out\n";
        return kFailure;
    }
    // "-" reads standard input; messages call it by that name.
    const bool from_stdin = std::string_view(argv[1]) == "-";
    const std::string in_path = from_stdin ? "standard input" : argv[1];
    const std::string out_path = argv[2];

    BM_init();

    std::error_code ec;
    if (std::filesystem::equivalent(from_stdin ? "/dev/stdin" : in_path, out_path, ec))
        return fail(out_path, "is the input file; refusing to overwrite it");
    if (!from_stdin && std::filesystem::is_directory(in_path, ec))
        return fail(in_path, "is a directory");

    std::ifstream file;
    if (!from_stdin) {
        file.open(in_path, std::ios::binary);
        if (!file) return fail(in_path, "cannot open: " + errno_text());
    }
    std::istream& in = from_stdin ? std::cin : file;
    PositionTextReader reader(in);
    PositionText first;
    PositionText second;
    switch (reader.read(first)) {
        case ReadStatus::Ok: break;
        case ReadStatus::NoPosition: return fail(in_path, "holds no position");
        case ReadStatus::Incomplete:
            return fail(in_path, unread_position_reason("first position", first));
        case ReadStatus::ReadError: return fail(in_path, "read error");
    }
    const ReadStatus second_status = reader.read(second);
    if (second_status == ReadStatus::ReadError) return fail(in_path, "read error");
    // A first board that took cells from the next header is the likelier fault.
    if (second_status != ReadStatus::Ok && first.header_among_cells_line != 0)
        return fail(in_path, unread_position_reason("first position", first));
    if (second_status == ReadStatus::NoPosition) return fail(in_path, "second position is missing");
    if (second_status == ReadStatus::Incomplete)
        return fail(in_path, unread_position_reason("second position", second));
    if (in.bad()) return fail(in_path, "read error");
    if (!from_stdin) file.close();

    StatePtr before(state_from_text(first));
    StatePtr after(state_from_text(second));
    const Tag side = ST_get_col_on_move(before.get());
    if (side != WHITE && side != BLACK)
        return fail(in_path, "first position (line " + std::to_string(first.header_line) +
                                 "): side to move " + quoted_for_message(first.side_word) +
                                 " is neither WHITE nor BLACK");

    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    if (!out) return fail(out_path, "cannot create: " + errno_text());

    cur_state_set(before.release());
    NoMove why{};
    Tag piece = NO_TAG;
    MovePtr move(determine_move(after.get(), std::cout, &why, &piece));
    cur_state_free();
    if (move == nullptr) {
        std::cout.flush();
        report(in_path, "no move determined: " + no_move_reason(why, piece));
        return kNoMove;
    }
    move_print(move.get(), out);
    out.close();
    if (!out) return fail(out_path, "cannot write: " + errno_text());
    return 0;
}

}  // namespace mh

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);  // standard input is read through its own buffer
    return mh::move_handler_main(argc, argv);
}
