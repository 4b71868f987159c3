// Follows a board from standard input, one observation a line (a FEN, the
// placement field of a FEN, or an occupancy line), and prints the moves of
// each game in UCI, one line a game.
//   embed [--live | --occupancy] < FEED
// --live: the board reports every change; --occupancy: it also sees only
// which squares are occupied. Without either, each line is a settled board.
#include <move_handler/follower.h>

#include <iostream>
#include <span>
#include <string>
#include <string_view>

int main(int argc, char* argv[]) {
    mh::FollowerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--live") {
            options.source = mh::Source::Live;
        } else if (arg == "--occupancy") {
            options.source = mh::Source::Occupancy;
        } else {
            std::cerr << "usage: embed [--live | --occupancy] < FEED\n";
            return 2;
        }
    }
    options.keep_games = false;  // each game comes with its GameEnd event

    mh::Follower follower(options);
    auto print_games = [](std::span<const mh::Event> events) {
        for (const mh::Event& event : events)
            if (event.kind == mh::Event::Kind::GameEnd)
                std::cout << mh::uci_line(event.get<mh::GameEndData>().record) << '\n';
    };
    try {
        std::string line;
        while (std::getline(std::cin, line) && !follower.stopped()) {
            line += '\n';  // a blank line too is a line, for the line numbers
            print_games(follower.push(line));
        }
    } catch (const mh::FollowError& error) {
        std::cerr << "embed: line " << error.line() << ": " << error.what() << '\n';
        return 2;
    }
    print_games(follower.finish());
}
