/*
 * Checks that feed_hint recognises the form of a feed from its opening lines when the chosen
 * Source does not suit it, and that feed_hint_text turns the result into advice. The feeds are
 * sample files read from the source tree through first_lines, or short texts written here. The
 * same feed is tried under several sources, because the answer depends on both.
 */
#include "feed_hint.h"

#include <gtest/gtest.h>

#include <string>

#include "state_helpers.h"

namespace mh {
namespace {

// The start of a file as a reader hands it to feed_hint: whole lines.
std::string first_lines(const std::string& path) {
    std::string text = testing::read_file(std::string(MH_SOURCE_DIR) + "/" + path);
    // Cuts after the last newline at or before offset FEED_HINT_BYTES, so no line is left half
    // read. With a limit of 10 and newlines at 4 and 12, the first five characters stay. If no
    // newline is found, npos + 1 wraps to 0 and the text becomes empty.
    if (text.size() > FEED_HINT_BYTES) text.erase(text.rfind('\n', FEED_HINT_BYTES) + 1);
    return text;
}

constexpr const char* kPgn =
    "[Event \"Paris\"]\n[Site \"Paris FRA\"]\n\n1. e4 e5 2. Nf3 d6 3. d4 Bg4 *\n";
// A recogniser's frames: a time, the placement, what it knows of squares.
constexpr const char* kCameraFrames =
    "@0.0 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\n"
    "@0.2 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR a7=p.94,n.06\n"
    "@0.4 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR e2=?\n";

TEST(FeedHint, NamesTheFormAFeedIsInWhenTheModeDoesNotSuitIt) {
    // The feed is a std::string because first_lines returns its text by value; a pointer into that
    // temporary would dangle.
    const struct {
        const char* name;
        std::string feed;
        Source source;
        FeedHint hint;
    } cases[] = {
        // Each sample feed in its own mode needs no hint.
        {"settled boards", first_lines("web/samples/opera.snapshots.txt"), Source::Snapshots,
         FeedHint::None},
        {"position texts, a pawn missing from one", first_lines("web/samples/glitch.snapshots.txt"),
         Source::Snapshots, FeedHint::None},
        {"position texts with moves in their headers",
         first_lines("examples/replay/opera_board.txt"), Source::Snapshots, FeedHint::None},
        {"every change, live", first_lines("web/samples/century.live.txt"), Source::Live,
         FeedHint::None},
        {"occupancy", first_lines("web/samples/evergreen.occupancy.txt"), Source::Occupancy,
         FeedHint::None},
        {"camera frames", kCameraFrames, Source::Camera, FeedHint::None},
        {"settled boards, live", first_lines("web/samples/opera.snapshots.txt"), Source::Live,
         FeedHint::None},
        // In another mode.
        {"every change as settled boards", first_lines("web/samples/century.live.txt"),
         Source::Snapshots, FeedHint::EveryChange},
        {"every change of a board read as text", first_lines("examples/replay/live_feed.txt"),
         Source::Snapshots, FeedHint::EveryChange},
        {"camera frames as settled boards", kCameraFrames, Source::Snapshots,
         FeedHint::CameraFrames},
        {"camera frames as a live board", kCameraFrames, Source::Live, FeedHint::CameraFrames},
        {"occupancy as settled boards", first_lines("web/samples/evergreen.occupancy.txt"),
         Source::Snapshots, FeedHint::Occupancy},
        {"occupancy as a live board", first_lines("web/samples/evergreen.occupancy.txt"),
         Source::Live, FeedHint::Occupancy},
        {"PGN", kPgn, Source::Snapshots, FeedHint::Pgn},
        {"PGN, live", kPgn, Source::Live, FeedHint::Pgn},
        {"movetext alone", "1. e4 e5 2. Nf3 Nc6\n", Source::Snapshots, FeedHint::Pgn},
        {"comments and blank lines only", "# nothing yet\n\n", Source::Snapshots, FeedHint::None},
        {"prose", "hello\nworld\n", Source::Snapshots, FeedHint::None},
    };
    // The century feed gives None under Live but EveryChange under Snapshots, while settled boards
    // pass under both. Occupancy and camera frames get their hint under either of these sources,
    // and text that is no known form gets none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed_hint(c.feed, c.source), c.hint);
    }
}

TEST(FeedHint, TextInTheFrontEndsTerms) {
    // The caller supplies the wording for selecting a source, so the advice fits its own front
    // end. Here Live is plain --live, and any other source adds its name, as in --live --camera.
    const auto options = [](Source source) {
        return source == Source::Live ? std::string("--live")
                                      : "--live --" + std::string(source_name(source));
    };
    EXPECT_EQ(feed_hint_text(FeedHint::CameraFrames, options, "replay"),
              "these look like camera frames: follow them with --live --camera");
    EXPECT_EQ(feed_hint_text(FeedHint::EveryChange, options, "replay"),
              "every change of the board is reported: use --live");
    EXPECT_EQ(feed_hint_text(FeedHint::Occupancy, options, "replay"),
              "these boards show only which squares are occupied: follow them with --live "
              "--occupancy");
    // The last argument names the reader inside the sentence, here the page instead of replay.
    EXPECT_EQ(feed_hint_text(FeedHint::Pgn, options, "the page"),
              "this is a PGN file: the page reads board positions");
    // No hint gives an empty text, even with a reader named.
    EXPECT_EQ(feed_hint_text(FeedHint::None, options, "replay"), "");
}

}  // namespace
}  // namespace mh
