/*
 * Turns raw text input into Snapshot values, one board a call. Bytes pass through LineEnds, which
 * settles line ends and enforces the line limit, and then through an istream laid over it; next()
 * takes a line from there, skips blank and comment lines, strips a leading time and hands the rest
 * to the parser for its form. The parsers share the flip state: the first board may switch it on,
 * and it then holds for the rest of the input. An error stays in error_ and stops further reading
 * until pass_over_error() clears it.
 */
#include "snapshot.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "fen.h"

namespace mh {

namespace {

// The result is a view into the argument, so it lives no longer than that text. Text of blanks
// alone gives an empty view, which is how callers recognise a blank line.
std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// Takes a placement as read; one the rules cannot play from (no king, say)
// can still be compared, and says why.
void set_placement(Snapshot& out, const Position& pos) {
    // Only the fields that follow from the placement are written here. The line, form, side_given,
    // time, unseen and readings keep what a reused snapshot held, so they have to be set
    // elsewhere.
    out.pos = pos;
    out.problem = position_problem(pos);
    out.playable = out.problem.empty();
    out.occupied = pos.occupied();
    out.occupancy_only = false;
}

// A decimal number of the form 12, 12.5 or .5 (no sign, no exponent),
// read the same whatever the locale.
bool decimal_of(std::string_view text, double& value) {
    // For "12.5" whole grows 1, 12, then the point makes unit 0.1 and fraction 0.5. A very long
    // number can overflow to infinity, which the callers' upper limits reject.
    double whole = 0;
    double fraction = 0;
    double unit = 1;
    bool digits = false;
    bool point = false;
    for (const char ch : text) {
        if (ch == '.' && !point) {
            point = true;
        } else if (ch >= '0' && ch <= '9') {
            digits = true;
            if (point) {
                unit /= 10;
                fraction += (ch - '0') * unit;
            } else {
                whole = whole * 10 + (ch - '0');
            }
        } else {
            // A second point ends up here too, since the first test lets only one through.
            return false;
        }
    }
    value = whole + fraction;
    // Empty text and a lone "." have no digit and are refused. "12." passes.
    return digits;
}

// Whether a line holds only the cells of an occupancy board.
bool looks_like_occupancy(std::string_view text) {
    return text.find_first_not_of("01/") == std::string_view::npos;
}

// The initial position as a board written from Black's side reads it: each
// square on the one opposite (with file-major numbering, 63 - sq).
const Position& initial_turned_round() {
    // Built once, on first use. Callers compare only its bb, since nothing but pieces is put on
    // the empty position. White's king on e1 is square 32 and lands on 31, d8, so the top rank
    // reads RNBKQBNR.
    static const Position turned = [] {
        const Position initial = initial_position();
        Position pos = empty_position();
        for (Square sq = 0; sq < 64; ++sq)
            if (initial.board[sq] != EMPTY)
                put_piece(pos, code_colour(initial.board[sq]), code_piece(initial.board[sq]),
                          63 - sq);
        return pos;
    }();
    return turned;
}

}  // namespace

LineEnds::LineEnds(std::streambuf* source, std::size_t line_max)
    : source_(source), line_max_(line_max) {}

// What has arrived, into the buffer: at least one byte (waiting for it),
// then what the source holds without waiting. 0 at the end of the source.
std::size_t LineEnds::fill() {
    std::size_t size = 0;
    // The mark is looked for once, before anything else is read. Each byte is peeked at before it
    // is taken, so the first byte that does not match stays in the source.
    if (at_start_) {
        at_start_ = false;
        // A partial mark is kept as text.
        constexpr unsigned char kMark[] = {0xef, 0xbb, 0xbf};
        std::size_t matched = 0;
        while (matched < 3 && source_->sgetc() == kMark[matched]) {
            source_->sbumpc();
            ++matched;
        }
        // The matched bytes are already off the source, so an incomplete mark has to be put into
        // the buffer or it would be lost.
        if (matched < 3)
            for (std::size_t i = 0; i < matched; ++i) buffer_[size++] = static_cast<char>(kMark[i]);
    }
    if (size == 0) {
        // This is the one read that may wait, and it is skipped when bytes of a partial mark are
        // already at hand.
        const int_type ch = source_->sbumpc();
        if (traits_type::eq_int_type(ch, traits_type::eof())) return 0;
        buffer_[size++] = traits_type::to_char_type(ch);
    }
    // The count can be zero or negative, and then the bytes so far are handed on. Asking sgetn for
    // no more than this count keeps a live feed from waiting for a full buffer.
    const std::streamsize ready = source_->in_avail();
    if (ready > 0) {
        const auto room = static_cast<std::streamsize>(buffer_.size() - size);
        size +=
            static_cast<std::size_t>(source_->sgetn(buffer_.data() + size, std::min(ready, room)));
    }
    return size;
}

// Whether bytes without a CR keep every line within the limit; if so the
// length of the line left open is updated. Lines wholly inside are shorter
// than the buffer, which is not longer than the limit.
bool LineEnds::fits(const char* begin, const char* end) {
    const auto size = static_cast<std::size_t>(end - begin);
    const void* first = std::memchr(begin, '\n', size);
    if (first == nullptr) {
        // line_length_ is left alone on failure, because the byte by byte pass then counts the
        // same bytes again from the old value.
        if (line_length_ + size > line_max_) return false;
        line_length_ += size;
        return true;
    }
    // The first LF closes the line left open by earlier buffers, so their length counts towards
    // it.
    if (line_length_ + static_cast<std::size_t>(static_cast<const char*>(first) - begin) >
        line_max_)
        return false;
    const char* last = end;
    while (last[-1] != '\n') --last;
    // Only what follows the last LF is still open: 0 when the buffer ends in one.
    line_length_ = static_cast<std::size_t>(end - last);
    return true;
}

LineEnds::int_type LineEnds::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (long_found_ || source_ == nullptr) {
        // The limit is reported only now, when the bytes before the excess have been consumed, so
        // complete lines ahead of the long one are still read.
        reached_ = long_found_;
        return traits_type::eof();
    }
    for (;;) {
        const std::size_t size = fill();
        if (size == 0) return traits_type::eof();
        char* begin = buffer_.data();
        char* const end = begin + size;
        if (after_cr_) {
            after_cr_ = false;
            // The CR was the last byte of the previous buffer and has already been handed on as an
            // LF. Without this a CRLF split between two buffers would count as two line ends.
            if (*begin == '\n') ++begin;  // the LF of a CRLF
        }
        // The buffer held only that LF. An empty get area would look like the end of the input, so
        // more is fetched.
        if (begin == end) continue;
        // Most input has no CR: handed on as it is.
        if (size <= line_max_ &&
            std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)) == nullptr &&
            fits(begin, end)) {
            setg(begin, begin, end);
            return traits_type::to_int_type(*gptr());
        }
        // Else byte by byte, in place.
        char* kept = begin;
        // Each byte read writes at most one, so kept never passes at and the buffer can be
        // rewritten in place.
        for (const char* at = begin; at < end; ++at) {
            char ch = *at;
            if (after_cr_) {
                after_cr_ = false;
                if (ch == '\n') continue;
            }
            if (ch == '\r') {
                after_cr_ = true;
                // The LF goes out at once instead of after a look at the next byte, which might
                // not have arrived yet. "a\r\nb" becomes "a\nb", and two CRs in a row give two
                // line ends.
                ch = '\n';
            }
            if (ch == '\n') {
                line_length_ = 0;
            } else if (++line_length_ > line_max_) {
                // A line of exactly line_max_ bytes passes; the next byte trips this. The flag is
                // never cleared, so the input cannot be continued afterwards.
                long_found_ = true;  // the rest is not read
                break;
            }
            *kept++ = ch;
        }
        // Bytes kept before an overlong point are delivered first, and the next call then reports
        // the limit.
        if (kept != begin) {
            setg(begin, begin, kept);
            return traits_type::to_int_type(*gptr());
        }
        if (long_found_) {
            reached_ = true;
            return traits_type::eof();
        }
    }
}

