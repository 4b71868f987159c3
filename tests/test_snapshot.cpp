/*
 * Feeds text to a SnapshotReader and checks the snapshots it gives, the line each one is charged
 * to and the error that ends the reading. Two helpers do most of the driving: read_all uses the
 * plain reader, read_camera one with annotations and placement_only set. Both call next until it
 * returns false and only then copy the error, because a bad line ends the reading after the boards
 * before it have been handed out. A stream buffer that delivers its text in pieces checks how much
 * input the reader asks for before it gives a board.
 */
#include "snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "fen.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;

// The header with its line end is 15 characters long, and the case that puts its own header before
// these ranks cuts it off with substr(15). The whole text takes nine lines, which the expected
// line numbers below rely on.
constexpr const char* kInitialText =
    "To move "
    ">WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n--------\nPPPPPPPP\nRNBQKBNR\n";

// The out parameters are optional and are filled after the loop, when the reader has stopped. An
// empty error.reason then means that the input simply ended. One Snapshot object is reused for
// every call of next, so anything the reader failed to reset would show up in the following
// snapshot.
std::vector<Snapshot> read_all(const std::string& text, SnapshotError* error = nullptr,
                               bool flip = false, bool* turned_round = nullptr) {
    std::istringstream in(text);
    SnapshotReader reader(in, flip);
    std::vector<Snapshot> found;
    Snapshot snapshot;
    while (reader.next(snapshot)) found.push_back(snapshot);
    if (error) *error = reader.error();
    if (turned_round) *turned_round = reader.turned_round();
    return found;
}

// The lines of a text with each line end replaced.
std::string with_line_ends(const std::string& text, const std::string& end) {
    std::string out;
    for (const char ch : text) {
        if (ch == '\n')
            out += end;
        else
            out += ch;
    }
    return out;
}

// A position text written from Black's side: the cells in the opposite order.
std::string turned_round_text(const std::string& header, std::string cells) {
    // Reversing all 64 cells is a half turn, since ranks and files both change direction: the cell
    // at index 36 (e4) moves to 63 - 36 = 27.
    std::reverse(cells.begin(), cells.end());
    std::string text = header + "\n";
    for (std::size_t rank = 0; rank < 8; ++rank) text += cells.substr(rank * 8, 8) + "\n";
    return text;
}

// The same board without line ends, a8 first and h1 last. It can be turned round as a whole, and
// it also serves as a board written on one line.
constexpr const char* kInitialCells =
    "rnbqkbnrpppppppp--------------------------------PPPPPPPPRNBQKBNR";

TEST(SnapshotReader, ReadsFenLinesAndPositionTextsWithCommentsBetween) {
    const std::string text =
        std::string("# a game\n\n") + kInitialText +
        "  # the same after 1. e4, as FEN\r\n"
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\r\n"
        "\t\n"
        "After 1... e5 >black\r\nrnbqkbnr\r\npppp-ppp\r\n--------\r\n----p---\r\n"
        "----P---\r\n--------\r\nPPPP-PPP\r\nRNBQKBNR   \r\n";
    SnapshotError error;
    const std::vector<Snapshot> found = read_all(text, &error);
    EXPECT_TRUE(error.reason.empty()) << error.reason;
    ASSERT_EQ(found.size(), 3u);

    EXPECT_EQ(found[0].line, 3);
    EXPECT_FALSE(found[0].from_fen);
    EXPECT_EQ(found[0].pos, initial_position());  // castling inferred, counters 0 and 1

    EXPECT_EQ(found[1].line, 13);
    EXPECT_TRUE(found[1].from_fen);
    EXPECT_EQ(found[1].pos.ep, make_square(4, 2));  // a FEN is taken whole

    // A position text has no place for an en passant square, so the field stays "-" even though
    // Black's e-pawn has just stepped twice. The castling rights are inferred from kings and rooks
    // on their home squares.
    EXPECT_EQ(found[2].line, 15);
    EXPECT_EQ(fen_text(found[2].pos),
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    for (const Snapshot& s : found) EXPECT_TRUE(s.playable);
}

// A board with no black king is still handed out instead of ending the reading. playable is false
// and problem says why, while side and cells stay usable.
TEST(SnapshotReader, KeepsThePlacementOfABoardThatCannotBePlayedFrom) {
    const std::string text =
        "Lifted "
        ">black\nrnbq-bnr\npppppppp\n--------\n--------\n----P---\n--------\nPPPP-PPP\nRNBQKBNR\n";
    const std::vector<Snapshot> found = read_all(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].playable);
    EXPECT_EQ(found[0].problem, "Black has no king");
    EXPECT_EQ(found[0].pos.side, BLACK);
    // All 32 pieces less the black king: the e-pawn has moved to e4, so nothing else is gone.
    EXPECT_EQ(std::popcount(found[0].pos.occupied()), 31);
    EXPECT_EQ(found[0].pos.at(make_square(4, 3)), piece_code(WHITE, PAWN));
    EXPECT_EQ(found[0].pos.at(make_square(4, 7)), EMPTY);
}

