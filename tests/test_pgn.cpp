/*
 * Checks that games come out as exact PGN text and that tags typed by the user are accepted or
 * refused with the exact reason. Most tests turn a score in SAN into a start position and a list
 * of moves by playing it through the rules, then hand both to the writer and compare the tags,
 * movetext and result it appends to a string. Expected strings are compared byte for byte, so a
 * change in spacing, tag order or wording shows up here. The tests share no state beyond the two
 * small helpers, and one of them reads a game from the source tree.
 */
#include "pgn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fen.h"
#include "follower.h"
#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

// The moves are in playing order, each legal in the position reached from start by those before
// it.
struct Game {
    Position start;
    std::vector<ChessMove> moves;
};

// A game from a start position and its moves in SAN; move numbers and
// results among them are skipped.
Game game(const Position& start, std::string_view score) {
    Game g{start, {}};
    Position pos = start;
    std::istringstream words{std::string(score)};
    std::string word;
    while (words >> word) {
        // Numbers are known by their final dot, so "12." and "12..." are both skipped, but they
        // must stand apart from the move: "12.Nf3" would be read as SAN and fail.
        if (word.back() == '.' || word == "1-0" || word == "0-1" || word == "1/2-1/2" ||
            word == "*")
            continue;
        std::string why;
        const std::optional<ChessMove> move = move_from_san(pos, word, &why);
        EXPECT_TRUE(move) << word << ": " << why;
        // EXPECT_TRUE only records the failure, as ASSERT_TRUE cannot be used in a function that
        // returns a value. Without this break the empty optional would be dereferenced below.
        if (!move) break;
        g.moves.push_back(*move);
        pos = play(pos, *move);
    }
    return g;
}

using testing::fen;

std::string pgn(const Game& g) {
    std::string out;
    pgn_append(out, g.start, g.moves);
    return out;
}