SnapshotReader::SnapshotReader(std::istream& in, bool flip)
    : SnapshotReader(in, ReaderOptions{.flip = flip}) {}

// The bytes are taken straight from the stream's buffer, which must outlive the reader, and the
// state flags of `in` are not updated. in_ and reader_ build on the member before them, so their
// declaration order matters.
SnapshotReader::SnapshotReader(std::istream& in, ReaderOptions options)
    : lines_(in.rdbuf(), SNAPSHOT_LINE_MAX),
      in_(&lines_),
      reader_(in_),
      flip_(options.flip),
      placement_only_(options.placement_only),
      annotations_(options.annotations) {}

void SnapshotReader::resume() {
    // Clearing the end-of-input state is enough, as LineEnds asks its source again once its own
    // bytes are used up. An error is not lifted here.
    if (!failed()) in_.clear();
}

bool SnapshotReader::pass_over_error() {
    if (!failed()) return true;
    if (lines_.too_long() || in_.bad()) return false;
    error_ = {};
    in_.clear();
    return true;
}

// Returns false so that callers can report and leave in one statement. The reason must not be
// empty, since failed() tests just that.
bool SnapshotReader::fail(long line, std::string reason) {
    error_.line = line;
    error_.reason = std::move(reason);
    error_.unknown_form = false;
    return false;
}

