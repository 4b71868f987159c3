// replay [--pgn FILE] [--uci | --records] [--strict] FILE: the moves that
// lead from each position of a sequence to the next (see README).
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "notation.h"
#include "pgn.h"
#include "records.h"
#include "replay.h"

namespace {

using namespace mh;

constexpr int kUnmatched = 1;
constexpr int kFailure = 2;
constexpr std::size_t kFlushAt = 1 << 16;
constexpr const char* kUsage =
    "usage: replay [--pgn FILE] [--tag NAME=VALUE]... [--uci | --records] [--strict] [--flip] "
    "FILE|-";

std::string errno_text() { return std::generic_category().message(errno); }

int fail(std::string_view name, long line, std::string_view reason) {
    std::cerr << "replay: " << name << ": ";
    if (line > 0) std::cerr << "line " << line << ": ";
    std::cerr << reason << '\n';
    return kFailure;
}

int usage_error(std::string_view reason) {
    std::cerr << "replay: " << reason << "; " << kUsage << '\n';
    return kFailure;
}

void flush(std::string& out) {
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
}

// The segments that are games: those with a move; the first when none has.
std::vector<const Segment*> games(const Replay& replay) {
    std::vector<const Segment*> found;
    for (const Segment& segment : replay.segments())
        if (!segment.moves.empty()) found.push_back(&segment);
    if (found.empty()) found.push_back(&replay.segments().front());
    return found;
}

void append_uci(std::string& out, const std::vector<const Segment*>& games) {
    for (const Segment* game : games) {
        for (std::size_t i = 0; i < game->moves.size(); ++i) {
            if (i > 0) out += ' ';
            out += uci_text(game->moves[i]);
        }
        out += '\n';
    }
}

void print_records(const std::vector<const Segment*>& games) {
    bool first_game = true;
    for (const Segment* game : games) {
        if (!first_game) std::cout << '\n';
        first_game = false;
        Position pos = game->start;
        for (const ChessMove move : game->moves) {
            MovePtr record(move_record(pos, move));
            move_print(record.get(), std::cout);
            std::cout << '\n';
            pos = play(pos, move);
        }
    }
}

// The PGN file is written beside its place under a temporary name and only
// renamed into place when complete: an error leaves no half-made file, and
// whatever was there before stays.
class PgnOutput {
public:
    explicit PgnOutput(std::string path) : path_(std::move(path)), part_(path_ + ".part") {}
    PgnOutput(const PgnOutput&) = delete;
    PgnOutput& operator=(const PgnOutput&) = delete;
    ~PgnOutput() {
        if (file_.is_open()) {
            file_.close();
            std::error_code ignored;
            std::filesystem::remove(part_, ignored);
        }
    }

