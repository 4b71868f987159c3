#include "test_move_handler.h"

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "cli.h"
#include "cur_state.h"
#include "move_handler.h"
#include "notation.h"
#include "rules_move.h"

namespace mh {

namespace {

constexpr int kNoMove = 1;
constexpr int kFailure = cli::kUsageError;

// The two positions of the input, read through the one scanner; 0, or the
// status after the message.
int read_positions(const cli::Program& program, cli::Input& input, PositionText& first,
                   PositionText& second) {
    const std::string& name = input.name();
    std::istream& in = input.stream();
    PositionTextReader reader(in);
    switch (reader.read(first)) {
        case ReadStatus::Ok: break;
        case ReadStatus::NoPosition: return program.fail(name, "holds no position");
        case ReadStatus::Incomplete:
            return program.fail(name, unread_position_reason("first position", first));
        case ReadStatus::ReadError: return program.fail(name, "read error: " + cli::errno_text());
    }
    const ReadStatus second_status = reader.read(second);
    if (second_status == ReadStatus::ReadError)
        return program.fail(name, "read error: " + cli::errno_text());
    // A first board that took cells from the next header is the likelier fault.
    if (second_status != ReadStatus::Ok && first.header_among_cells_line != 0)
        return program.fail(name, unread_position_reason("first position", first));
    if (second_status == ReadStatus::NoPosition)
        return program.fail(name, "second position is missing");
    if (second_status == ReadStatus::Incomplete)
        return program.fail(name, unread_position_reason("second position", second));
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
int by_rules(const cli::Program& program, const cli::Input& input, const PositionText& first,
             const PositionText& second, const std::string& out_path) {
    const RulesMove found = rules_move(first, second);
    const std::string where = "first position (line " + std::to_string(first.header_line) + ")";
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
    const cli::Program program("move_handler", "file.in file.out", argc, argv);
    if (const std::optional<int> status = program.help_or_version()) return *status;
    // As designed, any other count of arguments gets the usage line on
    // standard output; "--rules" before the files asks for the rules.
    const bool rules = argc == 4 && std::string_view(argv[1]) == "--rules";
    if (argc != 3 && !rules) return program.usage_mistake_to_stdout();
    const char* in_arg = argv[rules ? 2 : 1];
    const std::string out_path = argv[rules ? 3 : 2];

    BM_init();

    cli::Input input;
    if (!input.open(program, in_arg)) return kFailure;
    if (cli::refuse_output_over_input(program, input, out_path)) return kFailure;
    PositionText first;
    PositionText second;
    if (const int status = read_positions(program, input, first, second)) return status;
    return rules ? by_rules(program, input, first, second, out_path)
                 : by_bitmaps(program, input, first, second, out_path);
}

}  // namespace mh

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);  // standard input is read through its own buffer
    return mh::move_handler_main(argc, argv);
}