bool SnapshotReader::too_long(long line) {
    return fail(line, "longer than " + std::to_string(SNAPSHOT_LINE_MAX >> 20) +
                          " MiB, the most a line may hold");
}

// On false, `out` may be partly overwritten and should not be used.
bool SnapshotReader::next(Snapshot& out) {
    if (failed()) return false;
    for (;;) {
        // Taken before the read, this is the number of the line about to be read.
        const long number = reader_.line_number();
        const bool got = reader_.read_line(line_);
        // Tested before `got`, because the start of an overlong line can arrive as if it were a
        // whole line.
        if (lines_.too_long()) return too_long(number);
        if (!got) {
            if (in_.bad()) return fail(0, "read error");
            return false;
        }
        std::string_view text = trimmed(line_);
        if (text.empty() || text.front() == '#') continue;
        double time = -1;
        const bool has_time = text.front() == '@';
        if (has_time && !read_time(text, number, time)) return false;
        bool read = false;
        // The order of the tests matters: an occupancy line with slashes would also pass the
        // search for "/" below. Text is never empty here, which this test would accept.
        if (looks_like_occupancy(text)) {
            read = read_occupancy(text, number, out);
        } else if (text.find('/') != std::string_view::npos && looks_like_fen(text)) {
            // A FEN has slashes; most lines that are not one have none.
            read = read_fen(text, number, out);
        } else if (text.find('>') != std::string_view::npos) {
            read = read_text(has_time ? text : std::string_view(line_), number, out);
        } else {
            fail(number, "not a FEN, a position header (a line with \">\") or a comment");
            // Set after fail(), which resets the flag.
            error_.unknown_form = true;
            return false;
        }
        // Written last because an occupancy line replaces the whole snapshot. An untimed line
        // writes -1, so a reused snapshot does not keep an older time.
        if (read) out.time = time;
        return read;
    }
}

// "@SECONDS " before an observation: when it was seen. Takes it off the text.
bool SnapshotReader::read_time(std::string_view& text, long line, double& time) {
    // For "@12.5 8/8/..." the number is "12.5" and the text left starts at the placement. "@ 12.5"
    // fails, since the number is then empty.
    std::size_t end = 1;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string_view number = text.substr(1, end - 1);
    double seconds = -1;
    if (!decimal_of(number, seconds) || seconds > 1e12)
        return fail(line, "time \"@" + std::string(number) +
                              "\": needs a number of seconds, like @12.5, then a blank");
    time = seconds;
    text = trimmed(text.substr(end));
    if (text.empty()) return fail(line, "a time and no board after it");
    return true;
}

