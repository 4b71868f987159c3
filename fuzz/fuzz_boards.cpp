// Feeds arbitrary bytes to a board reader, in pieces at growing times, with
// time passing between them, and follows the game through its observations
// as replay --board does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board_reader.h"
#include "event_text.h"
#include "follower.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    if (size < 2) return 0;
    // The first byte chooses the family, the orientation and the piece size.
    const auto kind = static_cast<BoardKind>(data[0] % 5);
    BoardOptions board;
    if ((data[0] & 0x08) != 0) board.flip = (data[0] & 0x10) != 0;
    const std::size_t piece = 1 + data[1] % 64;
    std::unique_ptr<BoardReader> reader = make_board_reader(kind, board);
    FollowerOptions options;
    options.source = reader->occupancy() ? Source::Occupancy : Source::Live;
    options.keep_games = false;
    Follower follower(options);
    std::string out;
    auto write = [&](std::span<const Event> events) {
        for (const Event& event : events) {
            append_json(out, event);
            if (event.kind == Event::Kind::GameEnd) out += game_pgn(event.record);
        }
        if (out.size() > 1 << 16) out.clear();
    };
    reader->connect(0);
    double time = 0;
    for (std::size_t at = 2; at < size; at += piece) {
        time += 0.05 * (data[at] % 8);
        reader->tick(time);
        reader->take(
            std::string_view(reinterpret_cast<const char*>(data + at), std::min(piece, size - at)),
            time);
        for (const Snapshot& snapshot : reader->observations()) {
            // A reader that finds occupancy only once it has read a frame
            // (Certabo's Sentio) is followed from then on as the other kind.
            if (snapshot.occupancy_only != (options.source == Source::Occupancy)) continue;
            try {
                write(follower.push(snapshot));
            } catch (const FollowError&) {
                // A board the follower cannot take is passed over.
            }
        }
        reader->observations().clear();
        reader->requests().clear();
        if (reader->silent(time)) reader->connect(time);
    }
    write(follower.finish());
    return 0;
}
