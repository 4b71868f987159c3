// Reads a sequence of snapshots from arbitrary bytes and follows the game
// through it, writing the listing and the PGN of every segment.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "pgn.h"
#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SnapshotReader reader(in);
    Snapshot snapshot;
    if (!reader.next(snapshot) || !snapshot.playable) return 0;
    // The first byte chooses strict mode, so both ways are explored.
    Replay replay(snapshot.pos, size > 0 && (data[0] & 1) != 0);
    std::string out;
    while (!replay.stopped() && reader.next(snapshot)) {
        append_listing(out, replay.add(snapshot), replay.current());
        if (out.size() > 1 << 16) out.clear();
    }
    for (const Segment& segment : replay.segments()) pgn_append(out, segment.start, segment.moves);
    return 0;
}
