/*
 * Pins down the small conversions between characters, piece tags, board codes and square
 * coordinates, then the LOC helpers and the text printers. Most tests walk a local table of cases,
 * with SCOPED_TRACE naming the failing row, so a new case is one more row. Expected values include
 * the answers for bad input, which are as much part of the contract as the good ones. The tests
 * share no variables and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "list.h"
#include "move.h"
#include "read_from_file.h"
#include "state_helpers.h"
#include "util.h"

namespace mh {
namespace {

TEST(Util, LetterToTagAcceptsBothCases) {
    const struct {
        char ch;
        Tag tag;
    } cases[] = {
        {'K', KING}, {'q', QUEEN},  {'R', ROCK},   {'b', BISHOP}, {'N', KNIGHT},
        {'p', PAWN}, {'-', NO_TAG}, {'x', NO_TAG}, {'1', NO_TAG}, {'\0', NO_TAG},
    };
    for (const auto& c : cases) {
        // Built from a count and a character, so the '\0' case still gives a one-character string.
        SCOPED_TRACE(std::string(1, c.ch));
        EXPECT_EQ(letter_to_tag(c.ch), c.tag);
    }
}

// One letter table serves every case rule: the board's (upper White, lower
// Black), SAN's (upper only) and UCI's promotion letter (lower only).
TEST(Pieces, OneLetterTableForEveryCaseRule) {
    const struct {
        Tag piece;
        char upper, lower;
    } cases[] = {
        {KING, 'K', 'k'},   {QUEEN, 'Q', 'q'},  {ROOK, 'R', 'r'},
        {BISHOP, 'B', 'b'}, {KNIGHT, 'N', 'n'}, {PAWN, 'P', 'p'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.upper));
        EXPECT_EQ(piece_letter(c.piece), c.upper);
        EXPECT_EQ(piece_letter(c.piece, LetterCase::Lower), c.lower);
        EXPECT_EQ(piece_from_letter(c.upper), c.piece);
        // With no case rule given, only capitals are read: 'k' yields NO_TAG here, yet KING under
        // LetterCase::Lower.
        EXPECT_EQ(piece_from_letter(c.lower), NO_TAG);
        EXPECT_EQ(piece_from_letter(c.lower, LetterCase::Lower), c.piece);
        EXPECT_EQ(piece_from_letter(c.upper, LetterCase::Lower), NO_TAG);
        // On the board the case carries the colour, so both cases are valid and give different
        // codes.
        EXPECT_EQ(letter_to_code(c.upper), piece_code(WHITE, c.piece));
        EXPECT_EQ(letter_to_code(c.lower), piece_code(BLACK, c.piece));
        EXPECT_EQ(tag_to_letter(piece_code(WHITE, c.piece)), c.upper);
        EXPECT_EQ(tag_to_letter(piece_code(BLACK, c.piece)), c.lower);
    }
    // Every other byte is an empty square, and the readers agree on all 256.
    for (int byte = 0; byte < 256; ++byte) {
        // Where char is signed, bytes from 128 up become negative, so the readers must cope with
        // negative characters too.
        const char ch = static_cast<char>(byte);
        const std::uint8_t code = letter_to_code(ch);
        SCOPED_TRACE(byte);
        EXPECT_EQ(code == EMPTY, letter_to_tag(ch) == NO_TAG);
        // Many bytes map to EMPTY but it prints only as '-', so a byte such as 'x' could not
        // round-trip below.
        if (code == EMPTY) continue;
        EXPECT_EQ(code_piece(code), letter_to_tag(ch));
        EXPECT_EQ(code_colour(code), letter_to_col(ch));
        EXPECT_EQ(tag_to_letter(code), ch);
    }
}

TEST(Util, LetterClassesAndColour) {
    EXPECT_EQ(letter_to_col('k'), BLACK);
    EXPECT_EQ(letter_to_col('K'), WHITE);
    // A character that is no piece also reads as WHITE, so the colour means something only once
    // the letter is known to be a piece.
    EXPECT_EQ(letter_to_col('-'), WHITE);
    for (char ch : std::string("azAZ-")) EXPECT_TRUE(ok_letter(ch)) << ch;
    // The first four are the ASCII neighbours of A, Z, a and z, which catches a range check that
    // is off by one.
    for (char ch : std::string("@[`{ 1")) EXPECT_FALSE(ok_letter(ch)) << ch;
    EXPECT_TRUE(ok_number('1'));
    EXPECT_TRUE(ok_number('8'));
    EXPECT_FALSE(ok_number('0'));
    EXPECT_FALSE(ok_number('9'));
}

TEST(Util, TagToTextNamesEveryTagAndErrtagOtherwise) {
    const char* names[] = {"White", "Black", "King", "Queen", "Rock", "Bishop", "Knight", "Pawn"};
    // The index is the tag's value, so this also fixes the numbering: renumbering the tags breaks
    // it.
    for (Tag t = 0; t < 8; ++t) EXPECT_EQ(tag_to_text(t), names[t]);
    EXPECT_EQ(tag_to_text(8), "ERRTAG");
    EXPECT_EQ(tag_to_text(200), "ERRTAG");
    EXPECT_EQ(tag_to_text(NO_TAG), "ERRTAG");
}

TEST(Util, TagToLetterMarksBlackLowerCase) {
    // White's pieces hold codes 2 to 7 and Black's 8 to 13, six apart: 7 is 'P' and 7 + 6 = 13 is
    // 'p'. Codes 0 and 1 are colour tags, not pieces, and print as '-'.
    const struct {
        std::uint8_t code;
        char letter;
    } cases[] = {
        {2, 'K'}, {7, 'P'}, {8, 'k'},  {9, 'q'},     {13, 'p'},
        {0, '-'}, {1, '-'}, {14, '-'}, {EMPTY, '-'},
    };
    for (const auto& c : cases) {
        // Widened to int because a stream would print a std::uint8_t as a character.
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(tag_to_letter(c.code), c.letter);
    }
}

TEST(Util, SquareLettersAndDigitsRoundTripAndMarkOutOfRange) {
    for (std::uint8_t i = 0; i < 8; ++i) {
        EXPECT_EQ(letter_to_row(row_to_letter(i)), i);
        EXPECT_EQ(letter_to_column(col_to_letter(i)), i);
    }
    EXPECT_EQ(row_to_letter(8), 'X');
    EXPECT_EQ(col_to_letter(255), 'X');
    // Any ok_letter is taken as a row letter, even where it names no file.
    EXPECT_EQ(letter_to_row('A'), 224);
    // The distance from 'a' wraps in eight bits: '-' is 45, 45 - 97 = -52, and 256 - 52 = 204. 'A'
    // gives 224 the same way, whereas characters that fail ok_letter give 255.
    EXPECT_EQ(letter_to_row('-'), 204);
    EXPECT_EQ(row_to_letter(letter_to_row('A')), 'X');
    EXPECT_EQ(letter_to_row('1'), 255);
    EXPECT_EQ(letter_to_column('0'), 255);
    EXPECT_EQ(letter_to_column('9'), 255);
}

TEST(Util, TextToTagUpperCasesInPlaceAndMatchesWhole) {
    const struct {
        const char* text;
        Tag tag;
        const char* after;
    } cases[] = {
        {"black", BLACK, "BLACK"},      {"White", WHITE, "WHITE"},    {"rock", ROCK, "ROCK"},
        {"pawn", PAWN, "PAWN"},         {"Black ", NO_TAG, "BLACK "}, {"", NO_TAG, ""},
        {"WHITE\r", NO_TAG, "WHITE\r"}, {"kni9ht", NO_TAG, "KNI9HT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh copy for each case, since text_to_tag writes to its argument. The text ends up
        // in capitals even when no tag matches, and a trailing space or '\r' is enough to prevent
        // a match.
        std::string text = c.text;
        EXPECT_EQ(text_to_tag(text), c.tag);
        EXPECT_EQ(text, c.after);
    }
}

TEST(Util, LocOperations) {
    LOC* a = LOC_new();
    EXPECT_EQ(LOC_get_row(a), 0);
    EXPECT_EQ(LOC_get_col(a), 0);
    LOCp_set_both(a, 7, 5);
    // The copy has its own storage: equal in content, at another address, and freed separately.
    LOC* b = LOC_alloc(a);
    EXPECT_NE(a, b);
    EXPECT_EQ(fequ_loc(a, b), 1);
    LOCp_set_both(b, 7, 4);
    EXPECT_EQ(fequ_loc(a, b), 0);
    // Row times 8 plus column: 7 * 8 + 5 = 61, which linear_to_matrix splits back into 7 and 5.
    EXPECT_EQ(matrix_to_linear(LOC_get_both(a)), 61);
    LOC c{};
    linear_to_matrix(61, &c);
    EXPECT_EQ(c.row, 7);
    EXPECT_EQ(c.col, 5);
    std::ostringstream out;
    LOC_print(out, a);
    EXPECT_EQ(out.str(), "\n (7,5)\n");
    LOC_free(a);
    LOC_free(b);
    LOC_free(nullptr);
    EXPECT_EQ(not_col(WHITE), BLACK);
    EXPECT_EQ(not_col(BLACK), WHITE);
}

// Every printer writes the same bytes whatever number format the caller's
// stream was left with.
TEST(Printers, IgnoreTheCallersFormatFlags) {
    BM_init();
    const LOC square{7, 5};
    ListNode<std::int32_t>* numbers = new_list<std::int32_t>();
    add_nod_list(numbers, new std::int32_t(-4));
    add_nod_list(numbers, new std::int32_t(26));
    Move move{KNIGHT, {6, 0}, {5, 2}, 1, QUEEN, {7, 0}, BLACK};
    StatePtr state = testing::read_state(testing::read_file(testing::fixture_path("initial.txt")));
    ST_set_move_index(state.get(), 10);
    static MoveTable table{};
    // Sets the lowest and highest bits, so both ends of the 64-bit board are printed.
    table[1][2][3] = 0x8000000000000001u;

    const struct {
        const char* name;
        // The lambdas capture by reference, so the list, move, state and square must outlive this
        // table.
        std::function<void(std::ostream&)> print;
    } printers[] = {
        {"LOC_print", [&](std::ostream& out) { LOC_print(out, &square); }},
        {"print_list", [&](std::ostream& out) { print_list(numbers, out); }},
        {"move_print", [&](std::ostream& out) { move_print(&move, out); }},
        {"BM_print", [&](std::ostream& out) { BM_print(0x8000000000000001u, out); }},
        {"state_print", [&](std::ostream& out) { state_print(state.get(), out); }},
        {"print_all_possible_moves",
         [&](std::ostream& out) { print_all_possible_moves(out, table); }},
    };
    for (const auto& p : printers) {
        SCOPED_TRACE(p.name);
        std::ostringstream plain;
        std::ostringstream flagged;
        // These flags would turn a 26 into 0x1a if a printer let them through.
        flagged << std::hex << std::showbase << std::showpos;
        p.print(plain);
        // The second run prints the same objects, so a printer that altered what it prints would
        // fail here as well.
        p.print(flagged);
        EXPECT_EQ(flagged.str(), plain.str());
    }
    // The list's values came from new, so the callback deletes them. The unary plus turns the
    // lambda into a plain function pointer.
    free_list(
        numbers, +[](std::int32_t* value) { delete value; });
}

}  // namespace
}  // namespace mh