TEST(Pgn, WritesTheTagsThenTheMoves) {
    const std::string roster_unknown =
        "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
        "[White \"?\"]\n[Black \"?\"]\n";
    // Black is to move at move 12, so the movetext has to open with "12..." and not with "1.".
    const char* later = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 12";
    struct Case {
        const char* name;
        Position start;
        const char* score;
        std::vector<PgnTag> tags;
        std::string text;
    };
    // The result is written twice, in the Result tag and as the last word of the movetext, and the
    // two must agree. A game without moves still gets its result word, here a lone "*".
    const Case cases[] = {
        {"the roster, unknown",
         initial_position(),
         "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7#",
         {},
         roster_unknown + "[Result \"1-0\"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n\n"},
        {"from another position",
         fen(later),
         "12... Nf6 13. Nc3 Bb4",
         {},
         roster_unknown + "[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"" + later +
             "\"]\n\n12... Nf6 13. Nc3 Bb4 *\n\n"},
        {"the user's tags: roster in its order, others after, last of a name counts",
         initial_position(),
         "e4",
         {{"Annotator", "me"},
          {"Black", "Count Isouard"},
          {"Date", "1858.??.??"},
          {"White", "Paul Morphy"},
          {"Event", "Paris \"Opera\" C:\\"},
          {"Annotator", "we"},
          {"Round", "-"},
          {"Site", "Paris FRA"},
          {"TimeControl", "-"}},
         "[Event \"Paris \\\"Opera\\\" C:\\\\\"]\n[Site \"Paris FRA\"]\n[Date \"1858.??.??\"]\n"
         "[Round \"-\"]\n[White \"Paul Morphy\"]\n[Black \"Count Isouard\"]\n"
         "[Result \"*\"]\n[Annotator \"we\"]\n[TimeControl \"-\"]\n\n1. e4 *\n\n"},
        {"the user's tags after the set-up",
         fen(later),
         "",
         {{"Event", "e"}, {"Opening", "Two Knights"}},
         "[Event \"e\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
         "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"" +
             std::string(later) + "\"]\n[Opening \"Two Knights\"]\n\n*\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Game g = game(c.start, c.score);
        std::string out;
        pgn_append(out, g.start, g.moves, c.tags);
        EXPECT_EQ(out, c.text);
    }
}

TEST(Pgn, ReadsATagFromTheCommandLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* tag_name;  // nullptr: refused, with `value` the reason
        std::string value;
    };
    // The length limit counts the value alone: 255 bytes pass and 256 do not, while the reason
    // gives the size of the whole text, 6 for "Event=" plus 256, that is 262. The UTF-8 literals
    // are split after \xb8 because the "be" that follows would be read as more hex digits of the
    // escape.
    const Case cases[] = {
        {"a roster tag", "White=Paul Morphy", "White", "Paul Morphy"},
        {"an empty value", "Round=", "Round", ""},
        {"an = in the value", "Event=a=b", "Event", "a=b"},
        {"quotes, kept for the writer", R"(Site="x"\)", "Site", R"("x"\)"},
        {"UTF-8",
         "Site=K\xc3\xb8"
         "benhavn",
         "Site",
         "K\xc3\xb8"
         "benhavn"},
        {"longest value", "Event=" + std::string(255, 'e'), "Event", std::string(255, 'e')},
        {"no =", "White", nullptr, "\"White\": is not NAME=VALUE"},
        {"no name", "=x", nullptr,
         "\"=x\": the name is not letters, digits and \"_\" starting with a letter"},
        {"a blank in the name", "Time Control=x", nullptr,
         "\"Time Control=x\": the name is not letters, digits and \"_\" starting with a letter"},
        {"a digit first", "1Event=x", nullptr,
         "\"1Event=x\": the name is not letters, digits and \"_\" starting with a letter"},
        {"the result", "Result=1-0", nullptr, "\"Result=1-0\": the Result tag comes from the game"},
        {"the start", "FEN=8/8/8/8/8/8/8/8 w - - 0 1", nullptr,
         "\"FEN=8/8/8/8/8/8/8/8 w - - 0 1\": the FEN tag comes from the game"},
        {"a newline", "Event=a\nb", nullptr,
         "\"Event=a\\x0ab\": the value holds a control character"},
        {"a tab", "Event=a\tb", nullptr, "\"Event=a\\tb\": the value holds a control character"},
        {"too long", "Event=" + std::string(256, 'e'), nullptr,
         "\"Event=eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee...\" (262 bytes): the value is longer than "
         "255 "
         "bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<PgnTag> tag = pgn_tag_from_text(c.text, &why);
        if (c.tag_name) {
            // Must be an ASSERT: it leaves the test before the empty optional is dereferenced
            // below.
            ASSERT_TRUE(tag) << why;
            EXPECT_EQ(tag->name, c.tag_name);
            EXPECT_EQ(tag->value, c.value);
        } else {
            EXPECT_FALSE(tag);
            EXPECT_EQ(why, c.value);
        }
    }
    // A name and a value given apart are checked alike; a name holding "="
    // is refused, not split into another tag.
    std::string why;
    EXPECT_TRUE(pgn_tag_from_pair("Event", "a=b", &why)) << why;
    EXPECT_FALSE(pgn_tag_from_pair("Event=x", "y", &why));
    // The reason quotes name and value joined by "=", as if they had been typed as one text, so
    // "Event=x" and "y" appear as "Event=x=y".
    EXPECT_EQ(why,
              "\"Event=x=y\": the name is not letters, digits and \"_\" starting with a letter");
    EXPECT_FALSE(pgn_tag_from_pair("Result", "1-0", &why));
    EXPECT_EQ(why, "\"Result=1-0\": the Result tag comes from the game");
}

TEST(Pgn, TheResultComesFromTheLastPosition) {
    struct Case {
        const char* name;
        const char* start;
        const char* score;
        const char* movetext;
    };
    // The second and third cases start from the same board: only after Kg6 is Black stalemated.
    // The last case sets up that stalemate with Black to move, so the draw must be found without a
    // move being played.
    const Case cases[] = {
        {"White is mated", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "f3 e5 g4 Qh4#", "1. f3 e5 2. g4 Qh4# 0-1"},
        {"stalemate", "7k/5Q2/8/6K1/8/8/8/8 w - - 0 1", "Kg6", "1. Kg6 1/2-1/2"},
        {"no move at all", "7k/5Q2/8/6K1/8/8/8/8 w - - 0 1", "", "*"},
        {"stalemated at the start", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "1/2-1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = pgn(game(fen(c.start), c.score));
        // The result is the last word of the expected movetext, "0-1" in the first case. For "*"
        // alone rfind returns npos, and npos + 1 wraps round to 0, so the whole string is taken.
        const std::string result =
            std::string(c.movetext).substr(std::string(c.movetext).rfind(' ') + 1);
        EXPECT_NE(text.find("[Result \"" + result + "\"]\n"), std::string::npos) << text;
        // The blank lines on both sides pin the movetext down as a whole: nothing may stand before
        // its first word or after its result.
        EXPECT_NE(text.find("\n\n" + std::string(c.movetext) + "\n\n"), std::string::npos) << text;
    }
}

TEST(Pgn, MovetextLinesStayUnder80Characters) {
    std::ifstream file(MH_SOURCE_DIR "/tests/games/century.san");
    ASSERT_TRUE(file);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string score((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const std::string text = pgn(game(initial_position(), score));
    // The first blank line ends the tags, so the movetext starts two characters after it is found.
    const std::string movetext = text.substr(text.find("\n\n") + 2);

    // Each line as full as the next word allows; a move number stays with its move.
    std::istringstream lines(movetext);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line) && !line.empty();) all.push_back(line);
    // Keeps the loop below from passing on next to no lines.
    ASSERT_GT(all.size(), 5u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]);
        EXPECT_LT(all[i].size(), 80u);
        EXPECT_NE(all[i].back(), '.');
        if (i + 1 < all.size()) {
            const std::string next = all[i + 1];
            const std::size_t word = next[next.find(' ') - 1] == '.'
                                         ? next.find(' ', next.find(' ') + 1)
                                         : next.find(' ');
            // The next word, or a number with its move, must not have fitted on this line. With
            // "12. Nf3" next, a line of 72 characters passes, as 72 + 1 + 7 is 80; one of 71
            // fails, as there was still room.
            EXPECT_GE(all[i].size() + 1 + next.substr(0, word).size(), 80u);
        }
    }
    // Nothing lost: the same words as the score.
    std::istringstream a(score), b(movetext);
    // The second argument, {}, is the end-of-stream iterator. Words are split at any whitespace,
    // so line breaks do not count, but the file must hold the move numbers and the result just as
    // the writer gives them.
    std::vector<std::string> want{std::istream_iterator<std::string>(a), {}};
    std::vector<std::string> got{std::istream_iterator<std::string>(b), {}};
    EXPECT_EQ(got, want);
}

