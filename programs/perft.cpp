// perft FEN DEPTH [--divide] [--time]: counts the leaf nodes of the legal
// move tree; --divide gives the count under each legal move, --time the speed.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.h"
#include "fen.h"
#include "movegen.h"
#include "notation.h"

namespace {

// The largest DEPTH accepted, itself included: 20 passes, 21 is refused.
constexpr int kMaxDepth = 20;

}  // namespace

int main(int argc, char* argv[]) {
    using namespace mh;
    const cli::Program program("perft", "FEN DEPTH [--divide] [--time]", argc, argv,
                               "Counts the leaf nodes of the legal move tree of FEN to DEPTH.\n"
                               "  --divide     also the count under each legal move\n"
                               "  --time       also the time taken and the speed\n"
                               "  -h, --help   print this help\n"
                               "  --version    print the version\n");
    bool divide = false;
    bool timed = false;
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A negative depth is an argument, refused below.
        const bool number = arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9';
        // is_option is true for "-3", so the digit in second place is what sends it to the
        // arguments; "-x" goes on to the option names. Options may stand before, between or after
        // the two arguments.
        if (!cli::is_option(arg) || number) {
            arguments.push_back(arg);
        } else if (arg == "--divide") {
            divide = true;
        } else if (arg == "--time") {
            timed = true;
        } else if (arg == "-h" || arg == "--help") {
            program.print_help();
            return 0;
        } else if (arg == "--version") {
            program.print_version();
            return 0;
        } else {
            return program.unknown_option(arg);
        }
    }
    // FEN has to arrive as one quoted argument: its fields are separated by spaces, and unquoted
    // they would be counted separately and end here.
    if (arguments.size() != 2) return program.usage_mistake();

    std::string error;
    const std::optional<Position> pos = position_from_fen(arguments[0], &error);
    if (!pos) return program.fail("FEN", error);
    const std::string_view depth_text = arguments[1];
    int depth = -1;
    const auto [end, ec] =
        std::from_chars(depth_text.data(), depth_text.data() + depth_text.size(), depth);
    // Each test catches a different input: "abc" and a number too large for int set ec, "5x"
    // parses as 5 but stops before the end, "-3" parses whole and is below 0.
    if (ec != std::errc{} || end != depth_text.data() + depth_text.size() || depth < 0 ||
        depth > kMaxDepth) {
        std::string reason = "\"";
        reason += depth_text;
        reason += "\" is not a whole number from 0 to " + std::to_string(kMaxDepth);
        return program.fail("DEPTH", reason);
    }

    const auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = 0;
    // Depth 0 has no moves to divide and would pass -1 to perft below, so it takes the plain
    // count.
    if (divide && depth > 0) {
        MoveList list;
        generate_legal(*pos, list);
        std::vector<std::pair<std::string, std::uint64_t>> counts;
        for (ChessMove move : list) {
            // Each move's count is taken one level down, and their sum is the total: at depth 2
            // from the initial position, 20 moves with 20 replies each give 400.
            counts.emplace_back(uci_text(move), perft(play(*pos, move), depth - 1));
            nodes += counts.back().second;
        }
        // Pairs compare by their text first, so the listing is alphabetical whatever order the
        // moves were generated in.
        std::sort(counts.begin(), counts.end());
        for (const auto& [text, count] : counts) std::cout << text << ": " << count << '\n';
        std::cout << '\n';
    } else {
        nodes = perft(*pos, depth);
    }
    // With --divide the time also covers sorting and printing the list.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::cout << "nodes " << nodes << '\n';
    // Nodes per millisecond divided by 1000 are millions per second: 5,000,000 nodes in 250 ms are
    // 20,000 per ms, or 20 mnps. A time of zero prints 0 instead of dividing by it.
    if (timed)
        std::cout << "ms " << ms << " mnps "
                  << (ms > 0 ? static_cast<double>(nodes) / ms / 1000.0 : 0.0) << '\n';
    return cli::finish_stdout(program) ? 0 : cli::kUsageError;
}
