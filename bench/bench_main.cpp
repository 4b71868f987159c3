// Per-operation cost of the library on real positions.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "cur_state.h"
#include "move_handler.h"
#include "null_stream.h"

namespace {

using namespace mh;

const std::string kInitial =
    "To move "
    ">WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n--------\nPPPPPPPP\nRNBQKBNR\n";
// A middlegame with both sides able to castle.
const std::string kMiddlegame =
    "To move "
    ">WHITE\nr---k--r\nppp-qppp\n--np-n--\n--b-p-B-\n--B-P-b-\n--NP-N--\nPPP-QPPP\nR---K--R\n";
// kMiddlegame after the bishop on c4 has taken the pawn on f7, with Black to move.
const std::string kMiddlegameBishopTakes =
    "To move "
    ">BLACK\nr---k--r\nppp-qBpp\n--np-n--\n--b-p-B-\n----P-b-\n--NP-N--\nPPP-QPPP\nR---K--R\n";
// kMiddlegame after White castles king's side: king e1 to g1, rook h1 to f1.
const std::string kMiddlegameCastled =
    "To move "
    ">BLACK\nr---k--r\nppp-qppp\n--np-n--\n--b-p-B-\n--B-P-b-\n--NP-N--\nPPP-QPPP\nR----RK-\n";

StatePtr parse(const std::string& text) {
    std::istringstream in(text);
    return StatePtr(state_read(in));
}

void BM_state_read(benchmark::State& bench, const std::string& text) {
    BM_init();
    std::istringstream in(text);
    for (auto _ : bench) {
        // seekg does nothing while failbit is set, so the flags are cleared before rewinding.
        in.clear();
        in.seekg(0);
        // The StatePtr lives inside the loop, so the cost of destroying it is timed along with the
        // read.
        StatePtr state(state_read(in));
        benchmark::DoNotOptimize(state.get());
    }
}
BENCHMARK_CAPTURE(BM_state_read, initial, kInitial);
BENCHMARK_CAPTURE(BM_state_read, middlegame, kMiddlegame);

void BM_determine_move(benchmark::State& bench, const std::string& after_text) {
    BM_init();
    StatePtr before = parse(kMiddlegame);
    StatePtr after = parse(after_text);
    // determine_move is passed only the later state; the earlier one is supplied here, so this has
    // to precede the loop.
    cur_state_set(before.get());
    testing::NullStream trace;
    for (auto _ : bench) {
        MovePtr move(determine_move(after.get(), trace));
        benchmark::DoNotOptimize(move.get());
    }
    // before is destroyed on return, so its raw pointer is withdrawn first.
    cur_state_set(nullptr);
}
BENCHMARK_CAPTURE(BM_determine_move, ordinary, kMiddlegameBishopTakes);
BENCHMARK_CAPTURE(BM_determine_move, castling, kMiddlegameCastled);

void BM_move_print(benchmark::State& bench) {
    // Knight from g1 to f3, coordinates counted from 0: {6, 0} is file g, rank 1.
    Move move{KNIGHT, {6, 0}, {5, 2}, 0, 0, {0, 0}, WHITE};
    testing::NullStream out;
    for (auto _ : bench) move_print(&move, out);
}
BENCHMARK(BM_move_print);

void BM_move_read(benchmark::State& bench) {
    // The knight move of BM_move_print as text, where files are letters and ranks count from 1.
    std::istringstream in(
        "{p_tag=knight;poz_src=(g,1);poz_dst=(f,3);m_tag=0;p_tag_pro=white;p_rock=(a,1);"
        "what_col=white}\n");
    for (auto _ : bench) {
        in.clear();
        in.seekg(0);
        MovePtr move(move_read(in));
        benchmark::DoNotOptimize(move.get());
    }
}
BENCHMARK(BM_move_read);

void BM_BM_print(benchmark::State& bench) {
    BM_init();
    testing::NullStream out;
    // Bits 0 and 1 of each byte are set; a byte is a file, so this is ranks 1 and 2, 16 squares.
    for (auto _ : bench) BM_print(0x0303030303030303u, out);
}
BENCHMARK(BM_BM_print);

void BM_state_print(benchmark::State& bench) {
    BM_init();
    // Parsed once outside the loop, so that only the printing is timed.
    StatePtr state = parse(kMiddlegame);
    testing::NullStream out;
    for (auto _ : bench) state_print(state.get(), out);
}
BENCHMARK(BM_state_print);

}  // namespace

BENCHMARK_MAIN();
