// Feeds arbitrary text to the reader of a broadcast folder's game files: a
// text it takes must be a game it writes again as it read it (the same
// moves from the same start, the same clock times), and that text must
// read back to the same PGN.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "follower.h"
#include "game_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<GameRecord> game = game_from_pgn(text);
    if (!game) return 0;
    const std::string written = game_pgn(*game);
    const std::optional<GameRecord> again = game_from_pgn(written);
    if (!again || again->moves != game->moves || again->start.board != game->start.board ||
        again->start.side != game->start.side || game_pgn(*again) != written)
        std::abort();
    (void)game_last_position(*game);
    return 0;
}
