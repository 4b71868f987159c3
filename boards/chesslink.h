// Millennium ChessLink boards (serial 38400 7O1, or the same bytes over
// BLE): printable 7-bit characters with an odd-parity bit, each message a
// letter, data and a block check (the XOR of the characters before it as
// two hex digits).
#pragma once

#include "board_reader.h"

namespace mh {

class ChessLinkReader : public BoardReader {
public:
    explicit ChessLinkReader(BoardOptions options = {});

    [[nodiscard]] BoardKind kind() const override { return BoardKind::ChessLink; }
    [[nodiscard]] LineSettings line() const override { return {38400, 7, 'O'}; }
    [[nodiscard]] bool occupancy() const override { return false; }

    void connect(double time) override;
    void tick(double time) override;
    [[nodiscard]] double next_tick() const override { return poll_due_; }

private:
    void parse(double time) override;
    void message(char letter, std::string_view data, double time);

    double poll_due_ = std::numeric_limits<double>::infinity();
    bool noise_ = false;  // in a run of bytes that start no message
};

// A command or reply with its block check, every character with its
// odd-parity bit: "V" -> "V56" as D6 B5 B6.
[[nodiscard]] std::string chesslink_message(std::string_view text);

}  // namespace mh
