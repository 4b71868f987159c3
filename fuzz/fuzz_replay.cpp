// Reads a sequence of snapshots from arbitrary bytes and follows the game
// through it, as settled positions, as a live board or as a board that sees
// only which squares are occupied, writing the listing and the PGN of every
// segment.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "live.h"
#include "occupancy.h"
#include "pgn.h"
#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SnapshotReader reader(in);
    Snapshot snapshot;
    if (!reader.next(snapshot)) return 0;
    // The first byte chooses strict mode, live following and occupancy, so
    // that every way is explored.
    const bool strict = size > 0 && (data[0] & 1) != 0;
    const bool live = size > 0 && (data[0] & 2) != 0;
    const bool occupancy = size > 0 && (data[0] & 4) != 0;
    std::string out;
    auto write_segment = [&out](const Segment& segment) {
        pgn_append(out, segment.start, segment.moves);
        if (out.size() > 1 << 16) out.clear();
    };
    if (occupancy) {
        // From the initial position; every board, the first too, an observation.
        OccupancyOptions options;
        options.settle_observations = 1 + (size > 1 ? data[1] % 4 : 0);
        options.promote = size > 2 && (data[2] & 1) != 0 ? KNIGHT : QUEEN;
        Occupancy follower(initial_position(), options);
        auto list = [&](std::span<const Step> steps) {
            for (const Step& step : steps) append_listing(out, step, follower.replay().current());
            follower.replay().release_closed(write_segment);
        };
        do {
            list(follower.observe(snapshot));
        } while (!follower.stopped() && reader.next(snapshot));
        list(follower.settle());
        follower.replay().release_closed(write_segment, true);
        return 0;
    }
    if (!snapshot.playable) return 0;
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
