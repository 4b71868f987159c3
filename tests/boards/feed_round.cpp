// feed_round FOLDER PORT CUT FIFO:FEED...: feeds each FIFO its feed's lines,
// one line to every FIFO in turn every few milliseconds, as many boards of
// a round report at once; the FIFO numbered CUT (from 1) is closed half way
// through its feed, as a feeding process that dies. Meanwhile the round's
// PGN is read every 10 ms from FOLDER/round-1.pgn and over HTTP from
// 127.0.0.1:PORT (0: not served), and must parse each time: games of tag
// pairs, a blank line, moves ending in a result, a blank line. Prints the
// counts of reads; fails at a read that does not parse.
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether text is whole PGN: every game tags, a blank line, moves and a
// result, a blank line. Counts the games.
bool parses(const std::string& text, int& games) {
    games = 0;
    std::istringstream in(text);
    std::string line;
    enum { Tags, Moves } part = Tags;
    bool any_tag = false;
    std::string last_word;
    while (std::getline(in, line)) {
        if (part == Tags) {
            if (line.empty()) {
                if (!any_tag) return false;
                part = Moves;
                continue;
            }
            if (line.front() != '[' || line.back() != ']') return false;
            any_tag = true;
            continue;
        }
        if (line.empty()) {
            if (last_word != "*" && last_word != "1-0" && last_word != "0-1" &&
                last_word != "1/2-1/2")
                return false;
            ++games;
            part = Tags;
            any_tag = false;
            last_word.clear();
            continue;
        }
        const std::size_t space = line.find_last_of(' ');
        last_word = space == std::string::npos ? line : line.substr(space + 1);
    }
    return part == Tags && !any_tag && (text.empty() || text.ends_with("\n\n"));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::cerr << "usage: feed_round FOLDER PORT CUT FIFO:FEED...\n";
        return 2;
    }
    const std::string folder = argv[1];
    const int port = std::atoi(argv[2]);
    const int cut = std::atoi(argv[3]);
    struct Feed {
        int fd = -1;
        std::vector<std::string> lines;
        std::size_t next = 0;
        std::size_t stop = 0;
    };
    std::vector<Feed> feeds;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t colon = arg.find(':');
        Feed feed;
        feed.fd = ::open(arg.substr(0, colon).c_str(), O_WRONLY);
        if (feed.fd < 0) {
            std::perror(arg.c_str());
            return 1;
        }
        feed.lines = lines_of(arg.substr(colon + 1));
        feed.stop =
            static_cast<int>(feeds.size()) + 1 == cut ? feed.lines.size() / 2 : feed.lines.size();
        feeds.push_back(std::move(feed));
    }
    std::unique_ptr<httplib::Client> client;
    if (port > 0) {
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
    }
    using Clock = std::chrono::steady_clock;
    long file_reads = 0;
    long http_reads = 0;
    int most_games = 0;
    Clock::time_point next_read = Clock::now();
    auto check = [&](const std::string& text, const char* where) {
        int games = 0;
        if (!parses(text, games)) {
            std::cerr << "the round's PGN did not parse (" << where << "):\n" << text << '\n';
            std::exit(1);
        }
        most_games = std::max(most_games, games);
    };
    auto read_round = [&] {
        if (Clock::now() < next_read) return;
        next_read = Clock::now() + std::chrono::milliseconds(10);
        std::ifstream in(folder + "/round-1.pgn", std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            check(text.str(), "file");
            ++file_reads;
        }
        if (client) {
            const httplib::Result result = client->Get("/round-1.pgn");
            if (result && result->status == 200) {
                check(result->body, "HTTP");
                ++http_reads;
            }
        }
    };
    for (bool more = true; more;) {
        more = false;
        for (Feed& feed : feeds) {
            if (feed.fd < 0) continue;
            if (feed.next == feed.stop) {
                ::close(feed.fd);  // done, or dying half way
                feed.fd = -1;
                continue;
            }
            const std::string line = feed.lines[feed.next++] + "\n";
            if (::write(feed.fd, line.data(), line.size()) < 0) {
                std::perror("write");
                return 1;
            }
            more = true;
        }
        read_round();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    // A last second of polling while the boards settle.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < until) {
        read_round();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::cout << "reads of the round's PGN: " << file_reads << " from the folder, " << http_reads
              << " over HTTP, at most " << most_games << " games\n";
    return file_reads > 0 && (port == 0 || http_reads > 0) ? 0 : 1;
}