// Words "SQ=ALTS" among the words after a placement; the others are padding.
bool SnapshotReader::read_annotations(std::string_view words, long line, Snapshot& out) {
    // Cleared first, so nothing from an earlier frame stays in a reused snapshot.
    out.unseen = 0;
    out.readings.clear();
    while (!words.empty()) {
        const std::size_t start = words.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        std::size_t end = words.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = words.size();
        const std::string_view word = words.substr(start, end - start);
        words = words.substr(end);
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) continue;
        std::string bad = "annotation \"";
        bad += word;
        bad += "\": ";
        Square sq = square_from_text(word.substr(0, equals));
        if (sq == NO_SQUARE) return fail(line, bad + "not a square before the \"=\"");
        // The words name squares as the input's board shows them, so they are turned like the
        // placement. The flip must therefore be settled before this is called.
        if (flip_) sq = 63 - sq;
        const std::string_view alternatives = word.substr(equals + 1);
        if (alternatives == "?") {
            out.unseen |= square_bb(sq);
            continue;
        }
        SquareReading reading;
        reading.square = sq;
        // "f3=N.80,B.15,-.05" gives three contents: a knight at 0.8, a bishop at 0.15 and empty at
        // 0.05. The chances need not add up to 1. A trailing comma leaves an empty last item,
        // which is refused.
        for (std::size_t at = 0;;) {
            const std::size_t comma = alternatives.find(',', at);
            const std::string_view item = alternatives.substr(
                at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
            const std::uint8_t content =
                item.empty() || item[0] == '-' ? EMPTY : letter_to_code(item[0]);
            // EMPTY also stands for a letter that is no piece, so only a "-" makes it a real
            // content.
            if (item.empty() || (content == EMPTY && item[0] != '-'))
                return fail(line,
                            bad + "each content is one of PNBRQK pnbrqk or -, then its chance");
            double chance = -1;
            if (!decimal_of(item.substr(1), chance) || chance > 1)
                return fail(line, bad + "a chance is a number from 0 to 1, like .80");
            // The arrays have 13 places, for twelve pieces and the empty square; this check keeps
            // the index below inside them.
            if (reading.count == static_cast<int>(reading.content.size()))
                return fail(line, bad + "more contents than a square can hold");
            const auto index = static_cast<std::size_t>(reading.count++);
            reading.content[index] = content;
            reading.chance[index] = static_cast<float>(chance);
            if (comma == std::string_view::npos) break;
            at = comma + 1;
        }
        out.readings.push_back(reading);
    }
    return true;
}

bool SnapshotReader::read_fen(std::string_view text, long line, Snapshot& out) {
    std::size_t placement_end = 0;
    if (first_ || flip_ || placement_only_)
        while (placement_end < text.size() && text[placement_end] != ' ' &&
               text[placement_end] != '\t')
            ++placement_end;
    // A first placement of RNBKQBNR/PPPPPPPP/8/8/8/8/pppppppp/rnbkqbnr turns the input round. With
    // flip already asked for there is nothing to detect.
    if (first_ && !flip_) {
        const std::optional<Position> board =
            placement_from_fen_line(text.substr(0, placement_end));
        if (board && board->bb == initial_turned_round().bb) flip_ = turned_round_ = true;
    }
    // Cleared before the line is checked, so even a malformed first FEN ends the detection.
    first_ = false;
    if (flip_) {
        // Turned round, the placement reads backwards.
        flipped_.assign(text);
        // Reversing the characters turns the board by half a circle: 8/8/8/8/4P3/8/8/8 becomes
        // 8/8/8/3P4/8/8/8/8, e4 going to d5. The fields after the placement stay as they are.
        std::reverse(flipped_.begin(), flipped_.begin() + static_cast<long>(placement_end));
        text = flipped_;
    }
    // placement_end may still be 0 here, and then the placement is passed along as well. It has no
    // "=", so it is skipped as padding.
    if (annotations_ && !read_annotations(text.substr(placement_end), line, out)) return false;
    if (placement_only_) text = text.substr(0, placement_end);
    std::string why;
    const std::optional<Position> pos = placement_from_fen_line(text, &out.side_given, &why);
    if (!pos) return fail(line, "malformed FEN: " + why);
    out.line = line;
    out.from_fen = true;
    if (!annotations_) {
        out.unseen = 0;
        out.readings.clear();
    }
    set_placement(out, *pos);
    return true;
}

