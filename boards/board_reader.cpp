/*
 * Turns what the board readers decode into observations for the caller. Bytes enter through
 * take(), the reader's own parse() hands whole boards, occupancies or clock readings to the *_seen
 * methods, and emit() queues a Snapshot when something changed. Boards are stored and compared in
 * the board's own numbering and turned only on the way out, so the orientation can be settled in
 * the middle of a stream. The factory at the end picks the reader for a kind.
 */
#include "board_reader.h"

#include <array>
#include <bit>

#include "certabo.h"
#include "chesslink.h"
#include "chessnut.h"
#include "dgt.h"
#include "squareoff.h"

namespace mh {

namespace {

// Indexed by the value of BoardKind, so the order here must match the enumerators; both name
// lookups depend on it.
constexpr std::array<std::string_view, 5> kNames{"dgt", "chesslink", "certabo", "chessnut",
                                                 "squareoff"};

// Pieces of a colour in the near half of the board (ranks 1-4 as the board
// numbers them: cells 32..63) and in the far half.
struct Halves {
    int white_near = 0;
    int white_far = 0;
    int black_near = 0;
    int black_far = 0;
};

Halves halves(const std::array<std::uint8_t, 64>& cells) {
    Halves count;
    for (int cell = 0; cell < 64; ++cell) {
        const std::uint8_t code = cells[static_cast<std::size_t>(cell)];
        if (code == EMPTY) continue;
        const bool near = cell >= 32;
        if (code_colour(code) == WHITE)
            ++(near ? count.white_near : count.white_far);
        else
            ++(near ? count.black_near : count.black_far);
    }
    return count;
}

// The occupied squares of the board's own numbering (bit = cell) as
// Squares.
BMAP occupied_squares(BMAP cells, bool turned) {
    BMAP squares = 0;
    while (cells) {
        const int cell = std::countr_zero(cells);
        cells &= cells - 1;
        squares |= square_bb(cell_of_board(cell, turned));
    }
    return squares;
}

}  // namespace

std::string_view board_kind_name(BoardKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::optional<BoardKind> board_kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<BoardKind>(i);
    return std::nullopt;
}

std::string board_kind_names() {
    std::string names;
    for (const std::string_view name : kNames) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

// A given flip settles the orientation at once, and the start position is then not consulted.
BoardReader::BoardReader(BoardOptions options) : options_(options) {
    if (options_.flip) {
        turned_ = *options_.flip;
        decided_ = true;
    }
}

// The orientation, the counts and the last clock reading outlive a reconnect; only the message
// state is reset.
void BoardReader::connect(double time) {
    buffer_.clear();
    connected_ = time;
    heard_ = -1;
    forget_last();
}

void BoardReader::take(std::string_view bytes, double time) {
    counts_.bytes += static_cast<long>(bytes.size());
    buffer_.append(bytes);
    // Set before parse(), which may use it to tell the new bytes from those left over from earlier
    // calls.
    fresh_ = bytes.size();
    parse(time);
}

void BoardReader::tick(double) {}

double BoardReader::next_tick() const { return std::numeric_limits<double>::infinity(); }

bool BoardReader::silent(double time) const {
    // Before the first whole message the silence runs from the connect: connected at 10.0 and
    // nothing heard, the board is silent from 13.0.
    const double since = heard_ >= 0 ? heard_ : connected_;
    return since >= 0 && time - since >= BOARD_SILENT_SECONDS;
}

void BoardReader::heard(double time) {
    ++counts_.messages;
    heard_ = time;
}

void BoardReader::decide_from_board(const std::array<std::uint8_t, 64>& cells) {
    if (decided_ || orients_itself_) return;
    // Most of each side's pieces on its own half: the start of a game, or
    // near it (picked up pieces, a move made).
    const Halves count = halves(cells);
    // With 16 pieces a side at the start, up to five may be off their own half (11 left) and the
    // side is still recognised.
    if (count.white_near > 10 && count.black_far > 10) {
        decided_ = true;
    } else if (count.white_far > 10 && count.black_near > 10) {
        decided_ = turned_ = true;
    }
}

void BoardReader::decide_from_occupancy(BMAP occupied) {
    // orients_itself_ is not asked here, so a reader that sets it still has its occupancies
    // settled this way.
    if (decided_) return;
    // The start's occupancy looks the same either way round: the first
    // piece lifted from it is White's.
    constexpr BMAP kFar = 0xFFFF;            // cells 0..15: ranks 8 and 7
    constexpr BMAP kNear = 0xFFFFull << 48;  // cells 48..63: ranks 2 and 1
    // Zero means the start has not been seen yet; only the exact 32 squares arm the check.
    if (start_occupied_ == 0) {
        if (occupied == (kFar | kNear)) start_occupied_ = occupied;
        return;
    }
    // With e2 lifted, cell 52 goes missing and the numbering stands; with cell 12 missing, White
    // sits at the far end.
    const BMAP lifted = start_occupied_ & ~occupied;
    if (lifted & kNear) {
        decided_ = true;
    } else if (lifted & kFar) {
        decided_ = turned_ = true;
    } else if (occupied != start_occupied_) {
        // Reached when nothing left the start squares but another square filled.
        start_occupied_ = 0;  // not the start any more: wait for it again
    }
}

void BoardReader::board_seen(const std::array<std::uint8_t, 64>& cells, double time) {
    decide_from_board(cells);
    if (have_last_ && !last_occupancy_ && cells == last_cells_) return;
    have_last_ = true;
    last_occupancy_ = false;
    last_cells_ = cells;
    emit(time);
}

void BoardReader::occupancy_seen(BMAP occupied, double time) {
    decide_from_occupancy(occupied);
    if (have_last_ && last_occupancy_ && occupied == last_occupied_) return;
    have_last_ = true;
    last_occupancy_ = true;
    last_occupied_ = occupied;
    emit(time);
}

void BoardReader::clock_seen(ClockReading clock, double time) {
    clock_ = clock;
    // The reading is kept even without a board, and goes out with the first one.
    if (!have_last_) return;
    if (clock.white == last_clock_.white && clock.black == last_clock_.black) return;
    emit(time);
}

void BoardReader::emit(double time) {
    Snapshot& out = observations_.emplace_back();
    if (last_occupancy_) {
        out = snapshot_of_occupancy(occupied_squares(last_occupied_, turned_));
    } else {
        Position pos = empty_position();
        for (int cell = 0; cell < 64; ++cell) {
            const std::uint8_t code = last_cells_[static_cast<std::size_t>(cell)];
            if (code != EMPTY)
                put_piece(pos, code_colour(code), code_piece(code), cell_of_board(cell, turned_));
        }
        // Pieces alone carry no castling rights or side to move: the rights are inferred from
        // where they stand, and the side is marked as not given.
        pos.castling = castling_from_placement(pos);
        out = snapshot_of_board(pos);
        out.side_given = false;
    }
    out.time = time;
    out.clock = clock_;
    // Remembered here, so a clock change that went out with a board is not sent again by
    // clock_seen().
    last_clock_ = clock_;
}

std::unique_ptr<BoardReader> make_board_reader(BoardKind kind, BoardOptions options) {
    switch (kind) {
        case BoardKind::Dgt: return std::make_unique<DgtReader>(options);
        case BoardKind::ChessLink: return std::make_unique<ChessLinkReader>(options);
        case BoardKind::Certabo: return std::make_unique<CertaboReader>(options);
        case BoardKind::Chessnut: return std::make_unique<ChessnutReader>(options);
        case BoardKind::SquareOff: return std::make_unique<SquareOffReader>(options);
    }
    return nullptr;
}

}  // namespace mh
