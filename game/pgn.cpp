/*
 * Checks the tags a user sets and writes one game as PGN text onto the end of a string. The two
 * tag readers share one check: the text form splits its input and passes the halves to the pair
 * form. The writer does not check tags again. It plays the moves through twice from the start,
 * first to learn the result that the tags must state, then to write each move from the position it
 * is made in. Lines are wrapped by a running column, which the caller's emptying of the text
 * leaves undisturbed.
 */
#include "pgn.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "fen.h"
#include "movegen.h"
#include "notation.h"
#include "position_text.h"

namespace mh {

namespace {

constexpr std::size_t kLineMax = 79;
constexpr std::size_t kValueMax = 255;

// The roster's names the user may set, with what stands when they do not.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kRoster = {{
    {"Event", "?"},
    {"Site", "?"},
    {"Date", "????.??.??"},
    {"Round", "?"},
    {"White", "?"},
    {"Black", "?"},
}};

// The value a quote or backslash is escaped in.
void add_tag(std::string& out, std::string_view name, std::string_view value) {
    out += '[';
    out += name;
    out += " \"";
    // A value a"b is written as a\"b, so the quote inside does not end the value early.
    for (const char ch : value) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    out += "\"]\n";
}

// The last tag of that name, if any.
const PgnTag* last_tag(std::span<const PgnTag> tags, std::string_view name) {
    // The result points into the caller's span, which lets pgn_append tell by address whether a
    // tag is the last of its name.
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

bool is_letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Adds a word to the movetext, starting a new line where it would not fit;
// `column` is the length of the line so far.
void add_word(std::string& out, std::size_t& column, std::string_view word) {
    if (column > 0) {
        // The 1 is the space before the word: at column 72 a word of 6 fits exactly (79), one of 7
        // starts a new line.
        if (column + 1 + word.size() > kLineMax) {
            out += '\n';
            column = 0;
        } else {
            out += ' ';
            ++column;
        }
    }
    out += word;
    column += word.size();
}

// Text held before a long game's movetext is handed on.
constexpr std::size_t kDrainAt = 64 * 1024;

}  // namespace

std::string_view game_result(const Position& last) {
    switch (game_status(last)) {
        // The side to move is the one mated, so White to move means Black has won.
        case GameStatus::Checkmate: return last.side == WHITE ? "0-1" : "1-0";
        case GameStatus::Stalemate: return "1/2-1/2";
        case GameStatus::Ongoing: break;
    }
    return "*";
}

std::optional<PgnTag> pgn_tag_from_pair(std::string_view name, std::string_view value,
                                        std::string* error) {
    PgnTag tag{std::string(name), std::string(value)};
    std::string problem;
    // The empty test must come first, as front() on an empty string is undefined.
    const bool name_ok = !tag.name.empty() && is_letter(tag.name.front()) &&
                         std::all_of(tag.name.begin(), tag.name.end(), [](char ch) {
                             return is_letter(ch) || (ch >= '0' && ch <= '9') || ch == '_';
                         });
    if (!name_ok)
        problem = "the name is not letters, digits and \"_\" starting with a letter";
    else if (tag.name == "Result" || tag.name == "SetUp" || tag.name == "FEN")
        problem = "the " + tag.name + " tag comes from the game";
    else if (tag.value.size() > kValueMax)
        problem = "the value is longer than " + std::to_string(kValueMax) + " bytes";
    else if (std::any_of(tag.value.begin(), tag.value.end(), [](char ch) {
                 // Where char is signed, bytes of UTF-8 text from 0x80 up are negative; without
                 // the cast they would count as below 0x20 and be refused.
                 return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
             }))
        problem = "the value holds a control character";
    if (problem.empty()) return tag;
    if (error) *error = quoted_for_message(tag.name + "=" + tag.value) + ": " + problem;
    return std::nullopt;
}

std::optional<PgnTag> pgn_tag_from_text(std::string_view text, std::string* error) {
    const std::size_t equals = text.find('=');
    // Only the first "=" splits, so "Event=a=b" gives the value "a=b"; "=x" gives an empty name,
    // which the pair form refuses.
    if (equals != std::string_view::npos)
        return pgn_tag_from_pair(text.substr(0, equals), text.substr(equals + 1), error);
    if (error) *error = quoted_for_message(text) + ": is not NAME=VALUE";
    return std::nullopt;
}

void pgn_append(std::string& out, const Position& start, std::span<const ChessMove> moves,
                std::span<const PgnTag> tags, const std::function<void(std::string&)>& drain,
                std::span<const std::string> comments) {
    // The result tag comes first and needs the last position.
    Position pos = start;
    for (const ChessMove move : moves) pos = play(pos, move);
    const std::string_view result = game_result(pos);

    for (const auto& [name, unknown] : kRoster) {
        const PgnTag* tag = last_tag(tags, name);
        add_tag(out, name, tag ? std::string_view(tag->value) : unknown);
    }
    add_tag(out, "Result", result);
    if (!(start == initial_position())) {
        add_tag(out, "SetUp", "1");
        add_tag(out, "FEN", fen_text(start));
    }
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const PgnTag& tag = tags[i];
        const bool in_roster = std::any_of(kRoster.begin(), kRoster.end(), [&](const auto& entry) {
            return entry.first == tag.name;
        });
        // A repeated tag is written at its last place: A=1, B=2, A=3 gives B=2, then A=3.
        if (!in_roster && last_tag(tags.subspan(i), tag.name) == &tag)
            add_tag(out, tag.name, tag.value);
    }
    out += '\n';

    std::size_t column = 0;
    pos = start;
    std::string word;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        word.clear();
        // Black's move gets a number only when it opens the game, as in "12... Nf6". Number and
        // move form one word, so no line break parts them.
        if (pos.side == WHITE || i == 0) {
            word = std::to_string(pos.fullmove);
            word += pos.side == WHITE ? ". " : "... ";
        }
        word += san_text(pos, moves[i]);
        add_word(out, column, word);
        // Played only after san_text, which needs the position before the move.
        pos = play(pos, moves[i]);
        // A comment after the move; the next move names its number again.
        if (i < comments.size() && !comments[i].empty()) {
            add_word(out, column, "{" + comments[i] + "}");
            // White's next move is numbered by the loop anyway, so only Black's needs this, and
            // only if one follows.
            if (pos.side == BLACK && i + 1 < moves.size()) {
                word = std::to_string(pos.fullmove) + "...";
                add_word(out, column, word);
                word.clear();
            }
        }
        // Checked between moves, so the text handed on ends with a whole move or comment; what is
        // left at the end stays in out for the caller.
        if (drain && out.size() >= kDrainAt) drain(out);
    }
    add_word(out, column, result);
    out += "\n\n";
}

}  // namespace mh
