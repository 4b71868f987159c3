/*
 * Turns positions into lines of text, collected in one string and sent to standard output in large
 * pieces. A position comes in through report or write, takes its time in front when times are on,
 * and is then laid out as occupancy digits, a position text, or a FEN that may be cut to its
 * placement. Flipping turns the board half round in each layout. The last piece stays in the
 * buffer until flush is called.
 */
#include "feed_writer.h"

#include <algorithm>
#include <iostream>

#include "fen.h"

namespace mh::feeds {

void append_time(std::string& out, std::int64_t ms) {
    out += '@';
    out += std::to_string(ms / 1000);
    out += '.';
    // Three digits with leading zeros: 12005 ms gives "@12.005 ".
    const auto fraction = static_cast<int>(ms % 1000);
    out += static_cast<char>('0' + fraction / 100);
    out += static_cast<char>('0' + fraction / 10 % 10);
    out += static_cast<char>('0' + fraction % 10);
    out += ' ';
}

void Writer::write(const Position& pos, std::string_view caption, std::int64_t ms) {
    if (times_) append_time(out_, ms);
    if (form_ == Form::Occupancy) {
        for (int row = 0; row < 8; ++row) {
            if (row > 0) out_ += '/';
            for (int file = 0; file < 8; ++file) {
                const Square sq = make_square(flip_ ? 7 - file : file, flip_ ? row : 7 - row);
                out_ += pos.board[sq] == EMPTY ? '0' : '1';
            }
        }
        out_ += '\n';
    } else if (form_ == Form::Text) {
        text_.side_word = pos.side == WHITE ? "WHITE" : "BLACK";
        for (int row = 0; row < 8; ++row)
            for (int file = 0; file < 8; ++file)
                text_.cells[static_cast<std::size_t>(row * 8 + file)] =
                    tag_to_letter(pos.board[make_square(file, 7 - row)]);
        if (flip_) std::reverse(text_.cells.begin(), text_.cells.end());
        append_position_text(out_, caption, text_);
    } else {
        std::string fen = fen_text(pos);
        const std::size_t placement_end = fen.find(' ');
        if (form_ == Form::Placement) fen.resize(placement_end);
        // Reversing the characters turns the board, as a piece or a run of empty squares (1 to 8)
        // is one character; the fields after the placement stay as they are.
        if (flip_) std::reverse(fen.begin(), fen.begin() + static_cast<long>(placement_end));
        out_ += fen;
        out_ += '\n';
    }
    if (out_.size() > (1 << 16)) flush();
}

void Writer::write_line(std::string_view line, std::int64_t ms) {
    if (times_) append_time(out_, ms);
    out_ += line;
    out_ += '\n';
    if (out_.size() > (1 << 16)) flush();
}

void Writer::flush() {
    std::cout.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
}

}  // namespace mh::feeds
