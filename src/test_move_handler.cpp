#include "test_move_handler.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "cur_state.h"
#include "fen.h"
#include "move_handler.h"
#include "notation.h"
#include "rules_move.h"

namespace mh {

namespace {

constexpr int kNoMove = 1;
constexpr int kFailure = cli::kUsageError;

constexpr std::string_view kHelp =
    "Works out the move between the two positions in file.in and writes it to file.out,\n"
    "with a trace of the work on standard output (\"-\" as file.in: standard input).\n"
    "A position is a position text (a line naming the side to move after \">\", then\n"
    "64 cells) or a FEN line (its placement alone: White to move).\n"
    "  --rules      find the one legal move between them, of any piece, and print it\n"
    "               in SAN and UCI as the trace\n"
    "  -h, --help   print this help\n"
    "  --version    print the version\n";

// One position of the input: a position text, or a FEN line, read as the
// text of its placement and side and kept whole for --rules.
struct InputPosition {
    PositionText text;
    std::optional<Position> fen;
    bool fen_gives_en_passant = false;  // the FEN has its fourth field
    std::string malformed;              // why a FEN line could not be read
};

// How the reading of one position ended.
enum class Read { Ok, NoPosition, Incomplete, Malformed, ReadError };

std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The cells and side word of a FEN's position, as a position text holds them.
void fen_as_text(const Position& pos, long line, PositionText& text) {
    text.side_word = pos.side == WHITE ? "WHITE" : "BLACK";
    text.header_line = line;
    text.last_line = line;
    text.header_among_cells_line = 0;
    for (int cell = 0; cell < 64; ++cell)
        text.cells[static_cast<std::size_t>(cell)] = tag_to_letter(pos.board[cell_square(cell)]);
}

// The next position: a line holding ">" starts a position text, a line that
// is a FEN (or its placement alone, White to move) is one; other lines are
// passed over, as before a header.
Read read_position(PositionTextReader& reader, std::istream& in, InputPosition& out) {
    std::string line;
    for (;;) {
        const long number = reader.line_number();
        if (!reader.read_line(line)) return in.bad() ? Read::ReadError : Read::NoPosition;
        if (line.find('>') != std::string::npos) {
            out.fen.reset();
            switch (reader.read_after_header(line, out.text)) {
                case ReadStatus::Ok: return Read::Ok;
                case ReadStatus::ReadError: return Read::ReadError;
                default: return Read::Incomplete;
            }
        }
        const std::string_view fen = trimmed(line);
        if (fen.find('/') == std::string_view::npos || !looks_like_fen(fen)) continue;
        std::string why;
        out.fen = placement_from_fen_line(fen, nullptr, &why);
        if (!out.fen) {
            out.malformed = "line " + std::to_string(number) + ": malformed FEN: " + why;
            return Read::Malformed;
        }
        std::size_t fields = 0;
        for (std::size_t at = 0; at < fen.size();) {
            const std::size_t start = fen.find_first_not_of(" \t", at);
            if (start == std::string_view::npos) break;
            ++fields;
            at = fen.find_first_of(" \t", start);
        }
        out.fen_gives_en_passant = fields >= 4;
        fen_as_text(*out.fen, number, out.text);
        return Read::Ok;
    }
}

// The two positions of the input; 0, or the status after the message.
int read_positions(const cli::Program& program, cli::Input& input, InputPosition& first,
                   InputPosition& second) {
    const std::string& name = input.name();
    std::istream& in = input.stream();
    PositionTextReader reader(in);
    switch (read_position(reader, in, first)) {
        case Read::Ok: break;
        case Read::NoPosition: return program.fail(name, "holds no position");
        case Read::Incomplete:
            return program.fail(name, unread_position_reason("first position", first.text));
        case Read::Malformed: return program.fail(name, first.malformed);
        case Read::ReadError: return program.fail(name, "read error: " + cli::errno_text());
    }
    const Read second_status = read_position(reader, in, second);
    if (second_status == Read::ReadError)
        return program.fail(name, "read error: " + cli::errno_text());
    // A first board that took cells from the next header is the likelier fault.
    if (second_status != Read::Ok && first.text.header_among_cells_line != 0)
        return program.fail(name, unread_position_reason("first position", first.text));
    if (second_status == Read::NoPosition) return program.fail(name, "second position is missing");
    if (second_status == Read::Incomplete)
        return program.fail(name, unread_position_reason("second position", second.text));
    if (second_status == Read::Malformed) return program.fail(name, second.malformed);
    if (in.bad()) return program.fail(name, "read error");
    input.close();
    return 0;
}

std::string side_word_problem(const PositionText& first) {
    return "first position (line " + std::to_string(first.header_line) + "): side to move " +
           quoted_for_message(first.side_word) + " is neither WHITE nor BLACK";
}

// As designed: the move of a piece other than a pawn, found by comparing
// bitmaps, with the trace on standard output.
int by_bitmaps(const cli::Program& program, const cli::Input& input, const PositionText& first,
               const PositionText& second, const std::string& out_path) {
    StatePtr before(state_from_text(first));
    StatePtr after(state_from_text(second));
    const Tag side = ST_get_col_on_move(before.get());
    if (side != WHITE && side != BLACK) return program.fail(input.name(), side_word_problem(first));

    std::ofstream out;
    if (!cli::create_output(program, out_path, out)) return kFailure;

    cur_state_set(before.release());
    NoMove why{};
    Tag piece = NO_TAG;
    MovePtr move(determine_move(after.get(), std::cout, &why, &piece));
    cur_state_free();
    if (move == nullptr)
        return program.report(input.name(), "no move determined: " + no_move_reason(why, piece),
                              kNoMove);
    move_print(move.get(), out);
    return cli::finish_output(program, out_path, out) ? 0 : kFailure;
}

// With --rules: the one legal move between the positions, every kind of
// move; the trace is one line, the move in SAN and UCI.
int by_rules(const cli::Program& program, const cli::Input& input, const InputPosition& first,
             const PositionText& second, const std::string& out_path) {
    const RulesMove found = first.fen ? rules_move(*first.fen, second, !first.fen_gives_en_passant)
                                      : rules_move(first.text, second);
    const std::string where =
        "first position (line " + std::to_string(first.text.header_line) + ")";
    if (found.outcome == RulesMove::Outcome::Unplayable) {
        // The side word's reason names the word; the others are the board's.
        const bool side_word = found.reason.starts_with("side to move");
        return program.fail(input.name(), side_word
                                              ? where + ": " + found.reason
                                              : where + " cannot be played from: " + found.reason);
    }
    std::ofstream out;
    if (!cli::create_output(program, out_path, out)) return kFailure;
    if (found.outcome == RulesMove::Outcome::NoMove)
        return program.report(
            input.name(), "no legal move leads to the second position; " + found.reason, kNoMove);
    std::cout << san_text(found.from, found.move) << ' ' << uci_text(found.move) << '\n';
    move_print(found.record.get(), out);
    return cli::finish_output(program, out_path, out) ? 0 : kFailure;
}

}  // namespace

int move_handler_main(int argc, char* argv[]) {
    const cli::Program program("move_handler", "file.in file.out", argc, argv, kHelp);
    bool rules = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!cli::is_option(arg)) {
            files.push_back(argv[i]);
        } else if (arg == "--rules") {
            rules = true;
        } else if (arg == "-h" || arg == "--help") {
            program.print_help();
            return 0;
        } else if (arg == "--version") {
            program.print_version();
            return 0;
        } else {
            return program.unknown_option(arg);
        }
    }
    // As designed, any other count of files gets the usage line on
    // standard output.
    if (files.size() != 2) return program.usage_mistake_to_stdout();
    const char* in_arg = files[0];
    const std::string out_path = files[1];

    BM_init();

    cli::Input input;
    if (!input.open(program, in_arg)) return kFailure;
    if (cli::refuse_output_over_input(program, input, out_path)) return kFailure;
    InputPosition first;
    InputPosition second;
    if (const int status = read_positions(program, input, first, second)) return status;
    return rules ? by_rules(program, input, first, second.text, out_path)
                 : by_bitmaps(program, input, first.text, second.text, out_path);
}

}  // namespace mh

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);  // standard input is read through its own buffer
    return mh::move_handler_main(argc, argv);
}
