// What every board reader shares: the bytes a board sends in, observations
// (a placement or an occupancy, with the time the bytes came) and the bytes
// to send to the board out. A reader keeps no clock and no thread: the
// caller says when bytes came and when time has passed, and sends what the
// reader asks for.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot.h"

namespace mh {

// The families of boards a reader speaks to.
enum class BoardKind { Dgt, ChessLink, Certabo, Chessnut, SquareOff };

// "dgt", "chesslink", "certabo", "chessnut", "squareoff".
[[nodiscard]] std::string_view board_kind_name(BoardKind kind);
[[nodiscard]] std::optional<BoardKind> board_kind_from_name(std::string_view name);
// Every name, joined by ", " (for messages).
[[nodiscard]] std::string board_kind_names();

// How a serial line to a board is set.
struct LineSettings {
    int baud = 9600;
    int data_bits = 8;
    char parity = 'N';  // 'N' none, 'O' odd, 'E' even
};

struct BoardOptions {
    // The board's squares are numbered from Black's side (White sits at the
    // far end): set, or left to the reader to find from the start position.
    std::optional<bool> flip;
    // DGT: the clock's left side is White's; else the side that runs first
    // from the start position.
    std::optional<bool> clock_white_left;
};

// What a reader has seen of its bytes.
struct ReaderCounts {
    long bytes = 0;
    long messages = 0;  // whole messages with a good check
    long skipped = 0;   // messages with a bad check, cut short, of an unknown kind
};

// Seconds of silence after which a board that ought to talk counts as gone.
inline constexpr double BOARD_SILENT_SECONDS = 3.0;

class BoardReader {
public:
    virtual ~BoardReader() = default;

    [[nodiscard]] virtual BoardKind kind() const = 0;
    [[nodiscard]] virtual LineSettings line() const = 0;
    // The observations are occupancies (a board that cannot tell pieces apart).
    [[nodiscard]] virtual bool occupancy() const = 0;

    // The board is connected (again) at `time`: the handshake goes to
    // requests(), and what was half read is dropped.
    virtual void connect(double time);
    // Bytes the board sent, come at `time` seconds.
    void take(std::string_view bytes, double time);
    // Time is `time` and no bytes came: requests that are due (a poll, a
    // whole board after a quiet spell).
    virtual void tick(double time);
    // When tick has something to do, in the same seconds; infinity when
    // nothing waits.
    [[nodiscard]] virtual double next_tick() const;

    // Observations found so far, oldest first; the caller takes them.
    [[nodiscard]] std::vector<Snapshot>& observations() { return observations_; }
    // Bytes to send to the board; the caller takes them.
    [[nodiscard]] std::string& requests() { return requests_; }

    // The squares are read as numbered from Black's side (given, or found
    // from the start position); decided() says whether that is settled.
    [[nodiscard]] bool turned_round() const { return turned_; }
    [[nodiscard]] bool orientation_decided() const { return decided_; }
    [[nodiscard]] const ReaderCounts& counts() const { return counts_; }
    // When the board last sent a whole message; negative before any.
    [[nodiscard]] double last_heard() const { return heard_; }
    // Nothing whole heard for BOARD_SILENT_SECONDS although the board was
    // asked (the caller then reconnects).
    [[nodiscard]] bool silent(double time) const;

protected:
    explicit BoardReader(BoardOptions options);

    // The bytes, appended to what is pending in buffer_.
    virtual void parse(double time) = 0;

    // A whole message / a skipped one.
    void heard(double time);
    void skip() { ++counts_.skipped; }
    // A board of piece codes in the board's own numbering, A8-first (index
    // 0 is a8 as the board numbers it), EMPTY where nothing stands: turned
    // round as decided, and passed on when it differs from the last.
    void board_seen(const std::array<std::uint8_t, 64>& cells, double time);
    // The same for occupied squares, in the board's own numbering.
    void occupancy_seen(BMAP occupied, double time);
    // The clock's reading, passed on with the next board (and now, with
    // the last board, when it changed).
    void clock_seen(ClockReading clock, double time);
    // An observation only when something changed: forget the last one (a
    // board come back must be seen again).
    void forget_last() { have_last_ = false; }
    // The orientation, found by the reader itself.
    void decide(bool turned) {
        turned_ = turned;
        decided_ = true;
    }

    std::string buffer_;
    std::size_t fresh_ = 0;  // bytes at the end of buffer_ that came last
    std::string requests_;
    BoardOptions options_;
    // The reader finds the orientation itself (decide), not from the boards.
    bool orients_itself_ = false;

private:
    void decide_from_board(const std::array<std::uint8_t, 64>& cells);
    void decide_from_occupancy(BMAP occupied);
    void emit(double time);

    std::vector<Snapshot> observations_;
    ReaderCounts counts_;
    double heard_ = -1;
    double connected_ = -1;
    bool turned_ = false;
    bool decided_ = false;
    // The last observation passed on, in the board's own numbering.
    bool have_last_ = false;
    bool last_occupancy_ = false;
    std::array<std::uint8_t, 64> last_cells_{};
    BMAP last_occupied_ = 0;
    BMAP start_occupied_ = 0;  // occupancy: the first board, to see the first lift
    ClockReading clock_;
    ClockReading last_clock_;
};

[[nodiscard]] std::unique_ptr<BoardReader> make_board_reader(BoardKind kind,
                                                             BoardOptions options = {});

// A square of the board's own numbering, A8-first, as the Square it is.
[[nodiscard]] constexpr Square cell_of_board(int cell, bool turned) {
    return turned ? 63 - cell_square(cell) : cell_square(cell);
}

}  // namespace mh
