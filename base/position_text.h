// Scanner of the position text: a header line whose text after its last ">"
// names the side to move, then 64 cells. Both the State builder and the rules
// position are fed from what it scans; it keeps line numbers for messages.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <string_view>

namespace mh {

// Outcome of reading one position.
enum class ReadStatus {
    Ok,          // a position was read
    NoPosition,  // the input ended before any header line
    Incomplete,  // a header line, then fewer than 64 cells
    ReadError,   // the input could not be read (a directory, a device error)
};

// One position as written: nothing is interpreted yet.
struct PositionText {
    std::string side_word;  // after the header's last ">", line terminator removed
    long header_line = 0;   // 1-based line number of the header
    // The cells in reading order: a8..h8, then a7..h7, ..., a1..h1. Each is a
    // letter or "-" (a letter that names no piece stands for an empty square);
    // a "." in the text is read as "-".
    std::array<char, 64> cells{};
    // The first line, if any, on which a ">" was met among the cells: the
    // board probably ran into the next header (0: none).
    long header_among_cells_line = 0;
    long last_line = 0;  // line number of the 64th cell (or where the input ended)
};

// Reads position texts one after another from a stream, counting lines.
class PositionTextReader {
public:
    explicit PositionTextReader(std::istream& in);

    // Skips lines without ">", takes the next line holding one as the header,
    // then scans 64 cells. The stream is left just after the 64th cell. A
    // UTF-8 byte order mark at the very start of the input is skipped. A read
    // error sets the stream's badbit and gives ReadError; no exception escapes.
    ReadStatus read(PositionText& out);
    // The same, with a header line already taken from the stream by the
    // caller (without its newline; it holds a ">").
    ReadStatus read_after_header(std::string_view header, PositionText& out);
    // Reads the rest of the current line (without its terminator); false at
    // end of input or on a read error (badbit set). Lets a caller look at
    // lines between positions.
    bool read_line(std::string& line);

    // Lines started so far: the number of the line being read.
    [[nodiscard]] long line_number() const { return line_; }

private:
    ReadStatus scan(PositionText& out);
    void skip_byte_order_mark();

    std::istream& in_;
    long line_ = 1;
    bool at_start_ = true;  // nothing read yet: a byte order mark may come
};

// Appends a position text the reader takes back: the header "CAPTION >SIDE"
// (no caption: ">SIDE"), side_word being the side, then the cells eight to a
// line. Cells in reading order give the board from White's side; reversed,
// from Black's.
void append_position_text(std::string& out, std::string_view caption, const PositionText& text);

// A word read from the input (a side word, say) as an error message shows it:
// in double quotes, blanks kept, a tab as \t and other control bytes as \xNN,
// cut short after 40 bytes, with the whole length then given.
[[nodiscard]] std::string quoted_for_message(std::string_view word);

}  // namespace mh
