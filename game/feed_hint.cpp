/*
 * Guesses from the first lines of input whether they suit the chosen source, and words the advice.
 * feed_hint strips blanks and comments, then tries cheap tests on the form of the lines before
 * every_change, which parses boards and counts the squares that change between them. The first
 * test that matches decides, and feed_hint_text turns the result into a message.
 */
#include "feed_hint.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "snapshot.h"

namespace mh {

namespace {

// Boards compared at most: enough to tell a board's every change from moves.
constexpr int kBoardsCompared = 40;

std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// The lines that hold something, comments left out.
std::vector<std::string_view> meaningful_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        if (!line.empty() && line.front() != '#') lines.push_back(line);
        // The last line may lack a newline; end is then the size, and removing one more would go
        // past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) return words;
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        line.remove_prefix(end);
    }
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// A PGN tag pair, [Event "..."], or movetext starting with a move number.
bool pgn_line(std::string_view line) {
    if (line.front() == '[') return line.back() == ']' && line.find('"') != std::string_view::npos;
    // A slash is what separates the ranks of a board placement, so such a line is not taken for
    // movetext.
    if (line.find_first_of("/>") != std::string_view::npos) return false;
    std::size_t at = 0;
    while (at < line.size() && is_digit(line[at])) ++at;
    if (at == 0 || at == line.size() || line[at] != '.') return false;
    // Skips dots and blanks to the move itself: "12... Nf6" is accepted by its N, while a number
    // such as "12.5" fails because 5 starts no move.
    const std::size_t move = line.find_first_not_of(". \t", at);
    return move != std::string_view::npos &&
           std::string_view("abcdefghKQRBNO").find(line[move]) != std::string_view::npos;
}

// A placement followed by a recogniser's words "SQ=..." (a time before it
// or not).
bool camera_line(std::string_view line) {
    std::vector<std::string_view> words = words_of(line);
    // Drops a leading time, so that the placement is the first word with or without one. Words are
    // never empty, so front is valid.
    if (!words.empty() && words.front().front() == '@') words.erase(words.begin());
    if (words.size() < 2 || words.front().find('/') == std::string_view::npos) return false;
    return std::any_of(words.begin() + 1, words.end(), [](std::string_view word) {
        return word.size() > 2 && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' &&
               word[1] <= '8' && word[2] == '=';
    });
}

bool occupancy_line(std::string_view line) {
    std::vector<std::string_view> words = words_of(line);
    if (!words.empty() && words.front().front() == '@') words.erase(words.begin());
    if (words.size() != 1) return false;
    const std::string_view cells = words.front();
    // Slashes are allowed but not counted, so 64 digits in a row and eight groups of eight both
    // pass.
    return cells.find_first_not_of("01/") == std::string_view::npos &&
           std::count_if(cells.begin(), cells.end(), [](char ch) { return ch != '/'; }) == 64;
}

// Squares whose contents differ between two boards (for a board of
// occupancy alone, whose occupancy differs).
int squares_differing(const Snapshot& a, const Snapshot& b) {
    // One board without piece kinds is enough to limit the comparison to occupancy, since the
    // other's pieces have nothing to be compared with.
    if (a.occupancy_only || b.occupancy_only) return count_squares(a.occupied ^ b.occupied);
    int count = 0;
    for (Square sq = 0; sq < 64; ++sq) count += a.pos.board[sq] != b.pos.board[sq] ? 1 : 0;
    return count;
}

// Most steps from board to board change one square: a piece lifted or set
// down, as a board that reports every change reports it.
bool every_change(std::string_view text) {
    std::istringstream in{std::string(text)};
    SnapshotReader reader(in, ReaderOptions{.placement_only = true});
    Snapshot previous;
    Snapshot board;
    int boards = 0;
    int one_square = 0;
    int more = 0;
    while (boards < kBoardsCompared) {
        if (!reader.next(board)) {
            // A false from next means either the end or an error. An error that can be passed over
            // costs no board from the limit; otherwise the count is made from what has been read.
            if (!reader.failed() || !reader.pass_over_error()) break;
            continue;
        }
        // The first board has nothing before it, so 40 boards give 39 comparisons. A repeated
        // board changes no square and counts for neither side.
        if (boards++ > 0) {
            const int changed = squares_differing(previous, board);
            if (changed == 1) ++one_square;
            if (changed > 1) ++more;
        }
        std::swap(previous, board);
    }
    // A piece lifted and set down elsewhere gives two one-square steps, a move seen at once gives
    // a larger one. Two small steps are the least accepted, and a tie with the larger ones still
    // passes.
    return one_square >= 2 && one_square >= more;
}

}  // namespace

FeedHint feed_hint(std::string_view first_lines, Source source) {
    const std::vector<std::string_view> lines = meaningful_lines(first_lines);
    if (lines.empty()) return FeedHint::None;
    if (pgn_line(lines.front())) return FeedHint::Pgn;
    // One camera line is enough, whereas the occupancy test needs every line to match. Each is
    // skipped when its source is already chosen, so the advice does not name the mode in use.
    if (source != Source::Camera && std::any_of(lines.begin(), lines.end(), camera_line))
        return FeedHint::CameraFrames;
    if (source != Source::Occupancy && std::all_of(lines.begin(), lines.end(), occupancy_line))
        return FeedHint::Occupancy;
    if (source == Source::Snapshots && every_change(first_lines)) return FeedHint::EveryChange;
    return FeedHint::None;
}

// For None the text is empty and mode is not called; the Pgn text uses reader instead of mode.
std::string feed_hint_text(FeedHint hint, const std::function<std::string(Source)>& mode,
                           std::string_view reader) {
    switch (hint) {
        case FeedHint::None: return {};
        case FeedHint::Pgn:
            return "this is a PGN file: " + std::string(reader) + " reads board positions";
        case FeedHint::CameraFrames:
            return "these look like camera frames: follow them with " + mode(Source::Camera);
        case FeedHint::Occupancy:
            return "these boards show only which squares are occupied: follow them with " +
                   mode(Source::Occupancy);
        case FeedHint::EveryChange:
            return "every change of the board is reported: use " + mode(Source::Live);
    }
    return {};
}

}  // namespace mh
