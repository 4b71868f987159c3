#include "chesslink.h"

#include <bit>
#include <string>

namespace mh {

namespace {

constexpr double kPollAfter = 1.0;
// Messages further apart than this: the board missed a poll (it was away).
constexpr double kAwayAfter = 1.5;
constexpr std::string_view kHex = "0123456789ABCDEF";
constexpr std::string_view kPieceLetters = "PRNBKQprnbkq";

// The whole length of a reply by its letter (check included); 0 for a
// letter that starts none.
std::size_t reply_length(char letter) {
    switch (letter) {
        case 's': return 67;
        case 'v':
        case 'w':
        case 'r': return 7;
        case 'l':
        case 'x': return 3;
        default: return 0;
    }
}

int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;  // sent so by some boards
    return -1;
}

char with_parity(char ch) {
    const auto bits = static_cast<unsigned char>(ch & 0x7F);
    return static_cast<char>(std::popcount(bits) % 2 == 0 ? bits | 0x80 : bits);
}

}  // namespace

std::string chesslink_message(std::string_view text) {
    unsigned check = 0;
    for (const char ch : text) check ^= static_cast<unsigned char>(ch) & 0x7F;
    std::string out;
    for (const char ch : text) out += with_parity(ch);
    out += with_parity(kHex[check >> 4 & 0x0F]);
    out += with_parity(kHex[check & 0x0F]);
    return out;
}

ChessLinkReader::ChessLinkReader(BoardOptions options) : BoardReader(options) {}

void ChessLinkReader::connect(double time) {
    BoardReader::connect(time);
    noise_ = false;
    // The version (the link works), a report on every change, the board.
    requests_ += chesslink_message("V");
    requests_ += chesslink_message("W0203");
    requests_ += chesslink_message("S");
    poll_due_ = time + kPollAfter;
}

void ChessLinkReader::tick(double time) {
    if (time < poll_due_) return;
    requests_ += chesslink_message("V");
    poll_due_ = time + kPollAfter;
}

void ChessLinkReader::parse(double time) {
    for (char& ch : buffer_) ch = static_cast<char>(ch & 0x7F);
    std::size_t at = 0;
    while (at < buffer_.size()) {
        const std::size_t length = reply_length(buffer_[at]);
        if (length == 0) {
            if (!noise_) skip();
            noise_ = true;
            ++at;
            continue;
        }
        if (buffer_.size() - at < length) break;
        const std::string_view text = std::string_view(buffer_).substr(at, length);
        unsigned check = 0;
        for (std::size_t i = 0; i + 2 < length; ++i) check ^= static_cast<unsigned char>(text[i]);
        const int high = hex_value(text[length - 2]);
        const int low = hex_value(text[length - 1]);
        if (high < 0 || low < 0 || static_cast<unsigned>(high << 4 | low) != check) {
            // Cut short or garbled: the next message may start inside it.
            if (!noise_) skip();
            noise_ = true;
            ++at;
            continue;
        }
        noise_ = false;
        message(text[0], text.substr(1, length - 3), time);
        at += length;
    }
    buffer_.erase(0, at);
}

void ChessLinkReader::message(char letter, std::string_view data, double time) {
    // Back after missing a poll: the board may have been reset (its reports
    // at their power-up setting), and pieces may have moved meanwhile.
    if (last_heard() >= 0 && time - last_heard() > kAwayAfter) {
        requests_ += chesslink_message("W0203");
        if (letter != 's') requests_ += chesslink_message("S");
    }
    if (letter == 's') {
        std::array<std::uint8_t, 64> cells{};
        for (std::size_t i = 0; i < 64; ++i) {
            const char ch = data[i];
            if (ch == '.') {
                cells[i] = EMPTY;
            } else if (kPieceLetters.find(ch) != std::string_view::npos) {
                cells[i] = letter_to_code(ch);
            } else {
                skip();
                return;
            }
        }
        heard(time);
        board_seen(cells, time);
    } else {
        heard(time);
    }
    poll_due_ = time + kPollAfter;
}

}  // namespace mh
