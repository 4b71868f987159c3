#include "position_text.h"

#include "pieces.h"

namespace mh {

namespace {

constexpr int kEof = std::char_traits<char>::eof();

// Drops the carriage return that a CRLF line terminator leaves.
void drop_carriage_return(std::string& text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
}

// Takes the 64 cells that follow a header, counting lines in `line`. Leaves
// the stream just after the 64th cell. A cell is one byte, so as many bytes
// as cells still wanted are read whatever they hold: they are taken in
// blocks, never past the 64th cell and never waiting for more input.
ReadStatus read_cells(std::istream& in, long& line, PositionText& out) {
    std::streambuf* buf = in.rdbuf();
    out.header_among_cells_line = 0;
    // Counted in locals: the cells are chars, and a store through a char may
    // change anything as far as the compiler knows.
    long at = line;
    long last_line = out.header_line;  // of the last character that is not a newline
    long header_among_cells = 0;
    std::size_t taken = 0;
    std::array<char, 64> block;
    ReadStatus status = ReadStatus::Ok;
    while (taken < out.cells.size()) {
        const auto wanted = static_cast<std::streamsize>(out.cells.size() - taken);
        const std::streamsize got = buf != nullptr ? buf->sgetn(block.data(), wanted) : 0;
        for (const char ch : std::string_view(block.data(), static_cast<std::size_t>(got))) {
            if (ok_letter(ch)) {
                out.cells[taken++] = ch;
                last_line = at;
            } else if (ch == '.') {
                // The empty square of many boards printed by programs.
                out.cells[taken++] = '-';
                last_line = at;
            } else if (ch == '\n') {
                ++at;
            } else {
                last_line = at;
                if (ch == '>' && header_among_cells == 0) header_among_cells = at;
            }
        }
        if (got < wanted) {
            in.setstate(std::ios::eofbit);
            status = ReadStatus::Incomplete;
            break;
        }
    }
    line = at;
    out.header_among_cells_line = header_among_cells;
    out.last_line = status == ReadStatus::Ok ? at : last_line;
    return status;
}

}  // namespace

PositionTextReader::PositionTextReader(std::istream& in) : in_(in) {}

// Editors on some systems start a UTF-8 file with EF BB BF. Only a whole mark
// is dropped; the bytes of a partial one are put back.
void PositionTextReader::skip_byte_order_mark() {
    at_start_ = false;
    std::streambuf* buf = in_.rdbuf();
    constexpr std::array<int, 3> kMark = {0xef, 0xbb, 0xbf};
    std::size_t taken = 0;
    while (taken < kMark.size() && buf->sgetc() == kMark[taken]) {
        buf->sbumpc();
        ++taken;
    }
    if (taken == kMark.size()) return;
    while (taken > 0) buf->sputbackc(static_cast<char>(kMark[--taken]));
}

ReadStatus PositionTextReader::read(PositionText& out) {
    if (!in_.good() || in_.rdbuf() == nullptr) {
        in_.setstate(std::ios::failbit);
        return ReadStatus::NoPosition;
    }
    // The stream buffer throws on a read error (EISDIR, say); the stream's
    // own operations would have caught it, so do the same.
    try {
        if (at_start_) skip_byte_order_mark();
        return scan(out);
    } catch (const std::ios_base::failure&) {
        in_.setstate(std::ios::badbit);
        return ReadStatus::ReadError;
    }
}

ReadStatus PositionTextReader::scan(PositionText& out) {
    std::streambuf* buf = in_.rdbuf();
    // Only the text after the latest ">" of the current line is kept.
    std::string& word = out.side_word;
    word.clear();
    bool marked = false;
    for (;;) {
        const int ch = buf->sbumpc();
        if (ch == kEof) {
            if (!marked) {
                in_.setstate(std::ios::eofbit | std::ios::failbit);
                return ReadStatus::NoPosition;
            }
            in_.setstate(std::ios::eofbit);
            break;
        }
        if (ch == '\n') {
            ++line_;
            if (marked) break;
            continue;
        }
        if (ch == '>') {
            marked = true;
            word.clear();
        } else if (marked) {
            word.push_back(static_cast<char>(ch));
        }
    }
    drop_carriage_return(word);
    // The header ended with a newline (already counted) or at end of input.
    out.header_line = in_.eof() ? line_ : line_ - 1;
    return read_cells(in_, line_, out);
}

ReadStatus PositionTextReader::read_after_header(std::string_view header, PositionText& out) {
    at_start_ = false;
    const std::size_t mark = header.rfind('>');
    out.side_word.assign(header.substr(mark == std::string_view::npos ? 0 : mark + 1));
    drop_carriage_return(out.side_word);
    // read_line counted the header's newline, unless the input ended on it.
    out.header_line = in_.eof() || line_ == 1 ? line_ : line_ - 1;
    try {
        return read_cells(in_, line_, out);
    } catch (const std::ios_base::failure&) {
        in_.setstate(std::ios::badbit);
        return ReadStatus::ReadError;
    }
}

bool PositionTextReader::read_line(std::string& line) {
    line.clear();
    if (!in_.good() || in_.rdbuf() == nullptr) {
        in_.setstate(std::ios::failbit);
        return false;
    }
    if (at_start_) {
        try {
            skip_byte_order_mark();
        } catch (const std::ios_base::failure&) {
            in_.setstate(std::ios::badbit);
            return false;
        }
    }
    // A last line without its newline still counts; an empty rest does not.
    // getline turns a read error into badbit itself.
    if (!std::getline(in_, line)) return false;
    if (!in_.eof()) ++line_;
    drop_carriage_return(line);
    return true;
}

void append_position_text(std::string& out, std::string_view caption, const PositionText& text) {
    if (!caption.empty()) {
        out += caption;
        out += ' ';
    }
    out += '>';
    out += text.side_word;
    out += '\n';
    for (std::size_t row = 0; row < 8; ++row) {
        out.append(text.cells.data() + row * 8, 8);
        out += '\n';
    }
}

std::string quoted_for_message(std::string_view word) {
    constexpr std::size_t kShown = 40;
    std::string text = "\"";
    for (const char ch : word.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            text += '\\';
            text += ch;
        } else if (ch == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte >= 0x7f) {
            constexpr char kHex[] = "0123456789abcdef";
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        } else {
            text += ch;
        }
    }
    text += '"';
    if (word.size() > kShown)
        text.insert(text.size() - 1, "...").append(" (" + std::to_string(word.size()) + " bytes)");
    return text;
}

}  // namespace mh