bool SnapshotReader::read_text(std::string_view header, long line, Snapshot& out) {
    const ReadStatus status = reader_.read_after_header(header, text_);
    if (lines_.too_long()) return too_long(reader_.line_number());
    // Checked before the status because it names the line where the board broke off, which says
    // more than a count of cells.
    if (text_.header_among_cells_line != 0)
        return fail(line, "the board ran into the header on line " +
                              std::to_string(text_.header_among_cells_line) +
                              " (is a rank missing?)");
    if (status != ReadStatus::Ok) return fail(line, "position cut short (fewer than 64 cells)");
    const long last_line = reader_.line_number();
    // The header may be a view into line_, which this read overwrites, so it is not used from here
    // on. The position must be followed by a blank line or the end of the input; even a comment
    // line is refused.
    const bool more = reader_.read_line(line_);
    if (lines_.too_long()) return too_long(last_line);
    if (more && !trimmed(line_).empty())
        return fail(last_line,
                    "text after the 64th cell of the position on line " + std::to_string(line));

    out.line = line;
    out.from_fen = false;
    out.side_given = false;
    out.unseen = 0;
    out.readings.clear();
    // Read from Black's side, the cells come in the opposite order.
    if (flip_) std::reverse(text_.cells.begin(), text_.cells.end());
    std::optional<Position> pos = placement_from_text(text_, &out.problem);
    if (!pos) return fail(line, out.problem);  // the side word, quoted
    if (first_ && !flip_ && pos->bb == initial_turned_round().bb) {
        flip_ = turned_round_ = true;
        // The cells are parsed again instead of moving the pieces, so that everything derived from
        // their squares, such as castling rights, fits the turned board.
        std::reverse(text_.cells.begin(), text_.cells.end());
        pos = placement_from_text(text_, &out.problem);
    }
    first_ = false;
    set_placement(out, *pos);
    return true;
}

// 64 cells, a8 to h1 rank by rank, a "/" allowed only between two ranks.
bool SnapshotReader::read_occupancy(std::string_view text, long line, Snapshot& out) {
    BMAP occupied = 0;
    int cells = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/') {
            // No slash may come first, inside a rank, after the last rank or next to another. At
            // the start of the text cells is 0, so text[i - 1] is not reached.
            if (cells == 0 || cells % 8 != 0 || cells == 64 || text[i - 1] == '/')
                return fail(line, "occupancy line: a \"/\" only between two ranks of 8 cells");
            continue;
        }
        if (text[i] == '1' && cells < 64) {
            const int row = cells / 8;
            const int file = cells % 8;
            // Row 0 is the eighth rank: cell 12 is row 1, file 4, which is e7.
            occupied |= square_bb(make_square(file, 7 - row));
        }
        // Counting goes on past 64 so that a line that is too long fails below, while the test
        // above keeps extra cells off the board.
        ++cells;
    }
    if (cells != 64) return fail(line, "occupancy line: needs 64 cells of 0 or 1, 8 to a rank");
    // The occupied squares of the initial position look the same from both sides, so such a board
    // cannot reveal the side, and detection ends here.
    first_ = false;
    if (flip_) {
        // Read from Black's side, every square is the one opposite.
        BMAP turned = 0;
        for (BMAP left = occupied; left;) turned |= square_bb(63 - pop_lowest(left));
        occupied = turned;
    }
    out = snapshot_of_occupancy(occupied, line);
    return true;
}

Snapshot snapshot_of_board(const Position& pos, long line) {
    Snapshot snapshot;
    set_placement(snapshot, pos);
    snapshot.line = line;
    snapshot.from_fen = true;
    snapshot.side_given = true;
    return snapshot;
}

Snapshot snapshot_of_occupancy(BMAP occupied, long line) {
    Snapshot snapshot;
    // A placeholder without pieces: comparisons have to use `occupied`, as occupancy_only tells.
    snapshot.pos = empty_position();
    snapshot.line = line;
    snapshot.from_fen = false;
    snapshot.side_given = false;
    snapshot.playable = false;
    snapshot.problem = "only which squares are occupied is known";
    snapshot.occupied = occupied;
    snapshot.occupancy_only = true;
    return snapshot;
}

}  // namespace mh
