#include "board_driver.h"

#include <algorithm>
#include <cmath>

namespace mh::feeds {

namespace {

// The squares where two boards differ.
BMAP differing(const Board& a, const Board& b) {
    BMAP squares = 0;
    for (Square sq = 0; sq < 64; ++sq)
        if (a[sq] != b[sq]) squares |= square_bb(sq);
    return squares;
}

// A board with the side to move, rights and counters of meta, the rights
// cut to what the placement allows.
Position position_of(const Board& board, const Position& meta) {
    Position pos = empty_position();
    for (Square sq = 0; sq < 64; ++sq)
        if (board[sq] != EMPTY) put_piece(pos, code_colour(board[sq]), code_piece(board[sq]), sq);
    pos.side = meta.side;
    pos.castling = meta.castling & castling_from_placement(pos);
    pos.halfmove = meta.halfmove;
    pos.fullmove = meta.fullmove;
    return pos;
}

// A square a sensor does not see for a while: from ms, until (not included).
struct Blind {
    Square sq;
    std::int64_t from;
    std::int64_t until;
};

}  // namespace

BoardDriver::BoardDriver(Writer& writer, const DriverNoise& noise, bool occupancy,
                         std::uint32_t seed)
    : writer_(writer),
      noise_(noise),
      occupancy_(occupancy),
      overlap_(stream(seed, Stream::Overlap)),
      missed_(stream(seed, Stream::MissedSetDowns)),
      dead_(stream(seed, Stream::DeadSensor)) {}

void BoardDriver::report(const Position& pos, std::string_view caption, std::int64_t ms,
                         bool settled) {
    reports_.push_back({pos, std::string(caption), ms, settled});
}

bool BoardDriver::same_reading(const Board& a, const Board& b) const {
    if (!occupancy_) return a == b;
    for (Square sq = 0; sq < 64; ++sq)
        if ((a[sq] == EMPTY) != (b[sq] == EMPTY)) return false;
    return true;
}

// The reply's first lift before the move's set-down: the two changes swap,
// the lift coming 10 to 150 ms before the set-down was.
void BoardDriver::overlap_replies() {
    for (std::size_t i = 1; i + 1 < reports_.size(); ++i) {
        if (!reports_[i].settled) continue;
        const Board& before = reports_[i - 1].pos.board;
        const Board& set_down = reports_[i].pos.board;
        const Board& lifted = reports_[i + 1].pos.board;
        const BMAP move_change = differing(before, set_down);
        const BMAP lift_change = differing(set_down, lifted);
        if (lift_change == 0 || several(lift_change) || (lift_change & move_change) != 0) continue;
        const Square sq = lowest_square(lift_change);
        const std::int64_t at = reports_[i].ms;
        if (lifted[sq] != EMPTY || at - reports_[i - 1].ms < 2 || !overlap_.maybe(noise_.overlap))
            continue;
        Board early = before;
        early[sq] = EMPTY;
        reports_[i].pos = position_of(early, reports_[i].pos);
        reports_[i].caption = reports_[i + 1].caption;
        reports_[i].ms = std::max(reports_[i - 1].ms + 1, at - overlap_.between(10, 150));
        reports_[i].settled = false;
        reports_[i + 1].ms = at;
        ++i;
    }
}

void BoardDriver::finish(std::string& log) {
    if (noise_.overlap > 0) overlap_replies();

    // Set-downs not sensed: the square reads empty until the sensor wakes,
    // or until the piece is taken up again.
    std::vector<Blind> blind;
    for (std::size_t i = 1; i < reports_.size() && noise_.missed > 0; ++i) {
        const BMAP change = differing(reports_[i - 1].pos.board, reports_[i].pos.board);
        if (change == 0 || several(change)) continue;
        const Square sq = lowest_square(change);
        if (reports_[i].pos.board[sq] == EMPTY || !missed_.maybe(noise_.missed)) continue;
        std::int64_t until = reports_[i].ms + missed_.millis(noise_.missed_min, noise_.missed_max);
        for (std::size_t j = i + 1; j < reports_.size() && reports_[j].ms < until; ++j)
            if (reports_[j].pos.board[sq] != reports_[i].pos.board[sq]) until = reports_[j].ms;
        blind.push_back({sq, reports_[i].ms, until});
        log += "{\"noise\":\"missed_set_down\",\"square\":\"" + square_text(sq) +
               "\",\"from\":" + std::to_string(reports_[i].ms) +
               ",\"until\":" + std::to_string(until) + "}\n";
    }
    Square dead = NO_SQUARE;
    bool dead_occupied = false;
    if (noise_.dead_sensor) {
        dead = dead_.pick(64);
        dead_occupied = occupancy_ && dead_.chance(2);
    }
    int dead_wrong = 0;  // moments the dead sensor read other than the board

    // Every moment the sensed board may change, in order.
    std::vector<std::int64_t> times;
    for (const Report& report : reports_) times.push_back(report.ms);
    for (const Blind& b : blind) times.push_back(b.until);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    const double period = noise_.poll_hz > 0 ? 1000 / noise_.poll_hz : 0;
    Board last{};
    bool written = false;
    std::size_t latest = 0;
    // What the driver reports at ms, when it differs from what it reported.
    const auto emit = [&](std::size_t index, std::int64_t ms, const Board& board) {
        if (written && same_reading(board, last)) return;
        last = board;
        written = true;
        writer_.write(position_of(board, reports_[index].pos), reports_[index].caption, ms);
    };
    bool pending = false;
    std::int64_t pending_poll = 0;
    std::size_t pending_index = 0;
    Board pending_board{};
    for (const std::int64_t ms : times) {
        while (latest + 1 < reports_.size() && reports_[latest + 1].ms <= ms) ++latest;
        Board sensed = reports_[latest].pos.board;
        for (const Blind& b : blind)
            if (b.from <= ms && ms < b.until) sensed[b.sq] = EMPTY;
        if (dead != NO_SQUARE) {
            dead_wrong += (sensed[dead] != EMPTY) != dead_occupied;
            sensed[dead] = dead_occupied ? piece_code(WHITE, PAWN)  // any piece: occupied
                                         : EMPTY;
        }
        if (period <= 0) {
            emit(latest, ms, sensed);
            continue;
        }
        // The board as it stands at each poll: the last change before it.
        const auto poll = static_cast<std::int64_t>(std::ceil(static_cast<double>(ms) / period));
        if (pending && poll != pending_poll)
            emit(pending_index, std::llround(static_cast<double>(pending_poll) * period),
                 pending_board);
        pending = true;
        pending_poll = poll;
        pending_index = latest;
        pending_board = sensed;
    }
    if (pending)
        emit(pending_index, std::llround(static_cast<double>(pending_poll) * period),
             pending_board);
    writer_.flush();
    if (dead != NO_SQUARE)
        log += "{\"noise\":\"dead_sensor\",\"square\":\"" + square_text(dead) + "\",\"reads\":\"" +
               (dead_occupied ? "x" : "-") + "\",\"wrong\":" + std::to_string(dead_wrong) + "}\n";
}

}  // namespace mh::feeds
