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

std::string_view no_move_reason(NoMove why) {
    switch (why) {
        case NoMove::Pawn: return "a pawn moved";
        case NoMove::CastlingUnmatched: return "castling, but the king's new square was not found";
        case NoMove::NothingChanged: return "no piece of the side to move changed";
        case NoMove::BadSide: return "the side to move is neither WHITE nor BLACK";
        case NoMove::NoCurrentState: return "no position before the move";
        case NoMove::None: break;
    }
    return "unknown reason";
}

// Reads one position; on failure reports it and returns null.
StatePtr read_position(std::istream& in, const std::string& path, bool first) {
    ReadStatus status{};
    StatePtr state(state_read(in, &status));
    if (state == nullptr) {
        if (status == ReadStatus::Incomplete)
            report(path, std::string(first ? "first" : "second") +
                             " position is incomplete (fewer than 64 cells)");
        else
            report(path, first ? "holds no position" : "second position is missing");
    }
    return state;
}

}  // namespace

int move_handler_main(int argc, char* argv[]) {
    const char* program = argc > 0 ? argv[0] : "move_handler";
    if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
        std::cout << "Usage " << program << " file.in file.out\n";
        return 0;
    }
    if (argc != 3) {
        std::cout << "Usage " << program << " file.in file.out\n";
        return kFailure;
    }
    const std::string in_path = argv[1];
    const std::string out_path = argv[2];

    BM_init();

    std::error_code ec;
    if (std::filesystem::equivalent(in_path, out_path, ec))
        return fail(out_path, "is the input file; refusing to overwrite it");
    if (std::filesystem::is_directory(in_path, ec)) return fail(in_path, "is a directory");

    std::ifstream in(in_path, std::ios::binary);
    if (!in) return fail(in_path, "cannot open: " + errno_text());
    StatePtr before = read_position(in, in_path, true);
    if (before == nullptr) return kFailure;
    StatePtr after = read_position(in, in_path, false);
    if (after == nullptr) return kFailure;
    if (in.bad()) return fail(in_path, "read error");
    in.close();

    const Tag side = ST_get_col_on_move(before.get());
    if (side != WHITE && side != BLACK)
        return fail(in_path, "first position: side to move is neither WHITE nor BLACK");

    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    if (!out) return fail(out_path, "cannot create: " + errno_text());

    cur_state_set(before.release());
    NoMove why{};
    MovePtr move(determine_move(after.get(), std::cout, &why));
    cur_state_free();
    if (move == nullptr) {
        std::cout.flush();
        report(in_path, "no move determined: " + std::string(no_move_reason(why)));
        return kNoMove;
    }
    move_print(move.get(), out);
    out.close();
    if (!out) return fail(out_path, "cannot write: " + errno_text());
    return 0;
}

}  // namespace mh

int main(int argc, char* argv[]) { return mh::move_handler_main(argc, argv); }
