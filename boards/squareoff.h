// Square Off Pro boards (newer firmware): ASCII messages "CODE#BODY*" over
// the Nordic UART service, the bytes as the caller's Bluetooth link hands
// them on. The board tells which squares are occupied (file by file from
// a1) when asked, and each piece lifted or set down as it happens.
#pragma once

#include "board_reader.h"

namespace mh {

class SquareOffReader : public BoardReader {
public:
    explicit SquareOffReader(BoardOptions options = {});

    [[nodiscard]] BoardKind kind() const override { return BoardKind::SquareOff; }
    [[nodiscard]] LineSettings line() const override { return {115200, 8, 'N'}; }
    [[nodiscard]] bool occupancy() const override { return true; }

    void connect(double time) override;
    void tick(double time) override;
    [[nodiscard]] double next_tick() const override { return poll_due_; }

private:
    void parse(double time) override;
    // False for a message that cannot be.
    bool message(std::string_view code, std::string_view body, double time);

    BMAP cells_ = 0;  // occupied, A8-first as the board numbers them
    bool have_board_ = false;
    double poll_due_ = std::numeric_limits<double>::infinity();
};

}  // namespace mh
