// Chessnut boards (Air, Pro, Go, Move): the bytes of their notifications,
// each message an id, a length and that many bytes. The position frame
// (0x01 0x24) holds the 64 squares from h8, two to a byte, low nibble
// first; the board sends it about every 200 ms, changed or not. The
// Bluetooth link is the caller's.
#pragma once

#include "board_reader.h"

namespace mh {

class ChessnutReader : public BoardReader {
public:
    explicit ChessnutReader(BoardOptions options = {});

    [[nodiscard]] BoardKind kind() const override { return BoardKind::Chessnut; }
    [[nodiscard]] LineSettings line() const override { return {115200, 8, 'N'}; }
    [[nodiscard]] bool occupancy() const override { return false; }

    void connect(double time) override;
    void tick(double time) override;
    [[nodiscard]] double next_tick() const override { return start_due_; }

private:
    void parse(double time) override;
    void position(std::string_view squares, double time);

    double partial_since_ = -1;  // when the bytes of a message not yet whole began
    // Real-time mode is asked for again until the board talks.
    double start_due_ = std::numeric_limits<double>::infinity();
    bool noise_ = false;
};

// The position frame of a board of content codes (A8-first cells, as the
// board numbers them), with the trailer bytes given.
[[nodiscard]] std::string chessnut_frame(const std::array<std::uint8_t, 64>& cells,
                                         std::uint16_t stamp = 0);

}  // namespace mh
