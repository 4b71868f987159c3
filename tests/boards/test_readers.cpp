// Each reader against its fake board: a game's boards come back as sent,
// either way round; bad bytes are skipped and counted and the next message
// is read; the worked examples of each protocol read as described.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_reader.h"
#include "certabo.h"
#include "chesslink.h"
#include "chessnut.h"
#include "dgt.h"
#include "fake_boards.h"
#include "fen.h"
#include "notation.h"
#include "squareoff.h"

namespace mh {
namespace {

using fake::Cells;
using fake::Fake;

constexpr std::array kFakes{Fake::Dgt,    Fake::ChessLink, Fake::Certabo,
                            Fake::Sentio, Fake::Chessnut,  Fake::SquareOff};

// A short game with castling, captures and a queen exchange: the board
// after each lift and each set-down (a capture: the victim off first).
std::vector<Position> game_boards() {
    const std::vector<std::string> sans{"e4",   "e5",   "Nf3", "Nc6",  "Bb5", "a6",
                                        "Bxc6", "dxc6", "O-O", "f6",   "d4",  "exd4",
                                        "Nxd4", "c5",   "Nb3", "Qxd1", "Rxd1"};
    Position pos = initial_position();
    std::vector<Position> boards{pos};
    for (const std::string& san : sans) {
        const std::optional<ChessMove> move = move_from_san(pos, san);
        EXPECT_TRUE(move) << san;
        if (!move) break;
        const Position after = play(pos, *move);
        // Lift the mover (and a victim), then the board after the move.
        Position lifted = empty_position();
        for (Square sq = 0; sq < 64; ++sq) {
            const std::uint8_t code = pos.board[sq];
            if (code == EMPTY || sq == move->from() || after.board[sq] != code) continue;
            put_piece(lifted, code_colour(code), code_piece(code), sq);
        }
        boards.push_back(lifted);
        boards.push_back(after);
        pos = after;
    }
    return boards;
}

// The reader's observations so far, taken.
std::vector<Snapshot> taken(BoardReader& reader) {
    std::vector<Snapshot> seen = std::move(reader.observations());
    reader.observations().clear();
    return seen;
}

std::unique_ptr<BoardReader> reader_for(Fake fake, BoardOptions options = {}) {
    std::unique_ptr<BoardReader> reader = make_board_reader(fake::family(fake), options);
    reader->connect(0);
    reader->requests().clear();
    return reader;
}

TEST(BoardReaders, AGameComesBackAsSentEitherWayRound) {
    const std::vector<Position> boards = game_boards();
    for (const Fake fake : kFakes) {
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(std::string(fake::fake_name(fake)) + (turned ? ", turned round" : ""));
            std::unique_ptr<BoardReader> reader = reader_for(fake);
            const bool occupancy = fake == Fake::Sentio || fake == Fake::SquareOff;
            std::vector<Snapshot> seen;
            double time = 1;
            const Cells* before = nullptr;
            Cells last{};
            for (const Position& board : boards) {
                const Cells cells = fake::cells_of(board, turned);
                reader->take(fake::board_bytes(fake, before, cells), time);
                for (Snapshot& snapshot : taken(*reader)) seen.push_back(std::move(snapshot));
                last = cells;
                before = &last;
                time += 0.5;
            }
            EXPECT_EQ(reader->occupancy(), occupancy);
            EXPECT_EQ(reader->turned_round(), turned);
            EXPECT_EQ(reader->counts().skipped, 0);
            // Every board, the last of each (DGT's updates show each square).
            ASSERT_FALSE(seen.empty());
            std::size_t at = 0;
            for (const Position& board : boards) {
                while (at < seen.size() && (occupancy ? seen[at].occupied != board.occupied()
                                                      : seen[at].pos.board != board.board))
                    ++at;
                ASSERT_LT(at, seen.size()) << fen_text(board);
                EXPECT_EQ(seen[at].occupancy_only, occupancy);
                EXPECT_GE(seen[at].time, 1);
            }
            EXPECT_EQ(at + 1, seen.size());
        }
    }
}

// A board a reader could not tell (two white kings, 33 pieces) is passed on
// as seen, for the follower to judge: a board of occupancy with its 33
// squares, a Certabo board once it has learned its tags.
TEST(BoardReaders, ImpossibleBoardsPassedOnAsSeen) {
    Position odd = initial_position();
    put_piece(odd, WHITE, KING, make_square(0, 3));  // a second white king on a4
    put_piece(odd, BLACK, PAWN, make_square(7, 4));  // a 33rd piece on h5
    for (const Fake fake : kFakes) {
        SCOPED_TRACE(fake::fake_name(fake));
        std::unique_ptr<BoardReader> reader = reader_for(fake);
        const Cells start = fake::cells_of(initial_position());
        if (fake == Fake::Certabo) reader->take(fake::board_bytes(fake, nullptr, start), 1);
        const std::string bytes = fake::board_bytes(fake, nullptr, fake::cells_of(odd));
        reader->take(bytes + (fake == Fake::Certabo ? bytes : ""), 2);
        const std::vector<Snapshot> seen = taken(*reader);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(reader->counts().skipped, 0);
        if (fake == Fake::Sentio || fake == Fake::SquareOff) {
            EXPECT_EQ(seen.back().occupied, odd.occupied());
        } else {
            EXPECT_EQ(seen.back().pos.board, odd.board);
            EXPECT_FALSE(seen.back().playable);
        }
    }
}

struct BadBytes {
    const char* name;
    Fake fake;
    std::string bytes;  // before a good message of the start position
    long skipped;
};

std::string start_bytes(Fake fake) {
    return fake::board_bytes(fake, nullptr, fake::cells_of(initial_position()));
}

std::string with_byte(std::string text, std::size_t at, char byte) {
    text[at] = byte;
    return text;
}

// Bad bytes never make a board: a bad check, a message cut short, one of an
// unknown kind or noise between messages is skipped and counted, and the
// start position sent next is read.
TEST(BoardReaders, BadBytesAreSkippedAndCounted) {
    const std::string dgt = start_bytes(Fake::Dgt);
    const std::string link = start_bytes(Fake::ChessLink);
    const std::string nut = start_bytes(Fake::Chessnut);
    const std::vector<BadBytes> cases{
        {"dgt noise", Fake::Dgt, "\x01\x02\x03", 1},
        {"dgt cut short", Fake::Dgt, dgt.substr(0, 30), 1},
        {"dgt unknown id", Fake::Dgt, std::string("\xC4\x00\x04\x01", 4), 1},
        {"dgt length of a dump wrong", Fake::Dgt, std::string("\x86\x00\x05\x00\x00", 5), 1},
        {"dgt length byte with bit 7", Fake::Dgt, std::string("\x86\x80\x43", 3), 3},
        {"dgt piece code over 15", Fake::Dgt, with_byte(dgt, 20, 0x33), 1},
        {"dgt field over 63", Fake::Dgt, std::string("\x8E\x00\x05\x70\x01", 5), 1},
        {"chesslink bad check", Fake::ChessLink, with_byte(link, 66, static_cast<char>(0xB0)), 1},
        {"chesslink cut short", Fake::ChessLink, link.substr(0, 40), 1},
        {"chesslink flipped square", Fake::ChessLink, with_byte(link, 20, 'q'), 1},
        {"chesslink unknown letter", Fake::ChessLink, "zq!", 1},
        {"certabo cut short", Fake::Certabo, ":1 2 3 4 5 6 7", 1},
        {"certabo number over 255", Fake::Certabo, ":1 2 300 4\r\n", 1},
        {"certabo stray character", Fake::Certabo, ":1 2 x 4\r\n", 1},
        {"sentio cut short", Fake::Sentio, ":255 255 0", 1},
        {"chessnut unknown id", Fake::Chessnut, "\x77\x66", 1},
        {"chessnut piece nibble 13", Fake::Chessnut, with_byte(nut, 10, 0x0D), 1},
        {"squareoff unknown code", Fake::SquareOff, "99#x*", 1},
        {"squareoff short occupancy", Fake::SquareOff, "30#1100*", 1},
        {"squareoff bad square", Fake::SquareOff, "0#z9u*", 1},
    };
    for (const BadBytes& bad : cases) {
        SCOPED_TRACE(bad.name);
        std::unique_ptr<BoardReader> reader = reader_for(bad.fake);
        reader->take(bad.bytes, 1);
        EXPECT_TRUE(taken(*reader).empty());
        reader->take(start_bytes(bad.fake), 2);
        const std::vector<Snapshot> seen = taken(*reader);
        EXPECT_EQ(reader->counts().skipped, bad.skipped);
        ASSERT_FALSE(seen.empty());
        if (bad.fake == Fake::Sentio || bad.fake == Fake::SquareOff)
            EXPECT_EQ(seen.back().occupied, initial_position().occupied());
        else
            EXPECT_EQ(seen.back().pos.board, initial_position().board);
    }
}

// Any bytes split anywhere read the same as in one piece.
TEST(BoardReaders, BytesSplitAnywhereReadTheSame) {
    const std::vector<Position> boards = game_boards();
    for (const Fake fake : kFakes) {
        SCOPED_TRACE(fake::fake_name(fake));
        std::string bytes;
        const Cells* before = nullptr;
        Cells last{};
        for (const Position& board : boards) {
            last = fake::cells_of(board);
            bytes += fake::board_bytes(fake, before, last);
            before = &last;
        }
        std::unique_ptr<BoardReader> whole = reader_for(fake);
        whole->take(bytes, 1);
        std::unique_ptr<BoardReader> split = reader_for(fake);
        for (std::size_t at = 0; at < bytes.size(); at += 7)
            split->take(std::string_view(bytes).substr(at, 7), 1);
        const std::vector<Snapshot> a = taken(*whole);
        const std::vector<Snapshot> b = taken(*split);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].pos.board, b[i].pos.board) << i;
            EXPECT_EQ(a[i].occupied, b[i].occupied) << i;
        }
    }
}

