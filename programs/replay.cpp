// replay [--pgn FILE] [--uci | --records] [--strict]
//        [--live [--settle SECONDS] [--occupancy [--start FEN] [--promote q|r|b|n]]]
// FILE: the moves that lead from each position of a sequence to the next
// (see README).
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli.h"
#include "fen.h"
#include "live.h"
#include "notation.h"
#include "occupancy.h"
#include "pgn.h"
#include "records.h"
#include "replay.h"

namespace {

using namespace mh;

constexpr int kUnmatched = 1;
constexpr int kFailure = 2;
constexpr std::size_t kFlushAt = 1 << 16;
constexpr std::string_view kArguments =
    "[--pgn FILE] [--tag NAME=VALUE]... [--uci | --records] [--strict] [--flip] "
    "[--live [--settle SECONDS] [--occupancy [--start FEN] [--promote q|r|b|n]]] FILE|-";

using cli::errno_text;

// The program's command-line conventions, shared with the other programs.
const cli::Program* program = nullptr;

int fail(std::string_view name, long line, std::string_view reason) {
    if (line <= 0) return program->fail(name, reason);
    return program->fail(name, "line " + std::to_string(line) + ": " + std::string(reason));
}

int usage_error(std::string_view reason) { return program->usage_mistake(reason); }

std::string help_text() {
    return "Prints the moves that lead from each position of FILE to the next.\n"
           "  --pgn FILE        also write the games as PGN to FILE\n"
           "  --uci             print only the UCI moves of each game\n"
           "  --records         print each move of each game as a move record\n"
           "  --strict          stop at the first position that no move leads to\n"
           "  --tag NAME=VALUE  set a tag of the PGN (Event, Site, Date, ...)\n"
           "  --flip            the boards are written from Black's side\n"
           "  --live            follow a board that reports every change\n"
           "  --settle SECONDS  with --live: how long a board that fits nothing\n"
           "                    must stand before it is reported (default " +
           std::to_string(static_cast<int>(DEFAULT_SETTLE_SECONDS)) +
           ")\n"
           "  --occupancy       with --live: the boards show only which squares are\n"
           "                    occupied (also lines of 64 cells 0 or 1)\n"
           "  --start FEN       with --occupancy: the game starts from FEN, not from\n"
           "                    the initial position\n"
           "  --promote PIECE   with --occupancy: pawns promote to q, r, b or n\n"
           "                    (default q)\n";
}

struct Options {
    std::string input;  // "-": standard input
    std::string pgn_path;
    bool uci = false;
    bool records = false;
    bool strict = false;
    bool live = false;
    bool flip = false;  // boards written from Black's side
    std::vector<PgnTag> tags;
    double settle_seconds = DEFAULT_SETTLE_SECONDS;
    bool occupancy = false;  // the boards show only which squares are occupied
    std::optional<Position> start;
    Tag promote = QUEEN;
};

// The options; an exit status when the program ends here (help, version,
// a mistake).
std::optional<int> parse_options(int argc, char* argv[], Options& options) {
    bool have_input = false;
    bool settle_given = false;
    bool promote_or_start = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            program->print_help();
            return 0;
        }
        if (arg == "--version") {
            program->print_version();
            return 0;
        }
        if (arg == "--pgn") {
            if (++i == argc) return usage_error("--pgn needs a file name");
            options.pgn_path = argv[i];
            if (options.pgn_path.empty()) return usage_error("--pgn needs a file name");
        } else if (arg == "--settle") {
            if (++i == argc) return usage_error("--settle needs a number of seconds");
            char* end = nullptr;
            const double seconds = std::strtod(argv[i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds >= 0) || seconds > 86400)
                return usage_error("--settle needs a number of seconds from 0 to 86400, not \"" +
                                   std::string(argv[i]) + "\"");
            options.settle_seconds = seconds;
            settle_given = true;
        } else if (arg == "--uci") {
            options.uci = true;
        } else if (arg == "--records") {
            options.records = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--live") {
            options.live = true;
        } else if (arg == "--flip") {
            options.flip = true;
        } else if (arg == "--occupancy") {
            options.occupancy = true;
        } else if (arg == "--start") {
            if (++i == argc) return usage_error("--start needs a FEN");
            std::string why;
            options.start = position_from_fen(argv[i], &why);
            if (!options.start) return usage_error("--start: " + why);
            promote_or_start = true;
        } else if (arg == "--promote") {
            const std::string_view piece = ++i < argc ? std::string_view(argv[i]) : "";
            if (piece.size() != 1 || piece.find_first_of("qrbn") != 0)
                return usage_error("--promote needs q, r, b or n");
            options.promote = letter_to_tag(static_cast<char>(piece[0] - 'a' + 'A'));
            promote_or_start = true;
        } else if (arg == "--tag") {
            std::string why;
            std::optional<PgnTag> tag =
                ++i < argc ? pgn_tag_from_text(argv[i], &why) : std::nullopt;
            if (!tag) return usage_error(i < argc ? "--tag " + why : "--tag needs NAME=VALUE");
            options.tags.push_back(std::move(*tag));
        } else if (arg.size() > 1 && arg.front() == '-') {
            return usage_error("unknown option " + std::string(arg));
        } else if (have_input) {
            return usage_error("more than one input file");
        } else {
            options.input = arg;
            have_input = true;
        }
    }
    if (!have_input) return usage_error("no input file");
    if (options.uci && options.records)
        return usage_error("--uci and --records exclude each other");
    if (settle_given && !options.live) return usage_error("--settle goes with --live");
    if (options.occupancy && !options.live) return usage_error("--occupancy goes with --live");
    if (promote_or_start && !options.occupancy)
        return usage_error("--start and --promote go with --occupancy");
    return std::nullopt;
}

