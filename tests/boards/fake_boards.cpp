/*
 * Turns positions into the bytes of each board family's messages. Cells are the common form:
 * cells_of and feed_cells put the squares in the board's own order, turned or not, so the message
 * builders need no notion of orientation. board_bytes picks a builder by Fake, taking a null
 * `before` for a first board and the previous cells after that. power_up gives the starting Modes;
 * answer replies with the same builders and changes those Modes in place. Nothing is kept between
 * calls, so the caller holds both the cells and the Modes.
 */
#include "fake_boards.h"

#include <algorithm>

#include "chesslink.h"
#include "chessnut.h"
#include "dgt.h"
#include "fen.h"

namespace mh::fake {

namespace {

std::string dgt_message(unsigned id, std::string_view data) {
    // The length counts the three header bytes as well as the data, and goes out as two groups of
    // seven bits, high group first. A dump of 64 cells is 67 bytes long, sent as 0 and 67; a
    // length of 130 would be sent as 1 and 2.
    const std::size_t length = data.size() + 3;
    std::string out{static_cast<char>(id), static_cast<char>(length >> 7 & 0x7F),
                    static_cast<char>(length & 0x7F)};
    out += data;
    return out;
}

std::string dgt_dump(const Cells& cells) {
    std::string data;
    for (const std::uint8_t content : cells) data += static_cast<char>(dgt_code(content));
    return dgt_message(0x86, data);
}

std::string chesslink_status(const Cells& cells) {
    std::string text = "s";
    for (const std::uint8_t content : cells)
        text += content == EMPTY ? '.'
                                 : piece_letter(code_piece(content), code_colour(content) == WHITE
                                                                         ? LetterCase::Upper
                                                                         : LetterCase::Lower);
    return chesslink_message(text);
}

// A tag per kind of piece: five numbers, fewer than three of them zero.
std::string certabo_frame(const Cells& cells) {
    std::string text = ":";
    for (const std::uint8_t content : cells) {
        if (content == EMPTY) {
            text += "0 0 0 0 0 ";
            continue;
        }
        // The first and fourth numbers come from the content code, so two pieces of one kind and
        // colour share a tag and different kinds never do. Code 3 gives "4 7 64 3 1". Every cell
        // adds five numbers, 320 in a frame.
        text += std::to_string(content + 1) + " 7 64 " + std::to_string(content) + " 1 ";
    }
    text += "\r\n";
    return text;
}

std::string sentio_frame(const Cells& cells) {
    std::string text = ":";
    for (int row = 0; row < 8; ++row) {
        int bits = 0;
        // The first cell of a row is the highest bit, so a full row reads 255 and a piece on its
        // first cell alone reads 128. The starting position gives 255 255 0 0 0 0 255 255.
        for (int file = 0; file < 8; ++file)
            if (cells[static_cast<std::size_t>(row * 8 + file)] != EMPTY) bits |= 0x80 >> file;
        text += std::to_string(bits) + ' ';
    }
    text += "\r\n";
    return text;
}

std::string squareoff_occupancy(const Cells& cells) {
    std::string text = "30#";
    // This order differs from that of Cells: file by file, each from rank 1 up. The first digit is
    // cell 56 (a1) and the eighth is cell 0 (a8), so the starting position is 11000011 eight times
    // over.
    for (int file = 0; file < 8; ++file)
        for (int rank = 0; rank < 8; ++rank)
            text += cells[static_cast<std::size_t>((7 - rank) * 8 + file)] != EMPTY ? '1' : '0';
    return text + "*";
}

// A ChessLink board's scan at its power-up settings: 24.4 a second.
constexpr double kChessLinkScan = 0.041;

std::string cell_name(std::size_t cell) {
    // Cell 0 is a8, cell 12 is e7 and cell 63 is h1. The name follows the board's numbering, so on
    // a turned board it is not the square of the game.
    return {static_cast<char>('a' + cell % 8), static_cast<char>('8' - cell / 8)};
}

}  // namespace

BoardKind family(Fake fake) {
    switch (fake) {
        case Fake::Dgt: return BoardKind::Dgt;
        case Fake::ChessLink: return BoardKind::ChessLink;
        case Fake::Certabo:
        case Fake::Sentio: return BoardKind::Certabo;
        case Fake::Chessnut: return BoardKind::Chessnut;
        case Fake::SquareOff: return BoardKind::SquareOff;
    }
    return BoardKind::Dgt;
}

std::string_view fake_name(Fake fake) {
    // Sentio is named here because its family is Certabo, whose name it would otherwise share.
    return fake == Fake::Sentio ? "sentio" : board_kind_name(family(fake));
}

Cells cells_of(const Position& pos, bool turned) {
    Cells cells{};
    for (int cell = 0; cell < 64; ++cell)
        cells[static_cast<std::size_t>(cell)] = pos.board[cell_of_board(cell, turned)];
    return cells;
}

std::vector<Cells> feed_cells(std::string_view lines, bool turned) {
    std::vector<Cells> feed;
    while (!lines.empty()) {
        // A last line without a newline ends at the end of the text; the min below then keeps
        // remove_prefix from going past it.
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        if (line.empty() || line[0] == '#') continue;
        const std::optional<Position> pos = placement_from_fen_line(line.substr(0, line.find(' ')));
        // A line whose placement does not parse is dropped, so the feed can be shorter than the
        // number of lines.
        if (pos) feed.push_back(cells_of(*pos, turned));
    }
    return feed;
}

std::string board_bytes(Fake fake, const Cells* before, const Cells& now) {
    switch (fake) {
        case Fake::Dgt: {
            if (!before) return dgt_dump(now);
            // Squares emptied first, then the ones filled, as hands do.
            std::string out;
            // For e2-e4 cell 52 is sent empty, then cell 36 with the pawn. In a capture the target
            // changes from one piece to another, so it is sent once, in the second pass, and never
            // as empty. Equal boards give no bytes.
            for (const bool filled : {false, true})
                for (std::size_t cell = 0; cell < 64; ++cell)
                    if ((*before)[cell] != now[cell] && (now[cell] != EMPTY) == filled)
                        out +=
                            dgt_message(0x8E, std::string{static_cast<char>(cell),
                                                          static_cast<char>(dgt_code(now[cell]))});
            return out;
        }
        case Fake::ChessLink: return chesslink_status(now);
        case Fake::Certabo: {
            // A stream of frames: a board stands for a few.
            const std::string frame = certabo_frame(now);
            return before ? frame + frame : frame + frame + frame;
        }
        case Fake::Sentio: return sentio_frame(now);
        case Fake::Chessnut: return chessnut_frame(now);
        case Fake::SquareOff: {
            if (!before) return squareoff_occupancy(now);
            std::string out;
            // Only occupancy counts here: e2-e4 gives "0#e2u*0#e4d*", but a capture gives just the
            // lift of the capturing piece, since its target is occupied before and after.
            for (const bool set_down : {false, true})
                for (std::size_t cell = 0; cell < 64; ++cell) {
                    const bool was = (*before)[cell] != EMPTY;
                    const bool is = now[cell] != EMPTY;
                    if (was != is && is == set_down)
                        out += "0#" + cell_name(cell) + (set_down ? "d*" : "u*");
                }
            return out;
        }
    }
    return {};
}

Modes power_up(Fake fake) {
    switch (fake) {
        case Fake::Dgt:
        case Fake::Chessnut: return {};
        case Fake::ChessLink: return {true, kChessLinkScan, false};
        case Fake::Certabo:
        case Fake::Sentio: return {true, 0.1, false};
        case Fake::SquareOff: return {true, 0, false};
    }
    return {};
}

std::string answer(Fake fake, std::string_view request, const Cells& now, Modes* modes) {
    Modes ignored;
    // Without `modes` the settings go to a local that is dropped, so the branches below can set
    // them without a test for null.
    Modes& set = modes ? *modes : ignored;
    std::string out;
    switch (fake) {
        case Fake::Dgt:
            // Each byte is a command of its own, so replies come in the order asked and the last
            // mode command wins.
            for (const char byte : request) {
                if (byte == DgtReader::kSendBoard) out += dgt_dump(now);
                if (byte == DgtReader::kVersion) out += dgt_message(0x93, std::string{0x03, 0x0A});
                if (byte == DgtReader::kSerialNumber) out += dgt_message(0x91, "01234");
                // Idle; field updates with the clock (every second, or as it
                // changes); field updates alone.
                if (byte == DgtReader::kReset) set = {false, 0, false};
                if (byte == 0x43 || byte == DgtReader::kUpdateNice) set = {true, 0, true};
                if (byte == 0x44) set = {true, 0, false};
            }
            break;
        case Fake::ChessLink: {
            // Commands are letters with their check: answer the ones known.
            for (std::size_t at = 0; at < request.size(); ++at) {
                // The top bit is masked off before comparing, so a letter matches with or without
                // it.
                const char letter = static_cast<char>(request[at] & 0x7F);
                if (letter == 'V') out += chesslink_message("v0103");
                if (letter == 'S') out += chesslink_status(now);
                // A write is seven bytes: W, two digits of register, two of value and two of
                // check. A request cut short gets no reply and changes no mode.
                if (letter == 'W' && at + 6 < request.size()) {
                    std::string text = "w";
                    for (std::size_t i = 1; i <= 4; ++i)
                        text += static_cast<char>(request[at + i] & 0x7F);
                    out += chesslink_message(text);
                    // Register 2, the reports: every scan, off, at intervals,
                    // on a change (at once or after stable scans).
                    if (text.substr(1, 2) == "02") {
                        // The last digit of the value decides, by its low three bits: "w0201"
                        // turns the reports off, "w0203" leaves reports on changes only.
                        const int mode = (text[4] - '0') & 0x07;
                        set = mode == 0   ? Modes{true, kChessLinkScan, false}
                              : mode == 1 ? Modes{false, 0, false}
                              : mode == 2 ? Modes{true, 0.1, false}
                                          : Modes{true, 0, false};
                    }
                }
            }
            break;
        }
        case Fake::Certabo:
        case Fake::Sentio: break;
        case Fake::Chessnut:
            // Built from a list of bytes because the command ends in a zero, at which a plain
            // literal would stop.
            if (request.find(std::string{0x21, 0x01, 0x00}) != std::string_view::npos) {
                out += std::string{0x23, 0x01, 0x00};
                set = {true, 0.2, false};  // real-time mode: a frame every 200 ms
            }
            break;
        case Fake::SquareOff:
            for (std::size_t at = request.find("30#R*"); at != std::string_view::npos;
                 at = request.find("30#R*", at + 1))
                out += squareoff_occupancy(now);
            break;
    }
    return out;
}

std::string dgt_clock(int left, int right, bool running, bool left_runs) {
    // Each decimal digit takes four bits: 59 becomes 0x59. In side, 3725 seconds become 1, 0x02,
    // 0x05, the hours staying a plain number.
    auto bcd = [](int value) { return static_cast<char>(value / 10 << 4 | value % 10); };
    auto side = [&](int seconds) {
        return std::string{static_cast<char>(seconds / 3600), bcd(seconds / 60 % 60),
                           bcd(seconds % 60)};
    };
    const char status = static_cast<char>((running ? 0x01 : 0) | (left_runs ? 0 : 0x02));
    // The right side's time goes first, the reverse of the parameters. The second status bit is
    // set when the right side's clock is the one that runs.
    return dgt_message(0x8D, side(right) + side(left) + status);
}

}  // namespace mh::fake
