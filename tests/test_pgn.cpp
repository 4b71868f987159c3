#include "pgn.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fen.h"
#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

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
        if (word.back() == '.' || word == "1-0" || word == "0-1" || word == "1/2-1/2" ||
            word == "*")
            continue;
        std::string why;
        const std::optional<ChessMove> move = move_from_san(pos, word, &why);
        EXPECT_TRUE(move) << word << ": " << why;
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

TEST(Pgn, WritesTheSevenTagsAndTheMoves) {
    EXPECT_EQ(pgn(game(initial_position(), "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7#")),
              "[Event \"?\"]\n"
              "[Site \"?\"]\n"
              "[Date \"????.??.??\"]\n"
              "[Round \"?\"]\n"
              "[White \"?\"]\n"
              "[Black \"?\"]\n"
              "[Result \"1-0\"]\n"
              "\n"
              "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n"
              "\n");
}

TEST(Pgn, AGameFromAnotherPositionNamesIt) {
    const char* start = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 12";
    EXPECT_EQ(pgn(game(fen(start), "12... Nf6 13. Nc3 Bb4")),
              "[Event \"?\"]\n"
              "[Site \"?\"]\n"
              "[Date \"????.??.??\"]\n"
              "[Round \"?\"]\n"
              "[White \"?\"]\n"
              "[Black \"?\"]\n"
              "[Result \"*\"]\n"
              "[SetUp \"1\"]\n"
              "[FEN \"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 12\"]\n"
              "\n"
              "12... Nf6 13. Nc3 Bb4 *\n"
              "\n");
}

TEST(Pgn, TheResultComesFromTheLastPosition) {
    struct Case {
        const char* name;
        const char* start;
        const char* score;
        const char* movetext;
    };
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
        const std::string result =
            std::string(c.movetext).substr(std::string(c.movetext).rfind(' ') + 1);
        EXPECT_NE(text.find("[Result \"" + result + "\"]\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n\n" + std::string(c.movetext) + "\n\n"), std::string::npos) << text;
    }
}

TEST(Pgn, MovetextLinesStayUnder80Characters) {
    std::ifstream file(MH_SOURCE_DIR "/tests/games/century.san");
    ASSERT_TRUE(file);
    const std::string score((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const std::string text = pgn(game(initial_position(), score));
    const std::string movetext = text.substr(text.find("\n\n") + 2);

    // Each line as full as the next word allows; a move number stays with its move.
    std::istringstream lines(movetext);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line) && !line.empty();) all.push_back(line);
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
            EXPECT_GE(all[i].size() + 1 + next.substr(0, word).size(), 80u);
        }
    }
    // Nothing lost: the same words as the score.
    std::istringstream a(score), b(movetext);
    std::vector<std::string> want{std::istream_iterator<std::string>(a), {}};
    std::vector<std::string> got{std::istream_iterator<std::string>(b), {}};
    EXPECT_EQ(got, want);
}

TEST(Pgn, GamesFollowOneAnother) {
    std::string out;
    pgn_append(out, initial_position(), game(initial_position(), "e4").moves);
    pgn_append(out, initial_position(), game(initial_position(), "d4").moves);
    EXPECT_NE(out.find("1. e4 *\n\n[Event \"?\"]\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 9), "1. d4 *\n\n");
}

}  // namespace
}  // namespace mh