// Standard output through one buffer, written out when it fills and
// whenever the program is about to wait for input.
std::string out;

void flush_out() {
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
    std::cout.flush();
}

// The input read straight from its file descriptor. Before each read that
// may wait, what was printed so far goes out: a step's lines appear before
// the next position is read, whatever the input is.
class FdInput : public std::streambuf {
public:
    explicit FdInput(int fd) : fd_(fd) {}
    FdInput(const FdInput&) = delete;
    FdInput& operator=(const FdInput&) = delete;
    ~FdInput() override {
        if (fd_ > 0) ::close(fd_);
    }

    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] bool buffered() const { return gptr() < egptr(); }
    // Waits until input comes, at most `seconds`; false when none came.
    bool wait(double seconds) {
        if (buffered()) return true;
        flush_out();
        pollfd ready{fd_, POLLIN, 0};
        const int ms = static_cast<int>(std::ceil(seconds * 1000));
        return ::poll(&ready, 1, ms) != 0;
    }

protected:
    int_type underflow() override {
        if (buffered()) return traits_type::to_int_type(*gptr());
        flush_out();
        ssize_t got = 0;
        do {
            got = ::read(fd_, buffer_.data(), buffer_.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) error_ = errno;
        if (got <= 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
};

// The PGN file is written beside its place under a temporary name, a game
// at a time, and only renamed into place when complete: an error leaves no
// half-made file, and whatever was there before stays.
class PgnOutput {
public:
    PgnOutput(std::string path, std::vector<PgnTag> tags)
        : path_(std::move(path)), part_(path_ + ".part"), tags_(std::move(tags)) {}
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
    void add(const Segment& game) {
        text_.clear();
        auto write = [this](std::string& text) {
            file_.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        };
        pgn_append(text_, game.start, game.moves, tags_, write);
        write(text_);
    }
    bool finish(std::string& why) {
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
    std::vector<PgnTag> tags_;
    std::ofstream file_;
    std::string text_;
};

// Writes each game as it closes: the segments with a move, or the first
// segment when none has one.
class GameWriter {
public:
    GameWriter(const Options& options, PgnOutput* pgn) : options_(options), pgn_(pgn) {}

    void operator()(const Segment& segment) {
        if (segment.moves.empty()) {
            if (!first_) first_ = segment;
            return;
        }
        write(segment);
    }
    void finish() {
        if (games_ == 0 && first_) write(*first_);
    }

private:
    void write(const Segment& game) {
        if (options_.uci) {
            for (std::size_t i = 0; i < game.moves.size(); ++i) {
                if (i > 0) out += ' ';
                out += uci_text(game.moves[i]);
            }
            out += '\n';
        } else if (options_.records) {
            if (games_ > 0) out += '\n';
            flush_out();
            Position pos = game.start;
            for (const ChessMove move : game.moves) {
                MovePtr record(move_record(pos, move));
                move_print(record.get(), std::cout);
                std::cout << '\n';
                pos = play(pos, move);
            }
        }
        if (pgn_) pgn_->add(game);
        ++games_;
    }

    const Options& options_;
    PgnOutput* pgn_;
    int games_ = 0;
    std::optional<Segment> first_;
};

}  // namespace

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    Options options;
    const std::string help = help_text();
    const cli::Program replay_program("replay", kArguments, argc, argv, help);
    program = &replay_program;
    if (const std::optional<int> status = parse_options(argc, argv, options)) return *status;

    const bool from_stdin = options.input == "-";
    const std::string name = from_stdin ? "standard input" : options.input;
    const std::string& pgn_path = options.pgn_path;
    std::error_code ec;
    if (!pgn_path.empty() &&
        std::filesystem::equivalent(from_stdin ? "/dev/stdin" : options.input, pgn_path, ec))
        return fail(pgn_path, 0, "is the input file; refusing to overwrite it");
    if (!from_stdin && std::filesystem::is_directory(options.input, ec))
        return fail(name, 0, "is a directory");

    std::unique_ptr<PgnOutput> pgn;
    if (!pgn_path.empty()) {
        pgn = std::make_unique<PgnOutput>(pgn_path, options.tags);
        std::string why;
        if (!pgn->open(why)) return fail(pgn_path, 0, why);
    }

    const int fd = from_stdin ? 0 : ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(name, 0, "cannot open: " + errno_text());
    FdInput input(fd);
    std::istream in(&input);

    SnapshotReader reader(in, options.flip);
    Snapshot snapshot;
    if (!reader.next(snapshot)) {
        if (input.error() != 0) return fail(name, 0, "read error: " + errno_text(input.error()));
        if (reader.failed()) return fail(name, reader.error().line, reader.error().reason);
        return fail(name, 0, "holds fewer than two positions");
    }
    constexpr const char* kOccupancyOnly =
        "a board of occupied squares alone: it needs --live --occupancy";
    std::optional<Live> live;
    std::optional<Occupancy> occupancy;
    std::optional<Replay> plain;
    if (options.occupancy) {
        const Position start = options.start ? *options.start : initial_position();
        if (snapshot.occupied != start.occupied())
            return fail(name, snapshot.line,
                        options.start ? "the first board is not the occupancy of --start"
                                      : "the first board is not the occupancy of the initial "
                                        "position (--start FEN gives another)");
        OccupancyOptions settings;
        settings.promote = options.promote;
        occupancy.emplace(start, settings, options.strict);
    } else if (snapshot.occupancy_only) {
        return fail(name, snapshot.line, kOccupancyOnly);
    } else if (!snapshot.playable) {
        return fail(name, snapshot.line,
                    "the first position cannot be played from: " + snapshot.problem);
    } else if (options.live) {
        live.emplace(snapshot, LiveOptions{}, options.strict);
    } else {
        plain.emplace(snapshot, options.strict);
    }
    Replay& replay = occupancy ? occupancy->replay() : live ? live->replay() : *plain;

    const bool listing = !options.uci && !options.records;
    if (listing && reader.turned_round()) out += "# boards seen from Black's side: turned round\n";
    GameWriter games(options, pgn.get());
    out.reserve(kFlushAt + 4096);
    std::string message;
    auto report = [&](std::span<const Step> steps) {
        for (const Step& step : steps) {
            if (listing) append_listing(out, step, replay.current());
            if (step.kind == Step::Kind::NoMatch) {
                flush_out();
                message = "step " + std::to_string(step.number) + ": ";
                append_note(message, step);
                fail(name, step.line, message);
            }
        }
        replay.release_closed(games);
        if (out.size() >= kFlushAt) flush_out();
    };

    using Clock = std::chrono::steady_clock;
    Clock::time_point last_seen{};
    long positions = 1;
    auto holding = [&] { return (live && live->holding()) || (occupancy && occupancy->holding()); };
    std::string refused;  // a board of occupancy alone without --occupancy
    long refused_line = 0;
    while (!replay.stopped() && !(occupancy && occupancy->stopped())) {
        // A held board is reported once no observation has come for the
        // settle time.
        if (holding()) {
            const double waited = std::chrono::duration<double>(Clock::now() - last_seen).count();
            if (!input.wait(std::max(0.0, options.settle_seconds - waited))) {
                report(live ? live->settle() : occupancy->settle());
                continue;
            }
        }
        if (!reader.next(snapshot)) break;
        if (snapshot.occupancy_only && !occupancy) {
            refused = kOccupancyOnly;
            refused_line = snapshot.line;
            break;
        }
        ++positions;
        if (occupancy) {
            report(occupancy->observe(snapshot));
            if (occupancy->holding()) last_seen = Clock::now();
        } else if (live) {
            report(live->observe(snapshot));
            if (live->holding()) last_seen = Clock::now();
        } else {
            const Step& step = plain->add(snapshot);
            report(std::span<const Step>(&step, 1));
        }
    }
    // The input ended: a board that still stands is reported.
    if (live) report(live->settle());
    if (occupancy) report(occupancy->settle());

    // A line that cannot be read ends the input (a feed cut off, a bad
    // line): what was read before it is kept, games and PGN included, and
    // the error is reported last.
    const bool cut = reader.failed() || !refused.empty();
    if (input.error() != 0) {
        flush_out();
        return fail(name, 0, "read error: " + errno_text(input.error()));
    }
    if (positions < 2 && !cut) return fail(name, 0, "holds fewer than two positions");

    replay.release_closed(games, true);
    games.finish();
    if ((live || occupancy) && listing) {
        out += "summary: observations ";
        out += std::to_string(live ? live->observations() : occupancy->observations());
        out += ", unexplained boards passed over ";
        out += std::to_string(live ? live->passed_over() : occupancy->passed_over());
        out += '\n';
    }
    flush_out();
    if (!std::cout) return fail("standard output", 0, "write error");

    if (pgn) {
        std::string why;
        if (!pgn->finish(why)) return fail(pgn_path, 0, why);
    }
    if (!refused.empty()) return fail(name, refused_line, refused);
    if (cut) return fail(name, reader.error().line, reader.error().reason);
    return replay.unmatched() > 0 ? kUnmatched : 0;
}