TEST(Pgn, GamesFollowOneAnother) {
    std::string out;
    pgn_append(out, initial_position(), game(initial_position(), "e4").moves);
    pgn_append(out, initial_position(), game(initial_position(), "d4").moves);
    EXPECT_NE(out.find("1. e4 *\n\n[Event \"?\"]\n"), std::string::npos) << out;
    // The last 9 characters are the 7 of "1. d4 *" and two newlines: numbering starts again at 1
    // for the second game.
    EXPECT_EQ(out.substr(out.size() - 9), "1. d4 *\n\n");
}

// A long game goes out in pieces, each drained before the text held grows
// much past the limit, and the pieces together are the text written whole.
TEST(Pgn, ALongGameGoesOutInPieces) {
    std::string score;
    // Each round brings both knights home, so the same four moves are legal again: 5000 rounds
    // make 20000 plies.
    for (int i = 0; i < 5000; ++i) score += "Nf3 Nf6 Ng1 Ng8 ";
    const Game g = game(initial_position(), score);
    ASSERT_EQ(g.moves.size(), 20000u);
    const std::string whole = pgn(g);

    std::string out = "earlier games\n";
    std::string pieces;
    std::size_t largest = 0;
    int drained = 0;
    // The callback gets the text held so far, including what was in out before the call, and has
    // to empty it; otherwise the next piece would repeat this one.
    pgn_append(out, g.start, g.moves, {}, [&](std::string& text) {
        largest = std::max(largest, text.size());
        pieces += text;
        text.clear();
        ++drained;
    });
    // What was written since the last drain is still in out and has to be added by hand.
    pieces += out;
    // The moves take about 80000 bytes and the numbers about 58900 more, together over twice 64
    // KiB, so at least two drains are due.
    EXPECT_GE(drained, 2);
    EXPECT_LT(largest, 64u * 1024 + 100);
    EXPECT_EQ(pieces, "earlier games\n" + whole);
}

// A comment after a move; Black's move after it names its number again.
// The follower's comments: how long each move took, where the times are
// known, and the moves a board fitted as well.
TEST(Pgn, CommentsAfterMoves) {
    const Game g = game(initial_position(), "e4 e5 Nf3 Nc6 Bb5");
    std::string out;
    // One entry per move in order: an empty string writes no braces, and the fifth move, beyond
    // the end of the list, gets no comment either.
    const std::vector<std::string> comments = {"a", "", "b", "c"};
    pgn_append(out, g.start, g.moves, {}, {}, comments);
    EXPECT_NE(out.find("\n1. e4 {a} 1... e5 2. Nf3 {b} 2... Nc6 {c} 3. Bb5 *\n"), std::string::npos)
        << out;

    GameRecord record;
    record.start = g.start;
    record.moves = g.moves;
    record.start_time = 10;
    // A move's time runs from the last time known, rounded to whole seconds: 17.4 - 10 gives 7 and
    // 20 - 17.4 gives 3. The third move is passed over, so the fourth counts from 20: 3680
    // seconds, or 1:01:20.
    record.times = {17.4, 20, -1, 3700};  // the third not known, the fifth not kept
    // The other moves that fitted are kept per ply in the form "e7e6" and come out in SAN, "e6".
    // The list may be shorter than the moves.
    record.alike = {{}, {"e7e6"}};
    EXPECT_EQ(move_comments(record),
              (std::vector<std::string>{"[%emt 0:00:07]", "[%emt 0:00:03] also fits: e6", "",
                                        "[%emt 1:01:20]", ""}));
    EXPECT_TRUE(move_comments(GameRecord{}).empty());
}

}  // namespace
}  // namespace mh
