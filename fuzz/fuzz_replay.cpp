// Reads a sequence of snapshots from arbitrary bytes and follows the game
// through it, as settled positions or as a live board, writing the listing
// and the PGN of every segment.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "live.h"
#include "pgn.h"
#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SnapshotReader reader(in);
    Snapshot snapshot;
    if (!reader.next(snapshot) || !snapshot.playable) return 0;
    // The first byte chooses strict mode and live following, so that every
    // way is explored.
    const bool strict = size > 0 && (data[0] & 1) != 0;
    const bool live = size > 0 && (data[0] & 2) != 0;
    std::string out;
    auto write_segment = [&out](const Segment& segment) {
        pgn_append(out, segment.start, segment.moves);
        if (out.size() > 1 << 16) out.clear();
    };
    if (live) {
        LiveOptions options;
        options.settle_observations = 1 + (size > 1 ? data[1] % 4 : 0);
        Live follower(snapshot, options, strict);
        auto list = [&](std::span<const Step> steps) {
            for (const Step& step : steps) append_listing(out, step, follower.replay().current());
            follower.replay().release_closed(write_segment);
        };
        while (!follower.replay().stopped() && reader.next(snapshot))
            list(follower.observe(snapshot));
        list(follower.settle());
        follower.replay().release_closed(write_segment, true);
        return 0;
    }
    Replay replay(snapshot, strict);
    while (!replay.stopped() && reader.next(snapshot)) {
        append_listing(out, replay.add(snapshot), replay.current());
        replay.release_closed(write_segment);
    }
    replay.release_closed(write_segment, true);
    return 0;
}
