#include "chessnut.h"

#include <algorithm>

namespace mh {

namespace {

constexpr unsigned kPosition = 0x01;
constexpr unsigned kConfirm = 0x23;
constexpr unsigned kBattery = 0x2A;
constexpr unsigned kButton = 0x0F;
constexpr unsigned kMove = 0x41;  // the Move's replies
constexpr std::size_t kSquareBytes = 32;
// The bytes of one message come together; a message still not whole after
// this long was cut short.
constexpr double kCutAfter = 0.1;
// Real-time mode is asked for this often until the board talks.
constexpr double kStartAgain = 0.5;
const std::string kRealTime{0x21, 0x01, 0x00};

// Nibble values: empty, then q k b p n R P r B N Q K.
constexpr std::array<std::uint8_t, 13> kContents{
    EMPTY,
    piece_code(BLACK, QUEEN),
    piece_code(BLACK, KING),
    piece_code(BLACK, BISHOP),
    piece_code(BLACK, PAWN),
    piece_code(BLACK, KNIGHT),
    piece_code(WHITE, ROOK),
    piece_code(WHITE, PAWN),
    piece_code(BLACK, ROOK),
    piece_code(WHITE, BISHOP),
    piece_code(WHITE, KNIGHT),
    piece_code(WHITE, QUEEN),
    piece_code(WHITE, KING),
};

bool known_id(unsigned id) {
    return id == kPosition || id == kConfirm || id == kBattery || id == kButton || id == kMove;
}

// The A8-first cell of the k-th square counted from h8 (h8 g8 ... a8 h7 ...).
constexpr std::size_t cell_of_h8_index(std::size_t k) { return k / 8 * 8 + (7 - k % 8); }

}  // namespace

std::string chessnut_frame(const std::array<std::uint8_t, 64>& cells, std::uint16_t stamp) {
    std::string frame{static_cast<char>(kPosition), 0x24};
    for (std::size_t k = 0; k < 64; k += 2) {
        auto nibble = [&](std::size_t index) {
            const std::uint8_t content = cells[cell_of_h8_index(index)];
            return static_cast<unsigned>(std::find(kContents.begin(), kContents.end(), content) -
                                         kContents.begin());
        };
        frame += static_cast<char>(nibble(k) | nibble(k + 1) << 4);
    }
    frame += static_cast<char>(stamp & 0xFF);
    frame += static_cast<char>(stamp >> 8);
    frame += std::string(2, '\0');
    return frame;
}

ChessnutReader::ChessnutReader(BoardOptions options) : BoardReader(options) {}

void ChessnutReader::connect(double time) {
    BoardReader::connect(time);
    partial_since_ = -1;
    noise_ = false;
    // Real-time mode: a position frame about every 200 ms.
    requests_ += kRealTime;
    start_due_ = time + kStartAgain;
}

void ChessnutReader::tick(double time) {
    if (last_heard() >= 0) start_due_ = std::numeric_limits<double>::infinity();
    if (time < start_due_) return;
    requests_ += kRealTime;
    start_due_ = time + kStartAgain;
}

void ChessnutReader::parse(double time) {
    // What waited too long for the rest of its message was cut short.
    if (partial_since_ >= 0 && time - partial_since_ > kCutAfter) {
        skip();
        buffer_.erase(0, buffer_.size() - fresh_);
        noise_ = false;
    }
    auto byte = [this](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
    std::size_t at = 0;
    while (at < buffer_.size()) {
        const unsigned id = byte(at);
        if (!known_id(id)) {
            if (!noise_) skip();
            noise_ = true;
            ++at;
            continue;
        }
        if (buffer_.size() - at < 2) break;
        const std::size_t length = byte(at + 1);
        if (id == kPosition && length < kSquareBytes) {
            if (!noise_) skip();
            noise_ = true;
            ++at;
            continue;
        }
        if (buffer_.size() - at < 2 + length) break;
        noise_ = false;
        if (id == kPosition) {
            position(std::string_view(buffer_).substr(at + 2, kSquareBytes), time);
        } else {
            heard(time);
        }
        at += 2 + length;
    }
    buffer_.erase(0, at);
    partial_since_ = buffer_.empty() ? -1 : partial_since_ < 0 ? time : partial_since_;
}

void ChessnutReader::position(std::string_view squares, double time) {
    std::array<std::uint8_t, 64> cells{};
    for (std::size_t k = 0; k < 64; ++k) {
        const auto byte = static_cast<unsigned char>(squares[k / 2]);
        const unsigned nibble = k % 2 == 0 ? byte & 0x0F : byte >> 4;
        if (nibble >= kContents.size()) {
            skip();
            return;
        }
        cells[cell_of_h8_index(k)] = kContents[nibble];
    }
    heard(time);
    board_seen(cells, time);
}

}  // namespace mh
