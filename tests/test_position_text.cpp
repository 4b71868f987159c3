/*
 * Checks the reader and the writer of position texts, in which a line with ">" and the side to
 * move stands before 64 cells. Input is mostly built in memory and read either by whole positions
 * with read() or line by line with read_line() and read_after_header(), which advance the same
 * stream. The tests follow the line numbers, the status and the characters left behind, since the
 * methods can be mixed on one input. The last two cover quoting for messages and a round trip
 * through append_position_text().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "position_text.h"
#include "state_helpers.h"

namespace mh {
namespace {

using namespace mh::testing;

std::string cells_of(const PositionText& text) { return {text.cells.begin(), text.cells.end()}; }

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

// A rank takes 9 characters with its newline: substr(9) leaves seven ranks, the first 27
// characters are three ranks, the first 45 five.
const std::string kBoard =  // the initial position, eight lines
    "rnbqkbnr\npppppppp\n--------\n--------\n--------\n--------\nPPPPPPPP\nRNBQKBNR\n";

TEST(PositionTextReader, LineNumbersAcrossTwoPositions) {
    // Lines 1-2 hold no header; the positions start on lines 3 and 12.
    const std::string text = "a note\n\n" + read_file(fixture_path("two_positions.txt"));
    // With CRLF the numbers and cells must come out the same, so carriage returns are neither
    // cells nor lines.
    for (const std::string& form : {text, with_crlf(text)}) {
        SCOPED_TRACE(form.size() == text.size() ? "LF" : "CRLF");
        std::istringstream in(form);
        PositionTextReader reader(in);
        PositionText first;
        PositionText second;
        ASSERT_EQ(reader.read(first), ReadStatus::Ok);
        EXPECT_EQ(first.side_word, "WHITE");
        EXPECT_EQ(first.header_line, 3);
        EXPECT_EQ(first.last_line, 11);
        EXPECT_EQ(first.header_among_cells_line, 0);
        EXPECT_EQ(cells_of(first), "rnbqkbnrpppppppp" + std::string(32, '-') + "PPPPPPPPRNBQKBNR");
        EXPECT_EQ(reader.line_number(), 11);  // the 64th cell's newline is not taken yet

        ASSERT_EQ(reader.read(second), ReadStatus::Ok);
        EXPECT_EQ(second.side_word, "BLACK");
        EXPECT_EQ(second.header_line, 12);
        EXPECT_EQ(second.last_line, 20);
        // Cells 40 to 47 are the third rank, so the knight is on f3.
        EXPECT_EQ(cells_of(second).substr(40, 8), "-----N--");

        PositionText none;
        EXPECT_EQ(reader.read(none), ReadStatus::NoPosition);
        EXPECT_EQ(reader.line_number(), 21);
    }
}

TEST(PositionTextReader, LinesBetweenPositionsAndAGivenHeader) {
    // A file mixing one-line positions with position texts, read line by line.
    const std::string text =
        "8/8/8/8/8/8/8/8 w - - 0 1\r\n"  // line 1
        "\n"                             // line 2
        "To move >black\r\n" +           // line 3
        kBoard.substr(0, kBoard.size() - 1) +
        "  # after\r\n" +         // 4-11
        "last line, no newline";  // line 12
    std::istringstream in(text);
    PositionTextReader reader(in);
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "8/8/8/8/8/8/8/8 w - - 0 1");
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(reader.line_number(), 4);

    PositionText position;
    ASSERT_EQ(reader.read_after_header(line, position), ReadStatus::Ok);
    EXPECT_EQ(position.side_word, "black");
    EXPECT_EQ(position.header_line, 3);
    EXPECT_EQ(position.last_line, 11);
    EXPECT_EQ(cells_of(position).substr(56), "RNBQKBNR");

    ASSERT_TRUE(reader.read_line(line));  // the rest of the 64th cell's line
    EXPECT_EQ(line, "  # after");
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "last line, no newline");
    EXPECT_EQ(reader.line_number(), 12);
    EXPECT_FALSE(reader.read_line(line));
    EXPECT_EQ(line, "");
}

// The header has no newline after it, so the line number is still 2 once it is read, and
// header_line must be 2 rather than one less. A header without cells is Incomplete, not
// NoPosition.
TEST(PositionTextReader, HeaderAtTheEndOfInput) {
    std::istringstream in("x\nx>WHITE");
    PositionTextReader reader(in);
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    ASSERT_TRUE(reader.read_line(line));
    PositionText position;
    EXPECT_EQ(reader.read_after_header(line, position), ReadStatus::Incomplete);
    EXPECT_EQ(position.header_line, 2);
    EXPECT_EQ(position.last_line, 2);
}

TEST(PositionTextReader, WhereABoardEndsOrRunsIntoAHeader) {
    const std::string seven_ranks = kBoard.substr(9);
    // header_among_cells_line is 0 unless a line with ">" was reached before the 64th cell; the
    // status can be Ok all the same, so a caller has to look at both.
    const struct {
        const char* name;
        std::string text;
        ReadStatus status;
        long header_among_cells_line;
        long last_line;
        const char* side_word;
    } cases[] = {
        {"whole board", "x>WHITE\n" + kBoard, ReadStatus::Ok, 0, 9, "WHITE"},
        {"a rank missing: the next header gives the last cells",
         "x>WHITE\n" + seven_ranks + "To move >BLACK\n" + kBoard, ReadStatus::Ok, 9, 9, "WHITE"},
        {"a short board, then blank lines", "x>WHITE \t\n" + kBoard.substr(0, 27) + "\n\n\n",
         ReadStatus::Incomplete, 0, 4, "WHITE \t"},
        {"a short board that ran into a header", "a>b>black\n" + kBoard.substr(0, 45) + ">\n",
         ReadStatus::Incomplete, 7, 7, "black"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        PositionTextReader reader(in);
        PositionText position;
        EXPECT_EQ(reader.read(position), c.status);
        EXPECT_EQ(position.header_line, 1);
        EXPECT_EQ(position.header_among_cells_line, c.header_among_cells_line);
        EXPECT_EQ(position.last_line, c.last_line);
        EXPECT_EQ(position.side_word, c.side_word);
    }
}

TEST(PositionTextReader, DotIsAnEmptySquare) {
    // As python-chess prints a board (a blank between cells), as a dotted
    // grid, and "." mixed with "-": the same cells as the board with "-".
    const std::string initial = kBoard;
    // Blanks between cells are skipped, so to the reader this form differs from the plain board in
    // its dots alone.
    std::string spaced_dots;
    for (const char ch : initial)
        spaced_dots += ch == '\n' ? std::string("\n") : std::string(1, ch == '-' ? '.' : ch) + " ";
    // Every third character is looked at, so an empty rank such as the sixth becomes ".--.--.-".
    std::string mixed = initial;
    for (std::size_t i = 0; i < mixed.size(); i += 3)
        if (mixed[i] == '-') mixed[i] = '.';
    for (const std::string& board : {spaced_dots, mixed}) {
        SCOPED_TRACE(board);
        std::istringstream in("To move >WHITE\n" + board + "next >BLACK\n" + board);
        PositionTextReader reader(in);
        for (const long header : {1, 10}) {
            PositionText position;
            ASSERT_EQ(reader.read(position), ReadStatus::Ok);
            EXPECT_EQ(position.header_line, header);
            EXPECT_EQ(position.header_among_cells_line, 0);
            // Dots come back as "-", so code after the reader meets one sign for an empty square.
            EXPECT_EQ(cells_of(position),
                      "rnbqkbnrpppppppp" + std::string(32, '-') + "PPPPPPPPRNBQKBNR");
        }
    }
}

TEST(PositionTextReader, ByteOrderMarkAtTheStartIsSkipped) {
    const std::string bom = "\xef\xbb\xbf";
    const std::string text = "To move >WHITE\n" + kBoard;
    struct Case {
        const char* name;
        std::string input;
        std::string first_line;  // as read_line gives it
    };
    // A mark counts only when all three bytes are there. In the rows with part of one, the bytes
    // already looked at have to be given back as text.
    const Case cases[] = {
        {"mark before the header", bom + text, "To move >WHITE"},
        {"mark before a title", bom + "a title\n" + text, "a title"},
        {"mark before a FEN line", bom + "8/8/8/8/8/8/8/8 w - - 0 1\n",
         "8/8/8/8/8/8/8/8 w - - 0 1"},
        {"a partial mark is kept", "\xef\xbbx\n", "\xef\xbbx"},
        {"a lone first byte is kept", "\xef", "\xef"},
        {"no mark", text, "To move >WHITE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream lines(c.input);
        PositionTextReader line_reader(lines);
        std::string line;
        ASSERT_TRUE(line_reader.read_line(line));
        EXPECT_EQ(line, c.first_line);
        // Without a newline the number stays at 1.
        EXPECT_EQ(line_reader.line_number(), c.input.find('\n') == std::string::npos ? 1 : 2);
    }
    for (const std::string& input : {bom + text, bom + "a title\n" + text}) {
        // Leaves the mark's three bytes out of the trace.
        SCOPED_TRACE(input.substr(3, 7));
        std::istringstream in(input);
        PositionTextReader reader(in);
        PositionText position;
        ASSERT_EQ(reader.read(position), ReadStatus::Ok);
        EXPECT_EQ(position.side_word, "WHITE");
        EXPECT_EQ(position.header_line, input.find("title") == std::string::npos ? 1 : 2);
        EXPECT_EQ(cells_of(position).substr(0, 8), "rnbqkbnr");
    }
    // Only at the very start: a mark later in the input is text like any other.
    std::istringstream in("first\n" + bom + "second\n");
    PositionTextReader reader(in);
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, bom + "second");
}

TEST(PositionTextReader, ReadErrorIsAStatusNotAnException) {
    // Reading a directory fails at the first byte; the stream buffer throws.
    auto open_directory = [] {
        // Opening the directory is expected to succeed; it is the first read that fails, so
        // is_open() gives no warning of it.
        std::ifstream in(MH_FIXTURES, std::ios::binary);
        EXPECT_TRUE(in.is_open());
        return in;
    };
    {
        std::ifstream in = open_directory();
        PositionTextReader reader(in);
        PositionText position;
        EXPECT_EQ(reader.read(position), ReadStatus::ReadError);
        EXPECT_TRUE(in.bad());
        EXPECT_EQ(reader.read(position), ReadStatus::NoPosition);  // nothing more is tried
    }
    {
        std::ifstream in = open_directory();
        PositionTextReader reader(in);
        std::string line;
        // false also means the end of input; bad() on the stream is the way to tell a failed read.
        EXPECT_FALSE(reader.read_line(line));
        EXPECT_TRUE(in.bad());
    }
    {
        std::ifstream in = open_directory();
        PositionTextReader reader(in);
        PositionText position;
        // The header is passed in, so the first read is for a cell; its failure must win over
        // Incomplete.
        EXPECT_EQ(reader.read_after_header("To move >WHITE", position), ReadStatus::ReadError);
        EXPECT_TRUE(in.bad());
    }
}

TEST(QuotedForMessage, ShowsWhatWasRead) {
    // The length is given for the bytes that start with NUL, where a plain literal would end at
    // once. A word of 40 bytes is shown whole; one of 41 is cut and its full length added.
    const struct {
        std::string word;
        const char* shown;
    } cases[] = {
        {"WHITE ", R"("WHITE ")"},
        {"\tBLACK\t", R"("\tBLACK\t")"},
        {R"(say "hi" \)", R"("say \"hi\" \\")"},
        {std::string("\0\x1f\x7f\xff", 4), R"("\x00\x1f\x7f\xff")"},
        {"", R"("")"},
        {std::string(40, 'W'), R"("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")"},
        {std::string(41, 'W'), R"("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW..." (41 bytes))"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_for_message(c.word), c.shown);
}

TEST(AppendPositionText, WritesWhatTheReaderTakesBack) {
    PositionText text;
    text.side_word = "BLACK";
    const std::string cells = "rnbqkbnrpppppppp--------------------------------PPPP-PPPRNBQKBNR";
    std::copy(cells.begin(), cells.end(), text.cells.begin());
    // Cell 36 is e4: four ranks of 8, then the fifth file.
    text.cells[36] = 'P';
    std::string out;
    append_position_text(out, "1. e4", text);
    append_position_text(out, "", text);
    // The header takes 13 characters and the board 8 times 9, which makes 85; the second text
    // starts there, with nothing before its ">" because its title is empty.
    EXPECT_EQ(out.substr(0, 85),
              "1. e4 >BLACK\nrnbqkbnr\npppppppp\n--------\n--------\n----P---\n--------\n"
              "PPPP-PPP\nRNBQKBNR\n");
    EXPECT_EQ(out.substr(85, 7), ">BLACK\n");

    std::istringstream in(out);
    PositionTextReader reader(in);
    for (const long header : {1, 10}) {
        SCOPED_TRACE(header);
        PositionText back;
        ASSERT_EQ(reader.read(back), ReadStatus::Ok);
        EXPECT_EQ(back.header_line, header);
        EXPECT_EQ(back.side_word, "BLACK");
        EXPECT_EQ(back.cells, text.cells);
    }
}

}  // namespace
}  // namespace mh
