// Speed of replay on real games: positions per second from text to listing,
// with the text reading left out, and the parts on their own. The games of
// the end-to-end tests (position texts and FEN lines, each from the initial
// position, so that each next game is a new game) follow one another, over
// and over. The live follower runs on the same games as a board reports
// them: each move as its pieces lifted, then the board after it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "board_match.h"
#include "event_text.h"
#include "follower.h"
#include "game_log.h"
#include "replay.h"

namespace {

using namespace mh;

constexpr int kRounds = 50;

const std::string& games_text() {
    static const std::string text = [] {
        std::string one;
        for (const char* game :
             {"opera_game", "century_game", "special_game", "immortal_fen", "evergreen_mixed"}) {
            std::ifstream file(std::string(MH_SOURCE_DIR "/tests/e2e/replay_cases/") + game +
                               "/in.txt");
            one.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        std::string all;
        for (int i = 0; i < kRounds; ++i) all += one;
        return all;
    }();
    return text;
}

const std::vector<Snapshot>& games_snapshots() {
    static const std::vector<Snapshot> snapshots = [] {
        std::istringstream in(games_text());
        SnapshotReader reader(in);
        std::vector<Snapshot> all;
        Snapshot snapshot;
        while (reader.next(snapshot)) all.push_back(snapshot);
        return all;
    }();
    return snapshots;
}

void BM_replay_read(benchmark::State& bench) {
    std::istringstream in(games_text());
    Snapshot snapshot;
    std::int64_t positions = 0;
    for (auto _ : bench) {
        in.clear();
        in.seekg(0);
        SnapshotReader reader(in);
        while (reader.next(snapshot)) ++positions;
    }
    bench.SetItemsProcessed(positions);
}
BENCHMARK(BM_replay_read)->Unit(benchmark::kMillisecond);

// Every step after the first snapshot: the matching alone, then through the
// follower with the listing.
void BM_replay_match(benchmark::State& bench) {
    const std::vector<Snapshot>& snapshots = games_snapshots();
    std::int64_t positions = 0;
    for (auto _ : bench) {
        GameLog log;
        Replay replay(log);
        replay.start(snapshots.front().pos);
        for (std::size_t i = 1; i < snapshots.size(); ++i) {
            log.events().clear();
            replay.add(snapshots[i], static_cast<long>(i));
            benchmark::DoNotOptimize(log.events().back().kind);
        }
        if (log.unexplained() != 0) bench.SkipWithError("a step matched nothing");
        positions += static_cast<std::int64_t>(snapshots.size());
    }
    bench.SetItemsProcessed(positions);
}
BENCHMARK(BM_replay_match)->Unit(benchmark::kMillisecond);

void BM_replay_match_list(benchmark::State& bench) {
    const std::vector<Snapshot>& snapshots = games_snapshots();
    std::string out;
    std::int64_t positions = 0;
    for (auto _ : bench) {
        FollowerOptions options;
        options.keep_games = false;
        Follower follower(options);
        for (const Snapshot& snapshot : snapshots) {
            for (const Event& event : follower.push(snapshot)) append_listing(out, event);
            if (out.size() > 1 << 16) out.clear();
        }
        if (follower.unexplained() != 0) bench.SkipWithError("a step matched nothing");
        positions += static_cast<std::int64_t>(snapshots.size());
    }
    bench.SetItemsProcessed(positions);
}
BENCHMARK(BM_replay_match_list)->Unit(benchmark::kMillisecond);

void BM_replay_read_match_list(benchmark::State& bench) {
    std::istringstream in(games_text());
    Snapshot snapshot;
    std::string out;
    std::int64_t positions = 0;
    for (auto _ : bench) {
        in.clear();
        in.seekg(0);
        SnapshotReader reader(in);
        FollowerOptions options;
        options.keep_games = false;
        Follower follower(options);
        while (reader.next(snapshot)) {
            for (const Event& event : follower.push(snapshot)) append_listing(out, event);
            if (out.size() > 1 << 16) out.clear();
            ++positions;
        }
    }
    bench.SetItemsProcessed(positions);
}
BENCHMARK(BM_replay_read_match_list)->Unit(benchmark::kMillisecond);

// The games as a live board reports them: before each position, the board
// with every square the move empties or changes lifted.
const std::vector<Snapshot>& live_snapshots() {
    static const std::vector<Snapshot> snapshots = [] {
        const std::vector<Snapshot>& positions = games_snapshots();
        std::vector<Snapshot> all{positions.front()};
        for (std::size_t i = 1; i < positions.size(); ++i) {
            Snapshot lifted = positions[i - 1];
            for (BMAP rest = board_difference(positions[i - 1].pos, positions[i].pos) &
                             positions[i - 1].pos.occupied();
                 rest;) {
                const Square sq = pop_lowest(rest);
                const std::uint8_t code = lifted.pos.board[static_cast<std::size_t>(sq)];
                put_piece(lifted.pos, code_colour(code), code_piece(code), sq);  // toggles it off
                lifted.pos.board[static_cast<std::size_t>(sq)] = EMPTY;
            }
            all.push_back(lifted);
            all.push_back(positions[i]);
        }
        return all;
    }();
    return snapshots;
}

// Every observation, through the follower, with the listing or the events.
template <bool Json>
void BM_live_follow(benchmark::State& bench) {
    const std::vector<Snapshot>& snapshots = live_snapshots();
    std::string out;
    std::int64_t observations = 0;
    for (auto _ : bench) {
        FollowerOptions options;
        options.source = Source::Live;
        options.keep_games = false;
        Follower follower(options);
        for (const Snapshot& snapshot : snapshots) {
            for (const Event& event : follower.push(snapshot)) {
                if constexpr (Json)
                    append_json(out, event);
                else
                    append_listing(out, event);
            }
            if (out.size() > 1 << 16) out.clear();
        }
        follower.finish();
        if (follower.unexplained() != 0) bench.SkipWithError("an observation matched nothing");
        observations += static_cast<std::int64_t>(snapshots.size());
    }
    bench.SetItemsProcessed(observations);
}
BENCHMARK(BM_live_follow<false>)->Name("BM_live_follow")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_live_follow<true>)->Name("BM_live_follow_events")->Unit(benchmark::kMillisecond);

}  // namespace
