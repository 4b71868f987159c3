// What the first lines of a feed say of its form when it does not suit the
// mode it is followed in: a PGN file, a camera's frames, a board that
// reports every change. Each front end words the hint in its own terms (a
// program's options, a page's menu).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "follower.h"

namespace mh {

enum class FeedHint {
    None,
    Pgn,           // games written as moves, not boards
    CameraFrames,  // a camera's frames (a recogniser's annotations after the
                   // placement), followed other than as a camera's
    Occupancy,     // boards of occupied squares alone, followed other than so
    EveryChange,   // a board that reports every change (a piece lifted, a
                   // piece set down), followed as settled boards
};

// Lines read before a hint is asked for: enough for a few dozen boards.
inline constexpr std::size_t FEED_HINT_BYTES = 16 * 1024;

// The hint for the start of a feed (its first lines, each whole) followed
// as `source` says.
[[nodiscard]] FeedHint feed_hint(std::string_view first_lines, Source source);

// The hint as a sentence: `mode` names how to follow a feed from a source in
// the user's terms (a program's options, "--live --camera"; a page's mode),
// `reader` names what reads the feed ("replay", "the page"). Empty for None.
[[nodiscard]] std::string feed_hint_text(FeedHint hint,
                                         const std::function<std::string(Source)>& mode,
                                         std::string_view reader);

}  // namespace mh
