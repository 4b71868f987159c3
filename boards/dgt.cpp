#include "dgt.h"

#include <algorithm>

namespace mh {

namespace {

constexpr unsigned kBoardDump = 0x86;
constexpr unsigned kClock = 0x8D;
constexpr unsigned kFieldUpdate = 0x8E;
constexpr unsigned kEeMoves = 0x8F;
constexpr unsigned kBusAddress = 0x90;
constexpr unsigned kSerialNumber = 0x91;
constexpr unsigned kTrademark = 0x92;
constexpr unsigned kVersion = 0x93;
constexpr unsigned kBattery = 0xA0;
constexpr unsigned kLongSerialNumber = 0xA2;
// The longest message: the board's internal log.
constexpr std::size_t kLongest = 8192;
// Quiet after a field update before the whole board is asked for; quiet
// before the board is polled.
constexpr double kDumpAfter = 0.25;
// Without a whole board, it and the update mode are asked for again this
// often (a board in standby loses what it is sent).
constexpr double kBoardRetry = 0.5;
constexpr double kPollAfter = 1.0;
// Messages further apart than this: the board missed a poll (it was away).
constexpr double kAwayAfter = 1.5;

// The piece codes 1..12 in the board's order: P R N B K Q, white then black.
constexpr std::array<Tag, 6> kPieces{PAWN, ROOK, KNIGHT, BISHOP, KING, QUEEN};

// The length a message of this id has, 0 when any length does, and -1 for
// an id no board sends.
int expected_length(unsigned id) {
    switch (id) {
        case kBoardDump: return 67;
        case kClock: return 10;
        case kFieldUpdate:
        case kBusAddress:
        case kVersion: return 5;
        case kLongSerialNumber: return 13;
        case kEeMoves:
        case kSerialNumber:
        case kTrademark:
        case kBattery: return 0;
        default: return -1;
    }
}

// The start position as the board numbers it, either way round.
bool at_start(const std::array<std::uint8_t, 64>& cells) {
    static const std::array<std::uint8_t, 64> start = [] {
        std::array<std::uint8_t, 64> drawn{};
        const Position initial = initial_position();
        for (int cell = 0; cell < 64; ++cell)
            drawn[static_cast<std::size_t>(cell)] = initial.board[cell_square(cell)];
        return drawn;
    }();
    return cells == start || std::equal(cells.begin(), cells.end(), start.rbegin());
}

// A BCD byte of minutes or seconds (00..59); -1 when it is not one.
int bcd_sixty(unsigned byte) {
    const unsigned tens = byte >> 4;
    const unsigned ones = byte & 0x0F;
    if (tens > 5 || ones > 9) return -1;
    return static_cast<int>(tens * 10 + ones);
}

}  // namespace

std::uint8_t dgt_content(unsigned code) {
    if (code == 0 || code > 12) return EMPTY;
    return piece_code(code > 6 ? BLACK : WHITE, kPieces[(code - 1) % 6]);
}

unsigned dgt_code(std::uint8_t content) {
    if (content == EMPTY) return 0;
    const Tag piece = code_piece(content);
    const auto index =
        static_cast<unsigned>(std::find(kPieces.begin(), kPieces.end(), piece) - kPieces.begin());
    return index + 1 + (code_colour(content) == BLACK ? 6 : 0);
}

DgtReader::DgtReader(BoardOptions options) : BoardReader(options) {
    if (options.clock_white_left) white_left_ = *options.clock_white_left;
}

void DgtReader::connect(double time) {
    BoardReader::connect(time);
    // Idle first, then: the version (the link works), the whole board, and
    // field updates with the clock's times as they change.
    requests_ += {kReset, kVersion, kSendBoard, kUpdateNice};
    have_board_ = false;
    dump_due_ = time + kBoardRetry;
    poll_due_ = time + kPollAfter;
}

void DgtReader::tick(double time) {
    if (dump_due_ >= 0 && time >= dump_due_) {
        if (!have_board_) requests_ += kUpdateNice;
        requests_ += kSendBoard;
        dump_due_ = have_board_ ? -1 : time + kBoardRetry;
    }
    if (poll_due_ >= 0 && time >= poll_due_) {
        requests_ += kSerialNumber;
        poll_due_ = time + kPollAfter;
    }
}

double DgtReader::next_tick() const {
    double next = std::numeric_limits<double>::infinity();
    if (dump_due_ >= 0) next = std::min(next, dump_due_);
    if (poll_due_ >= 0) next = std::min(next, poll_due_);
    return next;
}

void DgtReader::parse(double time) {
    auto byte = [this](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
    std::size_t at = 0;  // start of what is not yet taken
    while (at < buffer_.size()) {
        // A message starts at a byte with bit 7 set; anything before is noise.
        std::size_t start = at;
        while (start < buffer_.size() && (byte(start) & 0x80) == 0) ++start;
        if (start != at) skip();
        at = start;
        if (buffer_.size() - at < 3) break;
        const unsigned id = byte(at);
        const unsigned high = byte(at + 1);
        const unsigned low = byte(at + 2);
        const std::size_t length = (high & 0x7F) << 7 | (low & 0x7F);
        if (((high | low) & 0x80) != 0 || length < 3 || length > kLongest) {
            skip();
            ++at;
            continue;
        }
        // A byte with bit 7 set among the data: this message was cut short.
        const std::size_t end = std::min(buffer_.size(), at + length);
        std::size_t cut = at + 3;
        while (cut < end && (byte(cut) & 0x80) == 0) ++cut;
        if (cut < end) {
            skip();
            at = cut;
            continue;
        }
        if (buffer_.size() - at < length) break;
        const int expected = expected_length(id);
        if (expected < 0 || (expected > 0 && length != static_cast<std::size_t>(expected))) {
            skip();
        } else {
            message(id, std::string_view(buffer_).substr(at + 3, length - 3), time);
        }
        at += length;
    }
    buffer_.erase(0, at);
}

void DgtReader::message(unsigned id, std::string_view data, double time) {
    auto byte = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    switch (id) {
        case kBoardDump: {
            std::array<std::uint8_t, 64> cells{};
            for (std::size_t i = 0; i < 64; ++i) {
                if (byte(i) > 0x0F) {
                    skip();
                    return;
                }
                cells[i] = dgt_content(byte(i));
            }
            cells_ = cells;
            have_board_ = true;
            dump_due_ = -1;
            break;
        }
        case kFieldUpdate: {
            const unsigned field = byte(0);
            if (field > 63) {
                skip();
                return;
            }
            cells_[field] = dgt_content(byte(1) & 0x0F);
            // Updates are hints: the whole board once they stop.
            dump_due_ = time + kDumpAfter;
            break;
        }
        case kClock:
            if (!clock(data, time)) return;
            break;
        default: break;
    }
    // Back after missing a poll (a short standby, a glitch of the link):
    // the board may have forgotten its mode, and pieces may have moved
    // meanwhile.
    if (last_heard() >= 0 && time - last_heard() > kAwayAfter) {
        requests_ += kUpdateNice;
        if (id != kBoardDump && (dump_due_ < 0 || dump_due_ > time)) dump_due_ = time;
    }
    heard(time);
    poll_due_ = time + kPollAfter;
    // The board talks but its whole board never came: ask now.
    if (!have_board_ && dump_due_ > time) dump_due_ = time;
    if (have_board_ && (id == kBoardDump || id == kFieldUpdate)) board_seen(cells_, time);
}

bool DgtReader::clock(std::string_view data, double time) {
    std::array<unsigned, 7> d{};
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<unsigned char>(data[i]);
    // An answer to a clock command, no clock, or nothing at all: no times.
    if ((d[0] & 0x0F) == 0x0A || (d[3] & 0x0F) == 0x0A) return true;
    if ((d[6] & 0x20) != 0) return true;
    if (std::all_of(d.begin(), d.end(), [](unsigned b) { return b == 0; })) return true;
    const int right_hours = static_cast<int>(d[0] & 0x0F);
    const int left_hours = static_cast<int>(d[3] & 0x0F);
    const int times[4] = {bcd_sixty(d[1]), bcd_sixty(d[2]), bcd_sixty(d[4]), bcd_sixty(d[5])};
    if (right_hours > 9 || left_hours > 9 ||
        std::any_of(times, times + 4, [](int t) { return t < 0; })) {
        skip();
        return false;
    }
    const double right = right_hours * 3600 + times[0] * 60 + times[1];
    const double left = left_hours * 3600 + times[2] * 60 + times[3];
    const bool running = (d[6] & 0x01) != 0;
    const bool left_runs = (d[6] & 0x02) == 0;
    // White's side is the one that runs first from the start position.
    if (!white_left_ && running && have_board_ && at_start(cells_)) white_left_ = left_runs;
    if (white_left_)
        clock_seen(*white_left_ ? ClockReading{left, right} : ClockReading{right, left}, time);
    return true;
}

}  // namespace mh