std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) out += static_cast<char>(value);
    return out;
}

// The captured bytes of a game's opening (1. e4 e5) with the clock: the
// left side runs first from the start, so it is White's; the time White's
// clock stopped at after the lever flipped is on the boards that follow.
TEST(DgtReader, ClockOfTheWorkedExample) {
    DgtReader reader;
    reader.connect(0);
    std::string dump = bytes_of({0x86, 0x00, 0x43, 0x08, 0x09, 0x0A, 0x0C, 0x0B, 0x0A, 0x09, 0x08});
    dump += std::string(8, '\x07') + std::string(32, '\0') + std::string(8, '\x01');
    dump += bytes_of({0x02, 0x03, 0x04, 0x06, 0x05, 0x04, 0x03, 0x02});
    reader.take(dump, 1);
    const std::vector<std::pair<std::string, ClockReading>> steps{
        {bytes_of({0x8D, 0, 10, 0x20, 0x03, 0x02, 0x20, 0x03, 0x02, 0x08}), {-1, -1}},  // stopped
        {bytes_of({0x8D, 0, 10, 0x20, 0x03, 0x02, 0x20, 0x03, 0x02, 0x09}), {182, 182}},
        {bytes_of({0x8D, 0, 10, 0x20, 0x03, 0x02, 0x20, 0x03, 0x01, 0x09}), {181, 182}},
        {bytes_of({0x8E, 0, 5, 0x34, 0x00}), {181, 182}},  // e2 emptied
        {bytes_of({0x8E, 0, 5, 0x24, 0x01}), {181, 182}},  // e4 filled
        {bytes_of({0x8D, 0, 10, 0x20, 0x03, 0x02, 0x20, 0x02, 0x59, 0x09}), {179, 182}},
        {bytes_of({0x8D, 0, 10, 0x20, 0x03, 0x02, 0x20, 0x03, 0x01, 0x13}), {181, 182}},  // flipped
        {bytes_of({0x8D, 0, 10, 0x20, 0x03, 0x01, 0x20, 0x03, 0x01, 0x13}), {181, 181}},
        // An ack, no clock, all zero: no reading.
        {bytes_of({0x8D, 0, 10, 0x0A, 0x10, 0x09, 0x20, 0x03, 0x00, 0x00}), {181, 181}},
        {bytes_of({0x8D, 0, 10, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x20}), {181, 181}},
        {bytes_of({0x8D, 0, 10, 0, 0, 0, 0, 0, 0, 0}), {181, 181}},
    };
    ClockReading last;
    for (const auto& [bytes, reading] : steps) {
        reader.take(bytes, 2);
        for (const Snapshot& snapshot : taken(reader)) last = snapshot.clock;
        EXPECT_EQ(last.white, reading.white) << steps.size();
        EXPECT_EQ(last.black, reading.black);
    }
    EXPECT_EQ(reader.counts().skipped, 0);
}

