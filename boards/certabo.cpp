#include "certabo.h"

#include <algorithm>

namespace mh {

namespace {

constexpr std::size_t kTagNumbers = 320;
constexpr std::size_t kRankNumbers = 8;
// Frames in a row the start position must stand to be learned from, and
// frames a square's majority is taken over.
constexpr std::size_t kLearnFrames = 3;
constexpr std::size_t kMajorityFrames = 3;
// The squares where spare queens may stand while the tags are learned (d6
// black, d3 white).
constexpr Square kSpareBlackQueen = make_square(3, 5);
constexpr Square kSpareWhiteQueen = make_square(3, 2);

bool start_rank(Square sq) {
    const int rank = rank_of(sq);
    return rank <= 1 || rank >= 6;
}

}  // namespace

CertaboReader::CertaboReader(BoardOptions options) : BoardReader(options) {
    orients_itself_ = true;
}

void CertaboReader::connect(double time) {
    BoardReader::connect(time);
    in_frame_ = false;
    numbers_.clear();
    number_ = -1;
    recent_.clear();
}

void CertaboReader::parse(double time) {
    auto end_number = [this] {
        if (number_ >= 0) numbers_.push_back(number_);
        number_ = -1;
    };
    auto complete = [this] {
        return numbers_.size() == kTagNumbers || numbers_.size() == kRankNumbers;
    };
    for (const char ch : buffer_) {
        if (ch == ':') {
            // A frame not ended: cut short, unless whole but for its end.
            if (in_frame_) {
                end_number();
                if (complete())
                    frame(time);
                else
                    skip();
            }
            in_frame_ = true;
            numbers_.clear();
            number_ = -1;
            continue;
        }
        if (!in_frame_) continue;  // acknowledgements ("L", "D") and line ends
        if (ch >= '0' && ch <= '9') {
            number_ = (number_ < 0 ? 0 : number_ * 10) + (ch - '0');
            if (number_ <= 255) continue;
        } else if (ch == ' ' || ch == '\r') {
            end_number();
            if (numbers_.size() <= kTagNumbers) continue;
        } else if (ch == '\n') {
            end_number();
            if (complete()) {
                frame(time);
                in_frame_ = false;
                continue;
            }
            // A stray line end inside a frame.
            if (numbers_.size() < kTagNumbers) continue;
        } else if (ch == 'L' || ch == 'D' || ch == '*') {
            continue;
        }
        // A number over 255, too many numbers, a character no frame has.
        skip();
        in_frame_ = false;
    }
    buffer_.clear();
}

void CertaboReader::frame(double time) {
    if (numbers_.size() == kRankNumbers) {
        occupancy_ = true;
        BMAP cells = 0;
        for (std::size_t row = 0; row < 8; ++row)
            for (int file = 0; file < 8; ++file)
                if (numbers_[row] & (0x80 >> file)) cells |= BMAP{1} << (row * 8 + file);
        heard(time);
        occupancy_seen(cells, time);
        return;
    }
    heard(time);
    tags_frame(time);
}

void CertaboReader::tags_frame(double time) {
    Tags tags{};
    for (std::size_t cell = 0; cell < 64; ++cell) {
        std::uint64_t tag = 0;
        int zeros = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const auto byte = static_cast<std::uint64_t>(numbers_[cell * 5 + i]);
            tag = tag << 8 | byte;
            zeros += byte == 0 ? 1 : 0;
        }
        // Three zeros or more: nothing there (a tag misread to nothing).
        tags[cell] = zeros >= 3 ? 0 : tag;
    }
    recent_.push_back(tags);
    if (recent_.size() > std::max(kLearnFrames, kMajorityFrames)) recent_.pop_front();

    // Per square, the tag most of the last frames agree on, else the latest.
    Tags seen = tags;
    const std::size_t from = recent_.size() - std::min(recent_.size(), kMajorityFrames);
    for (std::size_t cell = 0; cell < 64; ++cell) {
        for (std::size_t i = from; i < recent_.size(); ++i) {
            const std::uint64_t tag = recent_[i][cell];
            const auto votes =
                std::count_if(recent_.begin() + static_cast<long>(from), recent_.end(),
                              [&](const Tags& frame) { return frame[cell] == tag; });
            if (votes * 2 > static_cast<long>(recent_.size() - from)) {
                seen[cell] = tag;
                break;
            }
        }
    }

    if (!calibrated()) {
        // The start position, every frame the same for a while: learn it.
        if (recent_.size() < kLearnFrames) return;
        for (std::size_t i = recent_.size() - kLearnFrames; i < recent_.size(); ++i)
            if (recent_[i] != tags) return;
        for (int cell = 0; cell < 64; ++cell) {
            const Square sq = cell_square(cell);
            const bool occupied = tags[static_cast<std::size_t>(cell)] != 0;
            const bool spare = sq == kSpareBlackQueen || sq == kSpareWhiteQueen ||
                               63 - sq == kSpareBlackQueen || 63 - sq == kSpareWhiteQueen;
            if (occupied != start_rank(sq) && !(occupied && spare)) return;
        }
        learn(tags, options_.flip.value_or(false));
        if (options_.flip) decide(*options_.flip);
    } else if (!orientation_decided()) {
        // The first piece lifted from the start is White's: from the far
        // side, the board is numbered from Black's.
        bool near = false;
        bool far = false;
        for (int cell = 0; cell < 64; ++cell) {
            const auto index = static_cast<std::size_t>(cell);
            if (start_[index] == 0 || seen[index] != 0) continue;
            (cell < 32 ? far : near) = true;
        }
        if (near != far) {
            decide(far);
            learn(start_, far);
        }
    }

    std::array<std::uint8_t, 64> cells{};
    for (std::size_t cell = 0; cell < 64; ++cell) {
        // A tag never learned (a piece added since) reads as empty.
        const auto found = seen[cell] == 0 ? pieces_.end() : pieces_.find(seen[cell]);
        cells[cell] = found == pieces_.end() ? EMPTY : found->second;
    }
    board_seen(cells, time);
}

void CertaboReader::learn(const Tags& start, bool turned) {
    start_ = start;
    pieces_.clear();
    const Position initial = initial_position();
    for (int cell = 0; cell < 64; ++cell) {
        const std::uint64_t tag = start[static_cast<std::size_t>(cell)];
        if (tag == 0) continue;
        const Square sq = cell_of_board(cell, turned);
        std::uint8_t content = initial.board[sq];
        if (sq == kSpareBlackQueen) content = piece_code(BLACK, QUEEN);
        if (sq == kSpareWhiteQueen) content = piece_code(WHITE, QUEEN);
        if (content != EMPTY) pieces_[tag] = content;
    }
}

}  // namespace mh