TEST(SnapshotReader, StopsAtWhatItCannotReadAndNamesTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t read;  // snapshots before the error
        long line;
        const char* reason;
    };
    // A good line put before most of the faulty texts shows that the boards already read are kept.
    // It also shifts the expected error lines by one.
    const std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n";
    const Case cases[] = {
        {"malformed FEN", fen + "\n4k3/8/8/8/8/8/8/4K3 x - - 0 1\n" + fen, 1, 3,
         "malformed FEN: field 2 (side to move): \"x\" is not w or b"},
        {"cut short", fen + "To move >WHITE\nrnbqkbnr\npppppppp\n", 1, 2,
         "position cut short (fewer than 64 cells)"},
        {"a rank missing",
         std::string("To move >WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n") +
             "PPPPPPPP\nRNBQKBNR\n" + kInitialText,
         0, 1, "the board ran into the header on line 9 (is a rank missing?)"},
        {"a move instead of a position", fen + "1. e4\n", 1, 2,
         "not a FEN, a position header (a line with \">\") or a comment"},
        {"a 65th cell",
         fen + "To move >WHITE\nrnbqkbnr\npppppppp\n--------\n--------\n--------\n--------\n"
               "PPPPPPPP\nRNBQKBNRr\n",
         1, 10, "text after the 64th cell of the position on line 2"},
        {"no side",
         fen + "To move >\x01green and a long word that goes on for ever\n" +
             std::string(kInitialText).substr(15),
         1, 2,
         "side to move \"\\x01green and a long word that goes on for ...\" (44 bytes) is neither "
         "WHITE "
         "nor BLACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotError error;
        // The count proves that reading ends at the fault: in the first case a good FEN follows
        // the malformed one and is not returned.
        EXPECT_EQ(read_all(c.text, &error).size(), c.read);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, c.reason);
    }
}

