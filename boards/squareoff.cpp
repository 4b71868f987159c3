#include "squareoff.h"

#include <algorithm>

namespace mh {

namespace {

constexpr double kPollAfter = 1.0;
// The longest message: the occupancy, 64 cells after "30#".
constexpr std::size_t kLongest = 80;
constexpr std::string_view kAskOccupancy = "30#R*";

// The A8-first cell of the i-th cell counted file by file from a1.
constexpr int cell_of_file_index(int i) { return (7 - i % 8) * 8 + i / 8; }

}  // namespace

SquareOffReader::SquareOffReader(BoardOptions options) : BoardReader(options) {}

void SquareOffReader::connect(double time) {
    BoardReader::connect(time);
    have_board_ = false;
    // As the maker's app starts: its first command, the square lights off,
    // the status light green, then the occupancy.
    requests_ += "!#*25#*26#ISG*";
    requests_ += kAskOccupancy;
    poll_due_ = time + kPollAfter;
}

void SquareOffReader::tick(double time) {
    if (time < poll_due_) return;
    requests_ += kAskOccupancy;
    poll_due_ = time + kPollAfter;
}

void SquareOffReader::parse(double time) {
    std::size_t at = 0;
    bool bad = false;
    for (;;) {
        const std::size_t star = buffer_.find('*', at);
        if (star == std::string::npos) {
            // No end in sight where one should be: drop what came.
            if (buffer_.size() - at > kLongest) {
                bad = true;
                at = buffer_.size();
            }
            break;
        }
        std::string_view text = std::string_view(buffer_).substr(at, star - at);
        at = star + 1;
        // Line ends a link may put between messages.
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
            text.remove_prefix(1);
        const std::size_t hash = text.find('#');
        const std::string_view code = text.substr(0, hash);
        const bool digits =
            !code.empty() && code.size() <= 3 &&
            std::all_of(code.begin(), code.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        if (hash == std::string_view::npos || !digits || text.size() > kLongest ||
            !message(code, text.substr(hash + 1), time))
            bad = true;
    }
    buffer_.erase(0, at);
    if (bad) {
        // A message was lost: ask for the whole board again.
        skip();
        requests_ += kAskOccupancy;
    }
}

bool SquareOffReader::message(std::string_view code, std::string_view body, double time) {
    if (code == "30") {
        if (body.size() != 64) return false;
        BMAP cells = 0;
        for (int i = 0; i < 64; ++i) {
            const char ch = body[static_cast<std::size_t>(i)];
            if (ch != '0' && ch != '1') return false;
            if (ch == '1') cells |= BMAP{1} << cell_of_file_index(i);
        }
        cells_ = cells;
        have_board_ = true;
    } else if (code == "0") {
        // A piece lifted ("e2u") or set down ("e4d").
        if (body.size() != 3 || body[0] < 'a' || body[0] > 'h' || body[1] < '1' || body[1] > '8' ||
            (body[2] != 'u' && body[2] != 'd'))
            return false;
        const int cell = ('8' - body[1]) * 8 + (body[0] - 'a');
        if (body[2] == 'u')
            cells_ &= ~(BMAP{1} << cell);
        else
            cells_ |= BMAP{1} << cell;
    } else if (code != "14" && code != "22" && code != "25" && code != "26" && code != "27" &&
               code != "4") {
        return false;
    }
    heard(time);
    poll_due_ = time + kPollAfter;
    if (have_board_ && (code == "30" || code == "0")) occupancy_seen(cells_, time);
    return true;
}

}  // namespace mh