// Field updates are hints: the whole board is asked for once they stop, and
// a quiet board is polled; a board that answers nothing is silent, and one
// that answers again is set up again.
TEST(DgtReader, RequestsAfterQuietAndPolls) {
    DgtReader reader;
    reader.connect(0);
    EXPECT_EQ(reader.requests(), bytes_of({0x40, 0x4D, 0x42, 0x4B}));
    reader.requests().clear();
    reader.take(start_bytes(Fake::Dgt), 0.1);
    reader.take(bytes_of({0x8E, 0, 5, 0x34, 0x00}), 0.5);
    EXPECT_DOUBLE_EQ(reader.next_tick(), 0.75);
    reader.tick(0.75);
    EXPECT_EQ(reader.requests(), bytes_of({0x42}));
    reader.requests().clear();
    EXPECT_DOUBLE_EQ(reader.next_tick(), 1.5);
    reader.tick(1.5);
    EXPECT_EQ(reader.requests(), bytes_of({0x45}));
    EXPECT_FALSE(reader.silent(3.4));
    EXPECT_TRUE(reader.silent(3.5));
    // An answer after polls went unanswered (a short standby): the update
    // mode again, which a board back from standby may have lost, and the
    // whole board, which may have changed meanwhile.
    reader.requests().clear();
    reader.take(bytes_of({0x91, 0, 8, '0', '1', '2', '3', '4'}), 3.6);
    reader.tick(3.6);
    EXPECT_EQ(reader.requests(), bytes_of({0x4B, 0x42}));
    // An answer in time asks nothing.
    reader.requests().clear();
    reader.take(bytes_of({0x91, 0, 8, '0', '1', '2', '3', '4'}), 4.6);
    reader.tick(4.6);
    EXPECT_EQ(reader.requests(), "");
}

