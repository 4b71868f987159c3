// Reads a sequence of snapshots from arbitrary bytes and follows the game
// through it, as settled positions, as a live board, as a board that sees
// only which squares are occupied or as a camera's frames, writing every
// event in each form and the PGN of every game.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "event_text.h"
#include "follower.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    if (size == 0) return 0;
    // The first bytes choose the source and its settings, so that every way
    // is explored.
    FollowerOptions options;
    options.source = (data[0] & 6) == 6   ? Source::Camera
                     : (data[0] & 4) != 0 ? Source::Occupancy
                     : (data[0] & 2) != 0 ? Source::Live
                                          : Source::Snapshots;
    options.strict = (data[0] & 1) != 0;
    options.settle_seconds = 0.2 * (1 + (size > 1 ? data[1] % 4 : 0));
    constexpr Tag kPromote[] = {NO_TAG, QUEEN, KNIGHT};
    options.promote = kPromote[size > 2 ? data[2] % 3 : 0];
    options.keep_games = false;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SnapshotReader reader(in, reader_options(options));
    Follower follower(options);
    PositionLines positions;
    std::string out;
    auto write = [&](std::span<const Event> events) {
        for (const Event& event : events) {
            append_listing(out, event);
            append_json(out, event);
            positions.apply(event, out);
            Event shown = event;
            if (to_final_view(shown)) append_listing(out, shown);
            if (event.kind == Event::Kind::GameEnd)
                out += game_pgn(event.get<GameEndData>().record);
        }
        if (out.size() > 1 << 16) out.clear();
    };
    Snapshot snapshot;
    try {
        while (!follower.stopped() && reader.next(snapshot)) {
            write(follower.push(snapshot));
            write(follower.tick(0.25 * (snapshot.line % 5)));
        }
    } catch (const FollowError&) {
        // A board the follower cannot take ends the input, as in replay.
    }
    write(follower.finish());
    return 0;
}
