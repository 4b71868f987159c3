// A snapshot is one board of a game as some device saw it; the reader takes
// a sequence of them from FEN lines, position texts and occupancy lines (64
// cells 0 or 1 from a8 to h1, rank by rank, with an optional "/" between
// ranks), with comment lines between them, and names the line of anything
// it cannot read.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "position.h"
#include "position_text.h"

namespace mh {

// The contents a recogniser gives a square it is not sure of, top first,
// with their chances; EMPTY for an empty square.
struct SquareReading {
    Square square = 0;
    int count = 0;
    std::array<std::uint8_t, 13> content{};
    std::array<float, 13> chance{};
};

// A chess clock's reading beside a board: each side's remaining seconds,
// negative when not known.
struct ClockReading {
    double white = -1;
    double black = -1;
    [[nodiscard]] double of(Tag side) const { return side == WHITE ? white : black; }
    [[nodiscard]] bool known() const { return white >= 0 || black >= 0; }
};

struct Snapshot {
    // The placement in bb and board, with the side to move it names. A FEN
    // gives every field; a position text gives castling rights from the
    // kings and rooks on their home squares, no en passant, counters 0 and 1.
    Position pos;
    // Whether a game can go on from it. When not, `problem` says why (no
    // king, say) and only the placement and side in pos are meaningful.
    bool playable = true;
    std::string problem;
    long line = 0;  // of the FEN, or of the position text's header
    bool from_fen = false;
    // A FEN that names the side to move. A FEN of the placement alone does
    // not, and neither does a position text: board software writes any side
    // word there, so its side is only a default.
    bool side_given = true;
    // Which squares hold a piece: for every form. A board that sees only
    // that (a line of 64 cells 0 and 1) has no pieces in pos and is not
    // playable.
    BMAP occupied = 0;
    bool occupancy_only = false;
    // When it was seen, in seconds from any origin (a line's "@SECONDS "),
    // or negative when the input does not say.
    double time = -1;
    // The clock's reading when it was seen, where a board reports one.
    ClockReading clock;
    // What a camera's recogniser knows beyond its best guess (read only for
    // camera frames): squares it did not see, and squares read with other
    // contents possible, each with its chances.
    BMAP unseen = 0;
    std::vector<SquareReading> readings;
};

// A snapshot of a board a program holds: the position as given (its side
// to move named; whether a game can go on from it worked out).
[[nodiscard]] Snapshot snapshot_of_board(const Position& pos, long line = 0);
// A snapshot of a board that sees only which squares are occupied.
[[nodiscard]] Snapshot snapshot_of_occupancy(BMAP occupied, long line = 0);

// What stopped the reading: empty at a clean end of input.
struct SnapshotError {
    long line = 0;  // 0: the error concerns the input as a whole
    std::string reason;
    // The line is in none of the forms read (the rest of a broken position
    // text, a line of prose), as against a board that is malformed.
    bool unknown_form = false;
};

// The bytes of an input with each line end (LF, CRLF or a lone CR) made one
// LF and a UTF-8 byte order mark at the start dropped. It ends the input
// within a line longer than the limit, and then says so. It hands on what
// has arrived without waiting for more, so a live feed is read as it comes.
class LineEnds : public std::streambuf {
public:
    LineEnds(std::streambuf* source, std::size_t line_max);

    // Whether the reading has come to a line longer than the limit.
    [[nodiscard]] bool too_long() const { return reached_; }

protected:
    int_type underflow() override;

private:
    std::size_t fill();
    bool fits(const char* begin, const char* end);

    std::streambuf* source_;
    std::size_t line_max_;
    std::size_t line_length_ = 0;  // of the line not yet ended
    bool long_found_ = false;
    bool reached_ = false;
    bool after_cr_ = false;
    bool at_start_ = true;
    std::array<char, 1 << 16> buffer_{};
};

// Text handed in piece by piece (a board at a time), read as one input;
// each piece ends a line.
class TextFeed : public std::streambuf {
public:
    void add(std::string_view text) {
        text_.erase(0, static_cast<std::size_t>(gptr() - eback()));
        text_.append(text);
        if (!text.empty() && text.back() != '\n') text_ += '\n';
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override {
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::string text_;
};

// Longest line the reader takes.
inline constexpr std::size_t SNAPSHOT_LINE_MAX = std::size_t{1} << 20;

struct ReaderOptions {
    // The boards are written from Black's side (rank 1 first, each rank from
    // h to a; in a FEN the placement turned round).
    bool flip = false;
    // Only a FEN's placement is read: the fields after it are padding (as
    // board drivers write them), neither checked nor used.
    bool placement_only = false;
    // Camera frames: words "SQ=ALTS" after the placement are read as what
    // the recogniser knows of a square ("?": not seen; else contents with
    // their chances, "f3=N.80,B.15,-.05").
    bool annotations = false;
};

class SnapshotReader {
public:
    explicit SnapshotReader(std::istream& in, bool flip = false);
    SnapshotReader(std::istream& in, ReaderOptions options);

    // The next snapshot into `out`; false at the end of input or on an
    // error, which error() then describes. Reuses out's storage.
    bool next(Snapshot& out);

    [[nodiscard]] const SnapshotError& error() const { return error_; }
    [[nodiscard]] bool failed() const { return !error_.reason.empty(); }
    // Without flip, a first board that is the initial position seen from
    // Black's side turns the whole input round: then true.
    [[nodiscard]] bool turned_round() const { return turned_round_; }
    // Input read from the source but not yet taken as snapshots.
    [[nodiscard]] bool buffered() { return lines_.in_avail() > 0; }
    // After the end of the input: reads on when the stream has more again
    // (a source fed piece by piece).
    void resume();
    // After an error: forgets it and reads on from the line after the one
    // that could not be read (a source fed piece by piece, where one bad
    // line need not end the input). False, and the error stays, when the
    // input cannot go on (a line over the limit, a read error).
    bool pass_over_error();

private:
    bool fail(long line, std::string reason);
    bool too_long(long line);
    bool read_fen(std::string_view text, long line, Snapshot& out);
    bool read_text(std::string_view header, long line, Snapshot& out);
    bool read_occupancy(std::string_view text, long line, Snapshot& out);
    bool read_time(std::string_view& text, long line, double& time);
    bool read_annotations(std::string_view words, long line, Snapshot& out);

    LineEnds lines_;
    std::istream in_;
    PositionTextReader reader_;
    bool flip_;
    bool placement_only_ = false;
    bool annotations_ = false;
    bool turned_round_ = false;
    bool first_ = true;
    std::string flipped_;
    PositionText text_;
    std::string line_;
    SnapshotError error_;
};

}  // namespace mh
