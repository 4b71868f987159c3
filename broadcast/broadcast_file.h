// The file that lists the boards of a broadcast (JSON):
//   {"folder": "live",
//    "tags": {"Event": "Club Championship", "Site": "Town", "Date": "2026.12.18", "Round": "3"},
//    "boards": [
//      {"board": 1, "source": "dgt:/dev/ttyUSB0", "white": "Smith, Ann", "black": "Jones, Bob",
//       "white_fide_id": "1503014", "black_fide_id": "2020009"},
//      {"board": 2, "source": "lines:feeds/board2", "round": "3", "flip": true}]}
// A source is KIND:PATH for a board's own protocol (a device, a FIFO of its
// bytes, or a recording), lines:PATH for boards as replay --live reads them,
// occupancy:PATH for lines of occupied squares. Relative paths are taken
// from the file's folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board_reader.h"
#include "pgn.h"

namespace mh {

struct BroadcastBoard {
    int board = 0;
    std::string round;
    std::string white;
    std::string black;
    enum class Kind { Board, Lines, Occupancy } kind = Kind::Board;
    BoardKind family = BoardKind::Dgt;  // Kind::Board
    std::string source;                 // as written
    std::string path;                   // resolved
    BoardOptions options;
    bool flip = false;
    std::vector<PgnTag> tags;  // the game's: Event, Site, Date, Round, Board, players, ids
    // The game's name in the folder: its round and players (the board
    // number only when no player is named), never the board alone.
    std::string key;
};

struct BroadcastPlan {
    std::string folder;
    std::vector<BroadcastBoard> boards;  // by board number
};

// The plan of a broadcast file; empty, with *why, when it cannot be read.
[[nodiscard]] std::optional<BroadcastPlan> read_broadcast_file(const std::string& path,
                                                               std::string* why);

}  // namespace mh