// The worked examples: the version command, the start position's status,
// its check, and the same board turned round (h1 first).
TEST(ChessLinkReader, WorkedExamples) {
    EXPECT_EQ(chesslink_message("V"), bytes_of({0xD6, 0xB5, 0xB6}));
    EXPECT_EQ(chesslink_message("W0207"), bytes_of({0x57, 0xB0, 0x32, 0xB0, 0x37, 0xB5, 0x32}));
    EXPECT_EQ(chesslink_message("S"), bytes_of({0xD3, 0xB5, 0xB3}));
    std::string start = bytes_of({0x73, 0xF2, 0x6E, 0x62, 0xF1, 0x6B, 0x62, 0x6E, 0xF2});
    start += std::string(8, '\x70') + std::string(32, '\xAE') + std::string(8, '\xD0');
    start += bytes_of({0x52, 0xCE, 0xC2, 0x51, 0xCB, 0xC2, 0xCE, 0x52, 0x37, 0xB3});
    EXPECT_EQ(start_bytes(Fake::ChessLink), start);
    ChessLinkReader reader;
    reader.take(bytes_of({0x76, 0xB0, 0x31, 0xB0, 0xB3, 0x37, 0x34}), 1);  // "v010374"
    EXPECT_EQ(reader.counts().messages, 1);
    reader.take(start, 1);
    ASSERT_EQ(reader.observations().size(), 1u);
    EXPECT_EQ(reader.observations()[0].pos.board, initial_position().board);
    EXPECT_EQ(reader.counts().skipped, 0);
}

TEST(ChessnutReader, WorkedExample) {
    const std::string start =
        bytes_of({0x01, 0x24, 0x58, 0x23, 0x31, 0x85, 0x44, 0x44, 0x44, 0x44}) +
        std::string(16, '\0') + bytes_of({0x77, 0x77, 0x77, 0x77, 0xA6, 0xC9, 0x9B, 0x6A});
    EXPECT_EQ(start_bytes(Fake::Chessnut).substr(0, 34), start);
    ChessnutReader reader;
    reader.take(start + bytes_of({0x12, 0x34, 0, 0}), 1);
    ASSERT_EQ(reader.observations().size(), 1u);
    EXPECT_EQ(reader.observations()[0].pos.board, initial_position().board);
    // A frame repeated unchanged is no new observation; bytes of a frame
    // left waiting are cut short when the next ones come much later.
    reader.take(start + bytes_of({0x13, 0x34, 0, 0}), 1.2);
    reader.take(start.substr(0, 20), 1.4);
    reader.take(start + bytes_of({0x14, 0x34, 0, 0}), 1.6);
    EXPECT_EQ(reader.observations().size(), 1u);
    EXPECT_EQ(reader.counts().skipped, 1);
    EXPECT_EQ(reader.counts().messages, 3);
}

