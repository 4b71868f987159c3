// Reads a FEN from arbitrary bytes; a position it accepts must write back as
// the same position, and every legal move must play soundly and read back
// from its SAN and UCI texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fen.h"
#include "movegen.h"
#include "notation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mh;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<Position> pos = position_from_fen(text, &error);
    if (!pos) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!is_consistent(*pos) || position_from_fen(fen_text(*pos)) != pos) std::abort();
    MoveList list;
    generate_legal(*pos, list);
    for (ChessMove move : list) {
        const Position next = play(*pos, move);
        if (!is_consistent(next)) std::abort();
        if (move_from_san(*pos, san_text(*pos, move)) != move) std::abort();
        if (move_from_uci(*pos, uci_text(move)) != move) std::abort();
    }
    (void)game_status(*pos);
    return 0;
}
