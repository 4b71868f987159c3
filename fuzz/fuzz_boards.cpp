// Feeds arbitrary bytes to a board reader, in pieces at growing times, with
// time passing between them and the board reconnected when it falls
// silent: every observation must be a board the rules can hold (bitmaps,
// square table and occupancy agreeing), and the counts must add up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    if (size < 2) return 0;
    // The first byte chooses the family and the orientation, the second the
    // size of the pieces the bytes come in.
    const auto kind = static_cast<BoardKind>(data[0] % 5);
    BoardOptions board;
    if ((data[0] & 0x08) != 0) board.flip = (data[0] & 0x10) != 0;
    const std::size_t piece = 1 + data[1] % 64;
    std::unique_ptr<BoardReader> reader = make_board_reader(kind, board);
    reader->connect(0);
    double time = 0;
    for (std::size_t at = 2; at < size; at += piece) {
        time += 0.05 * (data[at] % 8);
        reader->tick(time);
        reader->take(
            std::string_view(reinterpret_cast<const char*>(data + at), std::min(piece, size - at)),
            time);
        for (const Snapshot& snapshot : reader->observations()) {
            if (snapshot.time != time) std::abort();
            if (snapshot.occupancy_only) continue;
            if (!is_consistent(snapshot.pos) || snapshot.occupied != snapshot.pos.occupied())
                std::abort();
        }
        reader->observations().clear();
        reader->requests().clear();
        if (reader->counts().messages + reader->counts().skipped > reader->counts().bytes)
            std::abort();
        if (reader->silent(time)) reader->connect(time);
    }
    return 0;
}
