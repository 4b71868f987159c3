/*
 * Turns PGN text back into a GameRecord, and joins two records into one. The reader moves a single
 * index forward through the tags and then the moves, playing each move on a running position
 * because SAN can only be read against the board it was played on. Clock and elapsed times come
 * from the comment after a move, and elapsed times are summed into times since the start. Joining
 * expects the later record to start where the earlier one ends, which game_last_position gives; it
 * keeps the per-move lists in step with the moves.
 */
#include "game_file.h"

#include <cctype>
#include <string>

#include "fen.h"
#include "notation.h"
#include "pgn.h"

namespace mh {

namespace {

// "H:MM:SS" after `mark` ("[%clk ") in a comment, in seconds; negative
// when the comment has none.
double comment_time(std::string_view comment, std::string_view mark) {
    const std::size_t at = comment.find(mark);
    if (at == std::string_view::npos) return -1;
    long parts[3] = {0, 0, 0};
    int part = 0;
    bool digits = false;
    for (std::size_t i = at + mark.size(); i < comment.size(); ++i) {
        const char ch = comment[i];
        if (ch >= '0' && ch <= '9') {
            // Tested before each further digit, which bounds the value: a part may reach seven
            // digits, then the next one is refused.
            if (parts[part] > 100000) return -1;  // no clock runs so long
            parts[part] = parts[part] * 10 + (ch - '0');
            digits = true;
        } else if (ch == ':' && digits && part < 2) {
            ++part;
            digits = false;
        } else {
            break;
        }
    }
    // All three parts are needed: "1:05:09" gives 3600 + 300 + 9 = 3909, while "5:30" and
    // "0:75:00" give -1.
    if (part != 2 || !digits || parts[1] > 59 || parts[2] > 59) return -1;
    return static_cast<double>(parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

bool is_result(std::string_view word) {
    return word == "*" || word == "1-0" || word == "0-1" || word == "1/2-1/2";
}

}  // namespace

std::optional<GameRecord> game_from_pgn(std::string_view text) {
    GameRecord game;
    game.start = initial_position();
    std::size_t at = 0;
    // The tag pairs, one a line, then a blank line.
    while (at < text.size() && text[at] == '[') {
        const std::size_t end = text.find('\n', at);
        // On a last line without a newline, end is npos and substr stops at the end of the text.
        const std::string_view line = text.substr(at, end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        // The first and last quote must differ, so a line with no quote or just one refuses the
        // whole text.
        if (open == std::string_view::npos || close <= open) return std::nullopt;
        // The name lies between the bracket and the first space: in a FEN tag the space is at 4,
        // so three characters are taken.
        const std::string_view name = line.substr(1, line.find(' ') - 1);
        if (name == "FEN") {
            const std::optional<Position> start =
                position_from_fen(line.substr(open + 1, close - open - 1));
            if (!start) return std::nullopt;
            game.start = *start;
        }
    }
    Position pos = game.start;
    std::vector<double> spent;  // per move, the seconds %emt gives (negative: none)
    bool ended = false;
    while (at < text.size() && !ended) {
        const char ch = text[at];
        if (std::isspace(static_cast<unsigned char>(ch))) {
            ++at;
            continue;
        }
        if (ch == '{') {
            const std::size_t close = text.find('}', at);
            // A comment belongs to the move before it, so one ahead of the first move is refused;
            // this also makes the back() calls below valid.
            if (close == std::string_view::npos || game.moves.empty()) return std::nullopt;
            const std::string_view comment = text.substr(at + 1, close - at - 1);
            at = close + 1;
            const double clock = comment_time(comment, "[%clk ");
            if (clock >= 0) {
                // Moves without a clock are filled with -1, so the last entry is this move's. The
                // list ends at the last move that had a clock and may be shorter than the moves.
                game.clocks.resize(game.moves.size(), -1);
                game.clocks.back() = clock;
            }
            spent.back() = comment_time(comment, "[%emt ");
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
               text[end] != '{')
            ++end;
        const std::string_view word = text.substr(at, end - at);
        at = end;
        // Tested before move numbers, since results such as "1-0" also start with a digit.
        if (is_result(word)) {
            ended = true;
        } else if (std::isdigit(static_cast<unsigned char>(word.front())) && word.back() == '.') {
            continue;  // a move number
        } else {
            // Read against the position before the move; a word that is no legal move there
            // refuses the whole text.
            const std::optional<ChessMove> move = move_from_san(pos, word);
            if (!move) return std::nullopt;
            game.moves.push_back(*move);
            spent.push_back(-1);
            pos = play(pos, *move);
        }
    }
    // Text that stops before a result word is taken as incomplete.
    if (!ended) return std::nullopt;
    // The result word only ends the reading; the result kept is worked out from the last position.
    game.result = std::string(game_result(pos));
    // The time each move was seen, counted from the game's start.
    bool timed = false;
    double time = 0;
    // A move without a time adds nothing: spent times of -1, 3 and 5 give 0, 3 and 8.
    for (const double seconds : spent) {
        timed = timed || seconds >= 0;
        time += seconds > 0 ? seconds : 0;
        game.times.push_back(time);
    }
    if (timed) {
        game.start_time = 0;
    } else {
        // With no elapsed time in any comment the sums would all be 0, so the list is left empty,
        // meaning no times known.
        game.times.clear();
    }
    return game;
}

Position game_last_position(const GameRecord& game) {
    Position pos = game.start;
    for (const ChessMove move : game.moves) pos = play(pos, move);
    return pos;
}

GameRecord game_continued(const GameRecord& earlier, const GameRecord& later) {
    GameRecord whole = earlier;
    const std::size_t before = earlier.moves.size();
    whole.moves.insert(whole.moves.end(), later.moves.begin(), later.moves.end());
    whole.result = later.result;
    if (!later.clocks.empty()) {
        // Padded to the earlier move count first, so that later's first clock lands on later's
        // first move even when earlier's list is short or empty.
        whole.clocks.resize(before, -1);
        whole.clocks.insert(whole.clocks.end(), later.clocks.begin(), later.clocks.end());
    }
    if (!later.alike.empty()) {
        whole.alike.resize(before);
        whole.alike.insert(whole.alike.end(), later.alike.begin(), later.alike.end());
    }
    if (!later.times.empty()) {
        // Later's times moved to follow earlier's last; without earlier
        // times, counted from later's first board.
        double shift = 0;
        if (earlier.times.empty()) {
            // The earlier moves are marked as having no known time, and later's times are kept
            // unshifted.
            whole.times.assign(before, -1);
            whole.start_time = later.start_time;
        } else {
            // If earlier ends at 100 and later starts at 5 with a move at 8, the shift is 95 and
            // that move lands at 103.
            const double from = later.start_time >= 0 ? later.start_time : later.times.front();
            shift = earlier.times.back() - from;
        }
        // A negative time means unknown and must stay -1, not be shifted into a plausible value.
        for (const double time : later.times) whole.times.push_back(time >= 0 ? time + shift : -1);
    }
    return whole;
}

}  // namespace mh
