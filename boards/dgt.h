// DGT electronic boards over serial, USB or Bluetooth SPP (9600 8N1): the
// board dump, field updates and the clock's times. Messages are an id with
// bit 7 set, a 14-bit length and data bytes with bit 7 clear; a byte with
// bit 7 set where data should be starts the next message.
#pragma once

#include "board_reader.h"

namespace mh {

class DgtReader : public BoardReader {
public:
    explicit DgtReader(BoardOptions options = {});

    [[nodiscard]] BoardKind kind() const override { return BoardKind::Dgt; }
    [[nodiscard]] LineSettings line() const override { return {9600, 8, 'N'}; }
    [[nodiscard]] bool occupancy() const override { return false; }

    void connect(double time) override;
    void tick(double time) override;
    [[nodiscard]] double next_tick() const override;

    // Host commands (one byte each).
    static constexpr char kReset = 0x40;
    static constexpr char kSendBoard = 0x42;
    static constexpr char kSerialNumber = 0x45;
    static constexpr char kVersion = 0x4D;
    static constexpr char kUpdateNice = 0x4B;

private:
    void parse(double time) override;
    void message(unsigned id, std::string_view data, double time);
    // False for times that cannot be (skipped).
    bool clock(std::string_view data, double time);

    std::array<std::uint8_t, 64> cells_{};
    bool have_board_ = false;
    // A whole board is asked for after field updates stop for a moment
    // (updates are hints, dumps the truth), and the board is polled while
    // it is quiet.
    double dump_due_ = -1;
    double poll_due_ = -1;
    // The clock: which side is White's (unknown until decided), and the
    // side that ran last.
    std::optional<bool> white_left_;
};

// The board's piece code (0 empty, 1..12 pieces) as a content code; EMPTY
// for empty and for codes naming no piece.
[[nodiscard]] std::uint8_t dgt_content(unsigned code);
// The piece code of a content code (EMPTY: 0).
[[nodiscard]] unsigned dgt_code(std::uint8_t content);

}  // namespace mh