    bool open(std::string& why) {
        file_.open(part_, std::ios::binary | std::ios::trunc);
        if (!file_) why = "cannot create: " + errno_text();
        return static_cast<bool>(file_);
    }
    bool finish(const std::vector<const Segment*>& games, const std::vector<PgnTag>& tags,
                std::string& why) {
        std::string text;
        for (const Segment* game : games) pgn_append(text, game->start, game->moves, tags);
        file_.write(text.data(), static_cast<std::streamsize>(text.size()));
        file_.flush();
        if (!file_) {
            why = "cannot write: " + errno_text();
            return false;
        }
        file_.close();
        std::error_code ec;
        std::filesystem::rename(part_, path_, ec);
        if (ec) {
            why = "cannot write: " + ec.message();
            std::filesystem::remove(part_, ec);
            return false;
        }
        return true;
    }

private:
    std::string path_;
    std::string part_;
    std::ofstream file_;
};

}  // namespace

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    std::string in_arg;
    std::string pgn_path;
    bool have_input = false, uci = false, records = false, strict = false, flip = false;
    std::vector<PgnTag> tags;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage << "\n"
                      << "Prints the moves that lead from each position of FILE to the next.\n"
                      << "  --pgn FILE  also write the game as PGN to FILE\n"
                      << "  --uci       print only the UCI moves of the main line\n"
                      << "  --records   print each move of the main line as a move record\n"
                      << "  --strict    stop at the first position that no move leads to\n"
                      << "  --tag NAME=VALUE  set a tag of the PGN (Event, Site, Date, ...)\n"
                      << "  --flip      the boards are written from Black's side\n";
            return 0;
        }
        if (arg == "--version") {
            std::cout << "replay " << MH_VERSION << '\n';
            return 0;
        }
        if (arg == "--pgn") {
            if (++i == argc) return usage_error("--pgn needs a file name");
            pgn_path = argv[i];
            if (pgn_path.empty()) return usage_error("--pgn needs a file name");
        } else if (arg == "--uci") {
            uci = true;
        } else if (arg == "--records") {
            records = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--flip") {
            flip = true;
        } else if (arg == "--tag") {
            std::string why;
            std::optional<PgnTag> tag =
                ++i < argc ? pgn_tag_from_text(argv[i], &why) : std::nullopt;
            if (!tag) return usage_error(i < argc ? "--tag " + why : "--tag needs NAME=VALUE");
            tags.push_back(std::move(*tag));
        } else if (arg.size() > 1 && arg.front() == '-') {
            return usage_error("unknown option " + std::string(arg));
        } else if (have_input) {
            return usage_error("more than one input file");
        } else {
            in_arg = arg;
            have_input = true;
        }
    }
    if (!have_input) return usage_error("no input file");
    if (uci && records) return usage_error("--uci and --records exclude each other");

    const bool from_stdin = in_arg == "-";
    const std::string name = from_stdin ? "standard input" : in_arg;
    std::error_code ec;
    if (!pgn_path.empty() &&
        std::filesystem::equivalent(from_stdin ? "/dev/stdin" : in_arg, pgn_path, ec))
        return fail(pgn_path, 0, "is the input file; refusing to overwrite it");
    if (!from_stdin && std::filesystem::is_directory(in_arg, ec))
        return fail(name, 0, "is a directory");

    std::unique_ptr<PgnOutput> pgn;
    if (!pgn_path.empty()) {
        pgn = std::make_unique<PgnOutput>(pgn_path);
        std::string why;
        if (!pgn->open(why)) return fail(pgn_path, 0, why);
    }

    static char in_buffer[1 << 20];
    std::ifstream file;
    if (!from_stdin) {
        file.rdbuf()->pubsetbuf(in_buffer, sizeof in_buffer);
        file.open(in_arg, std::ios::binary);
        if (!file) return fail(name, 0, "cannot open: " + errno_text());
    }
    std::istream& in = from_stdin ? std::cin : file;

    SnapshotReader reader(in, flip);
    Snapshot snapshot;
    if (!reader.next(snapshot)) {
        if (reader.failed()) return fail(name, reader.error().line, reader.error().reason);
        return fail(name, 0, "holds fewer than two positions");
    }
    if (!snapshot.playable)
        return fail(name, snapshot.line,
                    "the first position cannot be played from: " + snapshot.problem);

    Replay replay(snapshot.pos, strict);
    const bool listing = !uci && !records;
    long positions = 1;
    std::string out;
    out.reserve(kFlushAt + 4096);
    if (listing && reader.turned_round()) out += "# boards seen from Black's side: turned round\n";
    std::string message;
    while (!replay.stopped() && reader.next(snapshot)) {
        ++positions;
        const Step& step = replay.add(snapshot);
        if (listing) append_listing(out, step, replay.current());
        if (step.kind == Step::Kind::NoMatch) {
            flush(out);
            std::cout.flush();
            message = "step " + std::to_string(step.number) + ": ";
            append_note(message, step);
            fail(name, step.line, message);
        }
        if (out.size() >= kFlushAt) flush(out);
    }
    if (reader.failed()) {
        flush(out);
        std::cout.flush();
        return fail(name, reader.error().line, reader.error().reason);
    }
    if (positions < 2) return fail(name, 0, "holds fewer than two positions");

    const std::vector<const Segment*> found = games(replay);
    if (uci) append_uci(out, found);
    flush(out);
    if (records) print_records(found);
    std::cout.flush();
    if (!std::cout) return fail("standard output", 0, "write error");

    if (pgn) {
        std::string why;
        if (!pgn->finish(found, tags, why)) return fail(pgn_path, 0, why);
    }
    return replay.unmatched() > 0 ? kUnmatched : 0;
}
