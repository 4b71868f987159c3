// Speed of the rules: perft nodes per second and the cost of single steps.
#include <benchmark/benchmark.h>

#include <string>

#include "fen.h"
#include "movegen.h"
#include "notation.h"

namespace {

using namespace mh;

const char* const kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const kKiwipete =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Leaf nodes per second (the last ply's moves are counted, not made).
void BM_perft(benchmark::State& bench, const char* fen, int depth) {
    const Position pos = *position_from_fen(fen);
    std::uint64_t nodes = 0;
    for (auto _ : bench) {
        nodes = perft(pos, depth);
        benchmark::DoNotOptimize(nodes);
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(nodes) * bench.iterations());
}
BENCHMARK_CAPTURE(BM_perft, initial_depth6, kInitial, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_perft, kiwipete_depth5, kKiwipete, 5)->Unit(benchmark::kMillisecond);

void BM_generate_legal(benchmark::State& bench, const char* fen) {
    const Position pos = *position_from_fen(fen);
    MoveList list;
    for (auto _ : bench) {
        generate_legal(pos, list);
        benchmark::DoNotOptimize(list.count);
    }
}
BENCHMARK_CAPTURE(BM_generate_legal, kiwipete, kKiwipete);

// The sliding-piece lookup chosen (magic-indexed tables) against tracing the
// rays square by square: queen attacks from every square of a middlegame
// occupancy.
template <BMAP (*Rook)(Square, BMAP), BMAP (*Bishop)(Square, BMAP)>
void BM_queen_attacks_all_squares(benchmark::State& bench) {
    const BMAP occupied = position_from_fen(kKiwipete)->occupied();
    for (auto _ : bench) {
        BMAP sum = 0;
        for (Square sq = 0; sq < 64; ++sq) sum ^= Rook(sq, occupied) | Bishop(sq, occupied);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_queen_attacks_all_squares<rook_attacks, bishop_attacks>)
    ->Name("queen_attacks_64/magic");
BENCHMARK(BM_queen_attacks_all_squares<slow_rook_attacks, slow_bishop_attacks>)
    ->Name("queen_attacks_64/rays");

void BM_position_from_fen(benchmark::State& bench) {
    for (auto _ : bench) benchmark::DoNotOptimize(position_from_fen(kKiwipete));
}
BENCHMARK(BM_position_from_fen);

void BM_san_text(benchmark::State& bench) {
    const Position pos = *position_from_fen(kKiwipete);
    const ChessMove move = *move_from_uci(pos, "e5f7");
    for (auto _ : bench) benchmark::DoNotOptimize(san_text(pos, move));
}
BENCHMARK(BM_san_text);

}  // namespace