TEST(SnapshotReader, TakesAFenLineWithOnlySomeOfItsFields) {
    struct Case {
        const char* name;
        const char* line;
        const char* fen;  // as read
        bool side_given;
    };
    // Castling is inferred only when its field is left out. A written "-" is kept even with kings
    // and rooks at home, as in the row with fixed fields. With a black rook on a8 and a white one
    // on h1, both kings at home, the inferred rights are Kq.
    const Case cases[] = {
        {"placement alone", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", false},
        {"and the side", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", true},
        {"and castling", "r3k2r/8/8/8/8/8/8/R3K2R b Kq  ", "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1",
         true},
        {"rights only where king and rook are home", "r3k3/8/8/8/8/8/8/4K2R",
         "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", false},
        {"a driver's fixed fields", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w - - 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w - - 0 1", true},
        {"four fields", "4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotError error;
        const std::vector<Snapshot> found = read_all(std::string(c.line) + "\n", &error);
        EXPECT_EQ(error.reason, "");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(fen_text(found[0].pos), c.fen);
        // side_given tells a side written on the FEN line from the default of White, so the caller
        // can distinguish "w" from no field at all.
        EXPECT_EQ(found[0].side_given, c.side_given);
        EXPECT_TRUE(found[0].from_fen);
    }
    // A position text names a side, but only as a default.
    EXPECT_FALSE(read_all(kInitialText).at(0).side_given);
}

TEST(SnapshotReader, NamesWhatIsWrongWithAShortFenLine) {
    struct Case {
        const char* name;
        const char* line;
        const char* reason;
    };
    // Leaving out fields does not loosen the checks on those that are there. In the placement row
    // the last rank is 4 + 1 + 2 = 7 squares, and in the castling row K is claimed with no rook on
    // h1.
    const Case cases[] = {
        {"side", "4k3/8/8/8/8/8/8/4K3 x",
         "malformed FEN: field 2 (side to move): \"x\" is not w or b"},
        {"castling", "4k3/8/8/8/8/8/8/4K3 w K",
         "malformed FEN: field 3 (castling): \"K\" but the king or rook is not on its home square"},
        {"placement", "4k3/8/8/8/8/8/8/4K2",
         "malformed FEN: field 1 (placement): rank 1 has 7 squares, not 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotError error;
        EXPECT_TRUE(read_all(std::string("# first\n") + c.line + "\n", &error).empty());
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(error.reason, c.reason);
    }
}

TEST(SnapshotReader, TakesEveryLineEndAndSkipsAByteOrderMark) {
    // Two FEN lines, a comment, a position text, and a malformed line last:
    // the line numbers must come out the same whatever ends the lines.
    const std::string text = std::string("4k3/8/8/8/8/8/8/4K3 w - - 0 1\n\n# comment\n") +
                             kInitialText + "4k3/8/8/8/8/8/8/4K3\nnot a board\n";
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        {"LF", text},
        {"CRLF", with_line_ends(text, "\r\n")},
        {"lone CR", with_line_ends(text, "\r")},
        {"lone CR, no end on the last line", with_line_ends(text.substr(0, text.size() - 1), "\r")},
        {"byte order mark", "\xef\xbb\xbf" + with_line_ends(text, "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotError error;
        const std::vector<Snapshot> found = read_all(c.input, &error);
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found[0].line, 1);
        EXPECT_EQ(found[1].line, 4);
        EXPECT_EQ(found[1].pos, initial_position());
        EXPECT_EQ(found[2].line, 13);
        EXPECT_EQ(error.line, 14);
        EXPECT_EQ(error.reason, "not a FEN, a position header (a line with \">\") or a comment");
    }
    // A mark that is not the whole of one is text.
    SnapshotError error;
    // The literal is split because a hex escape takes in as many hex digits as follow: written in
    // one piece, the 4 of "4k3" would become part of \xbb.
    EXPECT_TRUE(read_all("\xef\xbb"
                         "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n",
                         &error)
                    .empty());
    EXPECT_EQ(error.reason, "malformed FEN: field 1 (placement): unknown piece letter \"\\xef\"");
}

TEST(SnapshotReader, KeepsCountingLinesAcrossALongInput) {
    // Far more than one buffer's worth, a CRLF at every boundary there may be.
    const std::string fens[] = {"4k3/8/8/8/8/8/8/4K3", "4k3/8/8/8/8/8/8/3K4 b"};
    for (const char* end : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        std::string text;
        // With CRLF the two lines take 21 and 23 bytes, 440,000 in all, so the line ends keep
        // shifting against any fixed block size. A CR at the end of one block and its LF at the
        // start of the next must still count as one line end.
        for (int i = 0; i < 20000; ++i) text += fens[i % 2] + end;
        SnapshotError error;
        const std::vector<Snapshot> found = read_all(text + "x" + end, &error);
        ASSERT_EQ(found.size(), 20000u);
        // Index 12345 is odd, so it comes from the second FEN with Black to move, and lines count
        // from 1. One line counted twice or lost before it would break both checks or the number.
        EXPECT_EQ(found[12345].line, 12346);
        EXPECT_EQ(found[12345].pos.side, BLACK);
        EXPECT_EQ(error.line, 20001);
    }
}

TEST(SnapshotReader, RefusesALineLongerThanTheLimit) {
    const std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n";
    // With its "#" this comment is exactly SNAPSHOT_LINE_MAX bytes, the longest line that is
    // accepted; the line end does not count. The first two cases add one byte to it.
    const std::string longest = "#" + std::string(SNAPSHOT_LINE_MAX - 1, 'x');
    SnapshotError error;
    EXPECT_EQ(read_all(fen + longest + "\r" + fen, &error).size(), 2u);
    EXPECT_EQ(error.reason, "");

    struct Case {
        const char* name;
        std::string input;
        std::size_t read;  // snapshots before the error
        long line;
    };
    const Case cases[] = {
        {"a comment", fen + "\r" + longest + "x\n" + fen, 1, 3},
        {"the last line, unended", fen + fen + longest + "x", 2, 3},
        {"a cell line", fen + "To move >WHITE\n" + std::string(SNAPSHOT_LINE_MAX + 1, '-'), 1, 3},
        {"a header", fen + "To move >" + std::string(SNAPSHOT_LINE_MAX, 'W') + "\n", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all(c.input, &error).size(), c.read);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, "longer than 1 MiB, the most a line may hold");
    }
}

// Hands out its text a piece at a time, as a live feed does, and counts the
// times it was asked for more.
class Trickle : public std::streambuf {
public:
    explicit Trickle(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
    int asked = 0;

protected:
    // The stream calls this when its current piece is used up. setg points straight into the
    // string held in pieces_, so the vector must not change while the stream is in use. A piece
    // must not be empty, since its first character is returned at once.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // Counted before the check for the end, so a request that gets end of input counts as
        // well.
        ++asked;
        if (next_ == pieces_.size()) return traits_type::eof();
        std::string& piece = pieces_[next_++];
        setg(piece.data(), piece.data(), piece.data() + piece.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

TEST(SnapshotReader, GivesEachBoardAsSoonAsItsLineHasArrived) {
    // The first piece ends in CR and its LF opens the second. A reader that waited to see whether
    // an LF follows would ask twice before giving the first board, and a live feed would then show
    // each board one move late.
    Trickle feed({"4k3/8/8/8/8/8/8/4K3\r", "\n4k3/8/8/8/8/8/8/3K4\r", "4k3/8/8/8/8/8/3K4/8"});
    std::istream in(&feed);
    SnapshotReader reader(in);
    Snapshot snapshot;
    for (int piece = 1; piece <= 2; ++piece) {
        SCOPED_TRACE(piece);
        ASSERT_TRUE(reader.next(snapshot));
        EXPECT_EQ(feed.asked, piece);  // nothing asked beyond the board's own line
    }
    EXPECT_EQ(snapshot.line, 2);
    ASSERT_TRUE(reader.next(snapshot));
    EXPECT_EQ(snapshot.line, 3);
    // The last board has no line end and is closed by the end of input, which is not a failure.
    EXPECT_FALSE(reader.next(snapshot));
    EXPECT_FALSE(reader.failed());
}

TEST(SnapshotReader, ReadsBoardsWrittenFromBlacksSide) {
    const std::string after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    const std::string e4_cells = "rnbqkbnrpppppppp--------------------------------PPPP-PPPRNBQKBNR";
    std::string after_e4_cells = e4_cells;
    // Cell 36 is row 4 from the top and column 4, which is e4; the string above only has the pawn
    // taken off e2.
    after_e4_cells[36] = 'P';
    struct Case {
        const char* name;
        std::string input;
        bool flip;
        bool turned_round;
    };
    // A board is turned round either because flip asks for it or because the first board shows
    // White's pieces at the top. The pawn drawn at row 3, column 3 is cell 27, which becomes 63 -
    // 27 = 36, e4. turned_round reports only the reader's own finding, so it stays false under
    // flip.
    const Case cases[] = {
        {"FEN, --flip", "RNBKQBNR/PPP1PPPP/8/3P4/8/8/pppppppp/rnbkqbnr b KQkq e3 0 1\n", true,
         false},
        {"position text, --flip", turned_round_text("After 1. e4 >BLACK", after_e4_cells), true,
         false},
        {"FEN, seen from the first board",
         "RNBKQBNR/PPPPPPPP/8/8/8/8/pppppppp/rnbkqbnr\n"
         "RNBKQBNR/PPP1PPPP/8/3P4/8/8/pppppppp/rnbkqbnr b KQkq e3 0 1\n",
         false, true},
        {"position text, seen from the first board",
         turned_round_text("Start >WHITE", kInitialCells) +
             turned_round_text("After 1. e4 >BLACK", after_e4_cells),
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotError error;
        bool turned_round = false;
        const std::vector<Snapshot> found = read_all(c.input, &error, c.flip, &turned_round);
        EXPECT_EQ(error.reason, "");
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back().pos.board, fen(after_e4).board);
        EXPECT_EQ(found.back().pos.side, BLACK);
        // In the last two inputs the first board names no rights, so KQkq can be inferred only
        // after the turn, when the kings stand on e1 and e8.
        EXPECT_EQ(found.front().pos.castling, fen(after_e4).castling);
        EXPECT_EQ(turned_round, c.turned_round);
    }
    // Only a first board seen from Black's side turns the input round.
    bool turned_round = true;
    const std::vector<Snapshot> found =
        read_all(std::string(kInitialText) + "RNBKQBNR/PPPPPPPP/8/8/8/8/pppppppp/rnbkqbnr\n",
                 nullptr, false, &turned_round);
    EXPECT_FALSE(turned_round);
    ASSERT_EQ(found.size(), 2u);
    // The first board stood the usual way, so the second is taken as written: K is the fourth
    // letter of the top rank, d8.
    EXPECT_EQ(found[1].pos.at(make_square(3, 7)), piece_code(WHITE, KING));
}

// Unlike read_all, this needs a non-null error, because it writes through the pointer without a
// test.
std::vector<Snapshot> read_camera(const std::string& text, SnapshotError* error,
                                  bool flip = false) {
    std::istringstream in(text);
    SnapshotReader reader(in,
                          ReaderOptions{.flip = flip, .placement_only = true, .annotations = true});
    std::vector<Snapshot> found;
    Snapshot snapshot;
    while (reader.next(snapshot)) found.push_back(snapshot);
    *error = reader.error();
    return found;
}

// "@SECONDS " before any board says when it was seen; a camera's frame may
// name squares it did not see and squares it is not sure of.
TEST(SnapshotReader, ReadsTimesAndWhatARecogniserKnows) {
    SnapshotError error;
    const std::vector<Snapshot> frames = read_camera(
        "@0 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
        "@12.5 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR e4=P.80,-.15,p.05 d2=?\n"
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR\n",
        &error);
    EXPECT_TRUE(error.reason.empty()) << error.reason;
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].time, 0);
    EXPECT_EQ(frames[1].time, 12.5);
    // Since @0 is a valid time, a board without one is marked by -1, not by 0.
    EXPECT_EQ(frames[2].time, -1);  // not said
    // "d2=?" goes into the unseen set and adds no reading, so e4 is the only entry in readings.
    // Its contents keep the order in which they were written.
    EXPECT_EQ(frames[1].unseen, square_bb(square_from_text("d2")));
    ASSERT_EQ(frames[1].readings.size(), 1u);
    const SquareReading& e4 = frames[1].readings[0];
    EXPECT_EQ(e4.square, square_from_text("e4"));
    ASSERT_EQ(e4.count, 3);
    EXPECT_EQ(e4.content[0], piece_code(WHITE, PAWN));
    EXPECT_FLOAT_EQ(e4.chance[0], 0.80f);
    EXPECT_EQ(e4.content[1], EMPTY);
    EXPECT_EQ(e4.content[2], piece_code(BLACK, PAWN));
    EXPECT_TRUE(frames[2].readings.empty());  // nothing carried over from the frame before

    // From Black's side, the squares named are turned round with the board.
    const std::vector<Snapshot> turned =
        read_camera("RNBKQBNR/PPPPPPPP/8/8/8/8/pppppppp/rnbkqbnr a1=?\n", &error, true);
    ASSERT_EQ(turned.size(), 1u);
    // A half turn takes a1 to h8. If only the board were turned, the mark would hide the wrong
    // corner.
    EXPECT_EQ(turned[0].unseen, square_bb(square_from_text("h8")));

    // A time before a position text and an occupancy line.
    std::istringstream in("@3 Before >WHITE\n" + std::string(kInitialCells) +
                          "\n@4.25 11111111/11111111/00000000/00000000/00000000/00000000/"
                          "11111111/11111111\n");
    // A reader without the camera options: times are understood before any kind of board, not only
    // together with annotations.
    SnapshotReader reader(in);
    Snapshot snapshot;
    ASSERT_TRUE(reader.next(snapshot));
    EXPECT_EQ(snapshot.time, 3);
    ASSERT_TRUE(reader.next(snapshot));
    EXPECT_EQ(snapshot.time, 4.25);
}

TEST(SnapshotReader, NamesWhatIsWrongWithATimeOrAnAnnotation) {
    const std::string board = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    struct Case {
        std::string line;
        std::string reason;
    };
    // A comma promises another content, so "e4=P.5," fails on the empty part after it with the
    // same reason as "e4=". "@-1" is refused as a time, which keeps -1 free to mean that none was
    // given.
    const Case cases[] = {
        {"@x " + board, "time \"@x\": needs a number of seconds, like @12.5, then a blank"},
        {"@-1 " + board, "time \"@-1\": needs a number of seconds, like @12.5, then a blank"},
        {"@5", "a time and no board after it"},
        {board + " z9=?", "annotation \"z9=?\": not a square before the \"=\""},
        {board + " e4=",
         "annotation \"e4=\": each content is one of PNBRQK pnbrqk or -, then its chance"},
        {board + " e4=X.5",
         "annotation \"e4=X.5\": each content is one of PNBRQK pnbrqk or -, then its chance"},
        {board + " e4=P", "annotation \"e4=P\": a chance is a number from 0 to 1, like .80"},
        {board + " e4=P1.5", "annotation \"e4=P1.5\": a chance is a number from 0 to 1, like .80"},
        {board + " e4=P.5,",
         "annotation \"e4=P.5,\": each content is one of PNBRQK pnbrqk or -, then its chance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SnapshotError error;
        read_camera("# frames\n" + c.line + "\n", &error);
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(error.reason, c.reason);
    }
}

}  // namespace
}  // namespace mh