TEST(SquareOffReader, WorkedExample) {
    SquareOffReader reader;
    reader.connect(0);
    EXPECT_EQ(reader.requests(), "!#*25#*26#ISG*30#R*");
    reader.take("30#1100001111000011110000111100001111000011110000111100001111000011*", 1);
    reader.take("0#e2u*", 2);
    reader.take("0#e4d*", 3);
    reader.take("30#1100001111000011110000111100001110010011110000111100001111000011*", 4);
    const std::vector<Snapshot> seen = taken(reader);
    ASSERT_EQ(seen.size(), 3u);
    const Position initial = initial_position();
    const BMAP e2 = square_bb(make_square(4, 1));
    const BMAP e4 = square_bb(make_square(4, 3));
    EXPECT_EQ(seen[0].occupied, initial.occupied());
    EXPECT_EQ(seen[1].occupied, initial.occupied() & ~e2);
    EXPECT_EQ(seen[2].occupied, (initial.occupied() & ~e2) | e4);
    EXPECT_FALSE(reader.turned_round());
    EXPECT_TRUE(reader.orientation_decided());
}

// Certabo: the tags are learned once the start position has stood; a
// misread tag in one frame is outvoted; a tag never learned reads as empty.
// Certabo's numbers of one frame, and the frame of numbers.
std::vector<int> numbers_of(std::string_view frame) {
    std::vector<int> numbers;
    int value = -1;
    for (const char ch : frame.substr(0, frame.find('\n'))) {
        if (ch >= '0' && ch <= '9') {
            value = (value < 0 ? 0 : value * 10) + (ch - '0');
        } else if (value >= 0) {
            numbers.push_back(value);
            value = -1;
        }
    }
    return numbers;
}

std::string frame_of(const std::vector<int>& numbers) {
    std::string frame = ":";
    for (const int number : numbers) frame += std::to_string(number) + ' ';
    return frame + "\r\n";
}

// Certabo: the tags are learned once the start position has stood; a
// misread tag in one frame is outvoted; a tag never learned reads as empty.
TEST(CertaboReader, LearnsTagsOutvotesAMisreadAndEmptiesAnUnknownTag) {
    CertaboReader reader;
    const Cells start = fake::cells_of(initial_position());
    reader.take(fake::board_bytes(Fake::Certabo, nullptr, start), 1);
    EXPECT_TRUE(reader.calibrated());
    ASSERT_EQ(reader.observations().size(), 1u);
    EXPECT_EQ(reader.observations()[0].pos.board, initial_position().board);
    reader.observations().clear();
    const std::vector<int> numbers = numbers_of(fake::board_bytes(Fake::Certabo, nullptr, start));
    ASSERT_EQ(numbers.size(), 320u);
    // One frame with a misread a8 tag: outvoted by the frames before it.
    std::vector<int> misread = numbers;
    misread[0] = 99;
    reader.take(frame_of(misread), 2);
    EXPECT_TRUE(reader.observations().empty());
    // e2-e4 by a pawn whose tag was never learned: e4 reads empty.
    std::vector<int> moved = numbers;
    for (int i = 0; i < 5; ++i) {
        moved[36 * 5 + static_cast<std::size_t>(i)] = 90 + i;
        moved[52 * 5 + static_cast<std::size_t>(i)] = 0;
    }
    reader.take(frame_of(moved) + frame_of(moved), 3);
    ASSERT_EQ(reader.observations().size(), 1u);
    Position lifted = initial_position();
    put_piece(lifted, WHITE, PAWN, make_square(4, 1));  // toggled off
    lifted.board[make_square(4, 1)] = EMPTY;
    EXPECT_EQ(reader.observations()[0].pos.board, lifted.board);
    EXPECT_EQ(reader.counts().skipped, 0);
}

}  // namespace
}  // namespace mh
