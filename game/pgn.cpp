#include "pgn.h"

#include "fen.h"
#include "movegen.h"
#include "notation.h"

namespace mh {

namespace {

constexpr std::size_t kLineMax = 79;

void add_tag(std::string& out, std::string_view name, std::string_view value) {
    out += '[';
    out += name;
    out += " \"";
    out += value;
    out += "\"]\n";
}

// Adds a word to the movetext, starting a new line where it would not fit.
void add_word(std::string& out, std::size_t& line_start, std::string_view word) {
    if (out.size() > line_start) {
        if (out.size() - line_start + 1 + word.size() > kLineMax) {
            out += '\n';
            line_start = out.size();
        } else {
            out += ' ';
        }
    }
    out += word;
}

}  // namespace

std::string_view game_result(const Position& last) {
    switch (game_status(last)) {
        case GameStatus::Checkmate: return last.side == WHITE ? "0-1" : "1-0";
        case GameStatus::Stalemate: return "1/2-1/2";
        case GameStatus::Ongoing: break;
    }
    return "*";
}

void pgn_append(std::string& out, const Position& start, std::span<const ChessMove> moves) {
    // The movetext first: the result tag needs the last position.
    std::string text;
    std::size_t line_start = 0;
    Position pos = start;
    std::string word;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        word.clear();
        if (pos.side == WHITE || i == 0) {
            word = std::to_string(pos.fullmove);
            word += pos.side == WHITE ? ". " : "... ";
        }
        word += san_text(pos, moves[i]);
        add_word(text, line_start, word);
        pos = play(pos, moves[i]);
    }
    const std::string_view result = game_result(pos);
    add_word(text, line_start, result);

    add_tag(out, "Event", "?");
    add_tag(out, "Site", "?");
    add_tag(out, "Date", "????.??.??");
    add_tag(out, "Round", "?");
    add_tag(out, "White", "?");
    add_tag(out, "Black", "?");
    add_tag(out, "Result", result);
    if (!(start == initial_position())) {
        add_tag(out, "SetUp", "1");
        add_tag(out, "FEN", fen_text(start));
    }
    out += '\n';
    out += text;
    out += "\n\n";
}

}  // namespace mh
