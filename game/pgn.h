// The game as PGN, the text every chess program opens: the Seven Tag Roster
// (unknown values "?"), SetUp and FEN for a game that does not start from
// the initial position, the user's other tags, and the moves in SAN in lines
// under 80 characters.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "position.h"

namespace mh {

// "1-0" or "0-1" when the side to move is checkmated, "1/2-1/2" when
// stalemated, else "*".
[[nodiscard]] std::string_view game_result(const Position& last);

// A tag pair the user sets. Event, Site, Date, Round, White and Black fill
// the roster; the rest follow it, in the order given.
struct PgnTag {
    std::string name;
    std::string value;
};

// Reads NAME=VALUE: a name of letters, digits and "_", starting with a
// letter, and not one the game itself decides (Result, SetUp, FEN); a value
// of at most 255 bytes with no control character. Empty, with *error set,
// when it is not such a tag.
[[nodiscard]] std::optional<PgnTag> pgn_tag_from_text(std::string_view text,
                                                      std::string* error = nullptr);
// The same for a name and a value given apart (a mapping of tags); the
// message quotes them as NAME=VALUE.
[[nodiscard]] std::optional<PgnTag> pgn_tag_from_pair(std::string_view name, std::string_view value,
                                                      std::string* error = nullptr);

// Appends one game, ended by an empty line; moves are legal from start on.
// Of tags with the same name the last counts. A long game goes out in
// pieces: drain, when given, is called with `out` whenever it has grown past
// a limit, to hand its text on and empty it.
void pgn_append(std::string& out, const Position& start, std::span<const ChessMove> moves,
                std::span<const PgnTag> tags = {},
                const std::function<void(std::string&)>& drain = {},
                std::span<const std::string> comments = {});

}  // namespace mh
