// replay: follows the game in a sequence of boards and writes what it found
// (see docs/replay.md). The following itself is the library's Follower; this
// file reads the input, feeds it, keeps time, and writes the events in the
// form asked for.
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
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

#include "board_run.h"
#include "broadcaster.h"
#include "cli.h"
#include "event_text.h"
#include "feed_hint.h"
#include "fen.h"
#include "follower.h"
#include "records.h"
#ifdef MH_SERVE
#include "folder_server.h"
#endif

namespace {

using namespace mh;

// Exit status when the whole input was followed but some board fitted no move. It ranks below
// every other outcome: main returns it last, after the errors (status 2) and a signal (128 plus
// its number).
constexpr int kUnmatched = 1;
// 65536 bytes. EventWriter compares the size after a whole batch of events, so the buffer may run
// past this before it is written.
constexpr std::size_t kFlushAt = 1 << 16;
constexpr std::string_view kArguments =
    "[--pgn FILE] [--tag NAME=VALUE]... [--uci | --records | --events | --positions] [--final] "
    "[--strict] [--flip] [--start FEN] "
    "[--live [--settle SECONDS] [--final-hold SECONDS] [--occupancy [--promote q|r|b|n] | "
    "--camera] "
    "[--commit SECONDS] [--fps N]] FILE|-";

using cli::errno_text;

// Set at the start of main, before the options are parsed, and pointing at a local of main. fail,
// usage_error and the classes below dereference it without a test, so nothing may call them
// earlier.
const cli::Program* program = nullptr;

int fail(std::string_view name, long line, std::string_view reason) {
    if (line <= 0) return program->fail(name, reason);
    return program->fail(name, "line " + std::to_string(line) + ": " + std::string(reason));
}

int usage_error(std::string_view reason) { return program->usage_mistake(reason); }

// Built at run time because the settle default and the kinds of board come from the library. The
// default is cast to int since std::to_string of a double would print six decimals.
std::string help_text() {
    return "Prints the moves that lead from each position of FILE to the next.\n"
           "  --pgn FILE        also write the games as PGN to FILE, each as it closes\n"
           "  --uci             print only the UCI moves of each game\n"
           "  --records         print each move of each game as a move record\n"
           "  --events          print every event as a JSON object on its own line\n"
           "  --positions       print the game as an engine command after every change\n"
           "  --final           print only moves that nothing can carry on any more\n"
           "  --strict          stop at the first position that no move leads to,\n"
           "                    or the first line that cannot be read\n"
           "  --tag NAME=VALUE  set a tag of the PGN (Event, Site, Date, ...)\n"
           "  --flip            the boards are written from Black's side\n"
           "  --start FEN       the game starts from FEN, not from the first board\n"
           "  --live            follow a board that reports every change\n"
           "  --settle SECONDS  with --live: how long a position set up on the board\n"
           "                    must stand before play from it starts a new segment\n"
           "                    (default " +
           std::to_string(static_cast<int>(DEFAULT_SETTLE_SECONDS)) +
           ")\n"
           "  --final-hold SECONDS\n"
           "                    with --live: how long the board must rest on a move\n"
           "                    that could be carried on before it is final (default 0.5)\n"
           "  --occupancy       with --live: the boards show only which squares are\n"
           "                    occupied (also lines of 64 cells 0 or 1)\n"
           "  --promote PIECE   with --occupancy: pawns promote to q, r, b or n\n"
           "                    (default: any, as later moves tell)\n"
           "  --camera          with --live: the boards are a camera's frames, misread\n"
           "                    now and then, with what its recogniser knows of a square\n"
           "                    (SQ=? or SQ=N.80,B.20 after the placement)\n"
           "  --commit SECONDS  with --live: how long a reading must lead before its\n"
           "                    move is played (default: as soon as it leads clearly)\n"
           "  --fps N           with --live: observations a second of an input without\n"
           "                    times (default 5)\n"
           "  --board KIND:DEVICE\n"
           "                    follow a board live on its own protocol from a serial\n"
           "                    device (or replay a recording of one); KIND: " +
           board_kind_names() +
           "\n"
           "  --record FILE     with --board: write the board's bytes and their times\n"
           "  --broadcast FILE  follow every board FILE lists (JSON) at once, keeping a\n"
           "                    folder of their PGNs and status files\n"
           "  --serve HOST:PORT with --broadcast: serve the folder over HTTP (PORT alone:\n"
           "                    on 127.0.0.1)\n";
}

// The forms exclude each other. Listing, Events and Positions are written event by event; Uci and
// Records are written a whole game at a time, when the game ends.
enum class Form { Listing, Uci, Records, Events, Positions };

// What the command line asked for. Empty strings mean that the option was not given, which is why
// parse_options turns away an empty PGN name. The input stays empty with --board and --broadcast,
// which bring their own sources.
struct Options {
    std::string input;  // "-": standard input
    std::string pgn_path;
    Form form = Form::Listing;
    bool only_final = false;
    FollowerOptions follow;
    std::optional<BoardRun> board;  // --board KIND:DEVICE
    std::string record;             // --record FILE
    std::string broadcast;          // --broadcast FILE
    std::string serve;              // --serve HOST:PORT
};

// A number of seconds for an option, from 0 to a day.
std::optional<double> seconds_argument(const char* text) {
    // strtod leaves end at the first character it could not use: at the start for "" or "abc", at
    // the "s" for "1.5s". Both are refused, so only a text that is a number to its last character
    // gets through.
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !wait_seconds_ok(seconds)) return std::nullopt;
    return seconds;
}

// The options; an exit status when the program ends here (help, version,
// a mistake).
std::optional<int> parse_options(int argc, char* argv[], Options& options) {
    // These flags only record what was given. Options may come in any order, so the rules on which
    // go together are checked after the loop, once all are known.
    bool have_input = false;
    bool live = false;
    bool occupancy = false;
    bool camera = false;
    bool commit = false;
    // Also set by --fps. These options need only some live source, so --board and --broadcast
    // satisfy them too, whereas --commit has a flag of its own because it insists on --live.
    bool live_only = false;  // --settle or --final-hold given
    bool promote = false;
    int forms = 0;
    FollowerOptions& follow = options.follow;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto form = [&](Form chosen) {
            options.form = chosen;
            ++forms;
        };
        // Ends at once with status 0. Mistakes in the arguments before it have already been
        // reported by then, while those after it are never looked at.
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
        } else if (arg == "--settle" || arg == "--final-hold") {
            // The index moves on even when the value is missing and then equals argc. The message
            // below tests that, so it quotes the bad value only when there is one to quote.
            const std::optional<double> seconds =
                ++i < argc ? seconds_argument(argv[i]) : std::nullopt;
            if (!seconds)
                return usage_error(std::string(arg) + " needs a number of seconds from 0 to 86400" +
                                   (i < argc ? ", not \"" + std::string(argv[i]) + "\"" : ""));
            (arg == "--settle" ? follow.settle_seconds : follow.final_seconds) = *seconds;
            live_only = true;
        } else if (arg == "--uci") {
            form(Form::Uci);
        } else if (arg == "--records") {
            form(Form::Records);
        } else if (arg == "--events") {
            form(Form::Events);
        } else if (arg == "--positions") {
            form(Form::Positions);
        } else if (arg == "--final") {
            options.only_final = true;
        } else if (arg == "--strict") {
            follow.strict = true;
        } else if (arg == "--live") {
            live = true;
        } else if (arg == "--flip") {
            follow.flip = true;
        } else if (arg == "--occupancy") {
            occupancy = true;
        } else if (arg == "--camera") {
            camera = true;
        } else if (arg == "--fps") {
            // As in seconds_argument, the whole text must be a number. When the value is missing,
            // i equals argc and the test stops there, before argv[i] or the null end is looked at.
            char* end = nullptr;
            const double fps = ++i < argc ? std::strtod(argv[i], &end) : 0;
            if (i == argc || end == argv[i] || *end != '\0' || !fps_ok(fps))
                return usage_error(std::string("--fps needs a number of observations a second "
                                               "from 0.1 to 1000") +
                                   (i < argc ? ", not \"" + std::string(argv[i]) + "\"" : ""));
            follow.fps = fps;
            live_only = true;
        } else if (arg == "--commit") {
            const std::optional<double> seconds =
                ++i < argc ? seconds_argument(argv[i]) : std::nullopt;
            if (!seconds)
                return usage_error(
                    std::string("--commit needs a number of seconds from 0 to 86400") +
                    (i < argc ? ", not \"" + std::string(argv[i]) + "\"" : ""));
            follow.commit_seconds = *seconds;
            commit = true;
        } else if (arg == "--start") {
            if (++i == argc) return usage_error("--start needs a FEN");
            std::string why;
            // The game's first position. main later counts it as a board, so that one board in the
            // input is then enough to compare with.
            follow.start = position_from_fen_line(argv[i], &why);
            if (!follow.start) return usage_error("--start: " + why);
        } else if (arg == "--promote") {
            const std::optional<Tag> piece =
                promotion_from_letter(++i < argc ? std::string_view(argv[i]) : "");
            if (!piece) return usage_error("--promote needs q, r, b or n");
            follow.promote = *piece;
            promote = true;
        } else if (arg == "--tag") {
            std::string why;
            std::optional<PgnTag> tag =
                ++i < argc ? pgn_tag_from_text(argv[i], &why) : std::nullopt;
            if (!tag) return usage_error(i < argc ? "--tag " + why : "--tag needs NAME=VALUE");
            follow.tags.push_back(std::move(*tag));
        } else if (arg == "--board" || arg == "--record" || arg == "--broadcast" ||
                   arg == "--serve") {
            if (++i == argc) return usage_error(std::string(arg) + " needs a value");
            std::string why;
            if (arg == "--record") options.record = argv[i];
            if (arg == "--broadcast") options.broadcast = argv[i];
            if (arg == "--serve") options.serve = argv[i];
            // Assigns and tests in one go: an empty result means the text was no KIND:DEVICE, and
            // the reason is then in why.
            if (arg == "--board" && !(options.board = board_run_from_text(argv[i], &why)))
                return usage_error(why);
        } else if (arg.size() > 1 && arg.front() == '-') {
            // A lone "-" is one character long, so it fails this branch's test and is taken as the
            // input below.
            return usage_error("unknown option " + std::string(arg));
        } else if (have_input) {
            return usage_error("more than one input file");
        } else {
            options.input = arg;
            have_input = true;
        }
    }
    // --occupancy needs no mention here: it is refused further down without --live, and --live is
    // refused here.
    if (options.board && (have_input || live || camera))
        return usage_error("--board takes no input file, --live or --camera");
    if (!options.record.empty() && !options.board) return usage_error("--record goes with --board");
    if (!options.broadcast.empty() && (have_input || options.board))
        return usage_error("--broadcast takes no input file or --board");
    if (!options.serve.empty() && options.broadcast.empty())
        return usage_error("--serve goes with --broadcast");
    if (!have_input && !options.board && options.broadcast.empty())
        return usage_error("no input file");
    if (forms > 1)
        return usage_error("--uci, --records, --events and --positions exclude each other");
    if (live_only && !live && !options.board && options.broadcast.empty())
        return usage_error("--settle, --final-hold and --fps go with --live");
    if (occupancy && !live) return usage_error("--occupancy goes with --live");
    if (promote && !occupancy) return usage_error("--promote goes with --occupancy");
    if (camera && !live) return usage_error("--camera goes with --live");
    if (camera && occupancy) return usage_error("--camera and --occupancy exclude each other");
    if (commit && !live) return usage_error("--commit goes with --live");
    // The checks above guarantee that occupancy and camera come with live and not together. They
    // must be tested before live, which would otherwise hide them.
    follow.source = occupancy ? Source::Occupancy
                    : camera  ? Source::Camera
                    : live    ? Source::Live
                              : Source::Snapshots;
    // EventWriter takes each game from the event that ends it, and nothing here asks the follower
    // for past games, so a long feed need not pile them up.
    follow.keep_games = false;
    follow.state_events = options.form == Form::Events;
    return std::nullopt;
}

// Standard output through one buffer, written out when it fills and
// whenever the program is about to wait for input.
std::string out;

// Goes through std::cout so that this text keeps its order with the move records, which are
// printed to std::cout directly. A failed write is not reported here; it stays in the stream's
// state until cli::finish_stdout checks it at the end.
void flush_out() {
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
    std::cout.flush();
}

// A signal that ends following (SIGINT, SIGTERM, SIGHUP): its number, and a
// pipe that wakes any wait for input.
volatile std::sig_atomic_t signalled = 0;
// Read end, then write end. It stays at -1 when no pipe could be made, and FdInput::ready then
// polls the input alone.
int signal_pipe[2] = {-1, -1};

// Runs between any two instructions of the program, so it does only what is allowed there: set a
// flag and call write. The flag is set before the byte is written, so whoever the byte wakes
// already sees the flag.
extern "C" void on_signal(int number) {
    signalled = number;
    // write may change errno, and the signal may have struck between a failed call and the code
    // that reads its errno. Without restoring it, that code would report the wrong reason.
    const int saved = errno;
    const char byte = 0;
    // The result can be ignored: the pipe does not block, and if it were full there would be bytes
    // enough in it to wake a poll.
    [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

void catch_signals() {
    // Without a pipe no handler is installed, so the signals keep the action they had before.
    if (::pipe(signal_pipe) != 0) return;
    // Both ends are non-blocking, so the handler cannot hang on a full pipe.
    for (const int fd : signal_pipe) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    // Zeroed, so SA_RESTART is not set: a read interrupted by one of these signals returns EINTR
    // instead of starting again, which lets underflow notice the signal.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}

// The input read straight from its file descriptor. Before each read that
// may wait, what was printed so far goes out; a signal ends the input.
class FdInput : public std::streambuf {
public:
    // Takes over the descriptor: the destructor closes it, unless it is 0, standard input. The
    // caller must not close it after this.
    explicit FdInput(int fd) : fd_(fd) {}
    // A copy would close the same descriptor a second time.
    FdInput(const FdInput&) = delete;
    FdInput& operator=(const FdInput&) = delete;
    ~FdInput() override {
        if (fd_ > 0) ::close(fd_);
    }

    // The errno of a failed read, or 0. The stream on top sees the same end of input for a read
    // error, a signal and a real end, so main asks here to tell the first from the others.
    [[nodiscard]] int error() const { return error_; }
    // Bytes read from the descriptor but not yet taken by the stream. main must also ask the
    // reader, which may hold lines of its own.
    [[nodiscard]] bool buffered() const { return gptr() < egptr(); }
    // The first lines read (whole lines, up to FEED_HINT_BYTES), for a hint.
    [[nodiscard]] std::string_view head() const {
        // A view into head_, good only until the next read appends to it. Below the limit it is
        // everything read so far. At the limit the last line may be cut off, so the view stops
        // after the last newline: "ab\ncd" gives "ab\n". With no newline at all, rfind gives npos,
        // npos + 1 is 0, and the view is empty.
        const std::string_view head = head_;
        if (head_.size() < FEED_HINT_BYTES) return head;
        return head.substr(0, head.rfind('\n') + 1);
    }
    // Waits until input comes, at most `seconds`; false when none came (or
    // a signal came).
    bool wait(double seconds) {
        // Input in hand needs no wait, and so no flush: output is pushed out only when the program
        // may really stand still.
        if (buffered()) return true;
        flush_out();
        // Rounded up, so that a short wait does not become none: 0.0004 seconds is 0.4 ms and
        // waits 1 ms, where 0 would make the caller spin. Infinity becomes -1, poll's way of
        // waiting without limit.
        const int ms = std::isinf(seconds) ? -1 : static_cast<int>(std::ceil(seconds * 1000));
        return ready(ms);
    }

protected:
    // Called by the stream when the buffer is used up. It refills the whole buffer, so nothing of
    // the earlier contents can be put back. Events already found are flushed first, since the read
    // may wait for as long as the board is still.
    int_type underflow() override {
        if (buffered()) return traits_type::to_int_type(*gptr());
        flush_out();
        // A signal looks like the end of the input from here on, so the reader stops by itself;
        // main tells the two apart by signalled.
        if (!ready(-1)) return traits_type::eof();
        ssize_t got = 0;
        // Only an interruption that was not one of the ending signals is retried. With one of
        // those, the loop ends and no error is recorded.
        do {
            got = ::read(fd_, buffer_.data(), buffer_.size());
        } while (got < 0 && errno == EINTR && !signalled);
        if (got < 0 && !signalled) error_ = errno;
        if (got <= 0) return traits_type::eof();
        // Keeps only the start of the input for Hint, and never more than FEED_HINT_BYTES: the
        // last piece is cut to the room left.
        if (head_.size() < FEED_HINT_BYTES)
            head_.append(buffer_.data(),
                         std::min(static_cast<std::size_t>(got), FEED_HINT_BYTES - head_.size()));
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    // Whether the input can be read without waiting longer than ms (-1:
    // for ever); false when the time ran out or a signal came.
    bool ready(int ms) {
        // The second entry is the signal pipe. It closes the gap in which a signal arrives after
        // the flag was tested but before poll begins: the byte is already waiting, so poll returns
        // at once. ready leaves the byte in the pipe, so later calls return at once as well.
        std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}}};
        for (;;) {
            if (signalled) return false;
            const int got = ::poll(fds.data(), signal_pipe[0] < 0 ? 1 : 2, ms);
            if (got < 0 && errno == EINTR) continue;
            if (signalled) return false;
            // 0 is a timeout. A failed poll (below 0) counts as ready, so that the read that
            // follows meets the fault and records its errno. Otherwise any event on the input
            // counts, a hang-up included, since a read must then find the end.
            return got != 0 && (got < 0 || fds[0].revents != 0);
        }
    }

    // Owned, except when it is 0.
    int fd_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
    std::string head_;
};

// The PGN file: each game goes to it as soon as it closes.
class PgnOutput {
public:
    PgnOutput(std::string path, std::vector<PgnTag> tags)
        : path_(std::move(path)), tags_(std::move(tags)) {}

    // Truncates the file straight away, before any board is read. That is why main first makes
    // sure it is not the input, and why failures before a game starts call discard.
    bool open(std::string& why) {
        file_.open(path_, std::ios::binary | std::ios::trunc);
        if (!file_) why = "cannot create: " + errno_text();
        return static_cast<bool>(file_);
    }
    void add(const GameRecord& game) {
        // The buffer is a member, so its memory serves every game.
        text_.clear();
        // Writes the text it is given and empties it. pgn_append gets it too, to pass text on in
        // pieces, so the last write below puts out only what is still left in text_.
        auto write = [this](std::string& text) {
            file_.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        };
        pgn_append(text_, game.start, game.moves, tags_, write, move_comments(game));
        write(text_);
        // Each finished game is handed to the system now, so it is there even if the program is
        // killed later. Should a write fail, the stream stays in its failed state and finish
        // reports it.
        file_.flush();
    }
    bool finish(std::string& why) {
        // Closing writes what is still buffered and may itself fail, so the state is tested after
        // it. Needed once, at the end of a run that is kept.
        file_.close();
        if (!file_) why = "cannot write: " + errno_text();
        return static_cast<bool>(file_);
    }
    // Nothing was followed: no file is left.
    void discard() {
        // Closed before it is removed. An error in removing is ignored, as the caller is already
        // reporting why nothing was followed.
        file_.close();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

private:
    std::string path_;
    std::vector<PgnTag> tags_;
    std::ofstream file_;
    std::string text_;
};

// Writes events in the form asked for, and each game as it closes.
class EventWriter {
public:
    // Keeps a reference to the options, a view of the name and the bare PGN pointer, so all three
    // must outlive the writer. The pointer is null when no PGN was asked for.
    EventWriter(const Options& options, std::string_view name, PgnOutput* pgn)
        : options_(options), name_(name), pgn_(pgn) {}

    void write(std::span<const Event> events) {
        for (const Event& event : events) {
            if (!options_.only_final) {
                write(event);
                continue;
            }
            // The events are const, so the final view is made on a copy. When to_final_view
            // returns false, nothing of the event is written, neither to the output nor to the
            // PGN.
            Event shown = event;
            if (to_final_view(shown)) write(shown);
        }
        // Tested once a batch. A program that waits for input flushes anyway, so this matters for
        // long files, where no wait comes between batches.
        if (out.size() >= kFlushAt) flush_out();
    }

private:
    void write(const Event& event) {
        // Uci and Records write nothing here: their text comes from game below, when the game's
        // end brings the whole record.
        switch (options_.form) {
            case Form::Listing:
                if (event.kind == Event::Kind::Summary) {
                    // The closing counts are listed only for a live source; for plain snapshots
                    // the summary event leaves no trace in the listing.
                    if (event.get<SummaryData>().live) summary(event.get<SummaryData>());
                } else {
                    append_listing(out, event);
                }
                break;
            case Form::Events: append_json(out, event); break;
            case Form::Positions: positions_.apply(event, out); break;
            case Form::Uci:
            case Form::Records: break;
        }
        // In every form, also told on standard error. The flush comes first because Program::fail
        // flushes std::cout but knows nothing of the buffer out, and the two would otherwise
        // appear out of order. The status is ignored here: the exit status is worked out at the
        // end from the follower's own count.
        if (event.kind == Event::Kind::Unexplained) {
            flush_out();
            std::string message = "step " + std::to_string(event.observation) + ": ";
            append_note(message, event);
            fail(name_, event.line, message);
        }
        if (event.kind == Event::Kind::GameEnd) game(event.get<GameEndData>().record);
    }

    void summary(const SummaryData& summary) {
        out += "summary: observations ";
        out += std::to_string(summary.observations);
        out += ", unexplained boards passed over ";
        out += std::to_string(summary.passed_over);
        out += '\n';
    }

    // Called once for each game, with its complete record, so the PGN gets a game in every form of
    // output, the listing included.
    void game(const GameRecord& game) {
        if (options_.form == Form::Uci) {
            out += uci_line(game);
            out += '\n';
        } else if (options_.form == Form::Records) {
            // A blank line goes between games, so none before the first.
            if (games_ > 0) out += '\n';
            // move_print writes to std::cout, past the buffer, so whatever is in out, the blank
            // line above included, must leave before it.
            flush_out();
            // The moves are played again from the start, because each record is made from the
            // position before its move. So pos may move on only after the record is made.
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
    std::string_view name_;
    PgnOutput* pgn_;
    PositionLines positions_;
    int games_ = 0;
};

// Reading on after a line that cannot be read, once a position has been
// read: the line is reported at once (line, what is wrong) and the rest of
// the input is followed, so that every game is whole; the exit status then
// says an error was seen. Not with --strict, nor where the input cannot go
// on (a line over the limit, a read error). The lines that follow a bad one
// and are no board either (the rest of a broken position text) are passed
// over with it.
class ReadOn {
public:
    ReadOn(std::string_view name, bool strict) : name_(name), strict_(strict) {}

    // Returns true when main may go on with the next line, false when the input ends here. With no
    // position read yet it is false, and main reports the line and leaves no PGN.
    bool after_bad_line(SnapshotReader& reader, long positions) {
        // Copied before pass_over_error moves the reader on, since the report below still needs
        // it. That call comes last in the test, so the reader is left in its failed state, which
        // main looks at later, when reading is to stop.
        const SnapshotError error = reader.error();
        if (positions == 0 || strict_ || !reader.pass_over_error()) return false;
        if (!(passing_over_ && error.unknown_form)) report(error.line, error.reason);
        passing_over_ = true;
        return true;
    }
    // A board the follower cannot take (occupancy alone where it needs pieces).
    bool after_refused(const FollowError& error) {
        // With --strict the refusal ends the input, and main reports it after the output is
        // complete.
        if (strict_) return false;
        report(error.line(), error.what());
        return true;
    }
    // A good board ends the run of bad lines, so the next bad line is reported again whatever its
    // form.
    void read_a_board() { passing_over_ = false; }
    [[nodiscard]] long bad_lines() const { return bad_lines_; }

private:
    // The status from fail is dropped, since reading goes on. The count makes main end with status
    // 2 instead.
    void report(long line, std::string_view reason) {
        flush_out();
        fail(name_, line, reason);
        ++bad_lines_;
    }

    std::string_view name_;
    bool strict_;
    bool passing_over_ = false;
    long bad_lines_ = 0;
};

// A hint, in replay's options, where the first lines of the input show a
// form that the options do not follow: after the error that stops it before
// a game starts, or after the first board that fits nothing.
class Hint {
public:
    Hint(std::string_view name, Source source) : name_(name), source_(source) {}

    // Works at most once. given_ is set even when there turns out to be nothing to suggest, so the
    // first lines are not examined again at every further board that fits nothing.
    void give(std::string_view first_lines) {
        if (given_) return;
        given_ = true;
        const std::string text =
            feed_hint_text(feed_hint(first_lines, source_), options_for, "replay");
        if (text.empty()) return;
        flush_out();
        // Status 0 is only a value to pass: a hint does not decide how the program ends.
        program->report(name_, text, 0);
    }
    [[nodiscard]] bool given() const { return given_; }

private:
    // Turns a source into the options that choose it in this program; it is passed to
    // feed_hint_text, which words the hint. These texts must keep in step with parse_options.
    static std::string options_for(Source source) {
        switch (source) {
            case Source::Snapshots: return "no --live";
            case Source::Live: return "--live";
            case Source::Occupancy: return "--live --occupancy";
            case Source::Camera: return "--live --camera";
        }
        return {};
    }

    std::string_view name_;
    Source source_;
    bool given_ = false;
};
// replay --board: a board followed on its own protocol (broadcast/), its
// events written as for any input.
int follow_board(const Options& options) {
    // A copy, since the options are const and the run still needs its recording file and follower
    // options. parse_options has made sure that a board is there, and main tests it before
    // calling.
    BoardRun run = *options.board;
    run.record = options.record;
    run.follow = options.follow;
    const std::string& name = run.path;
    std::unique_ptr<PgnOutput> pgn;
    std::string why;
    if (!options.pgn_path.empty()) {
        pgn = std::make_unique<PgnOutput>(options.pgn_path, options.follow.tags);
        if (!pgn->open(why)) return fail(options.pgn_path, 0, why);
    }
    catch_signals();
    EventWriter writer(options, name, pgn.get());
    // Passes what the library's run produces on to this program's writer and messages. It holds
    // references to locals of this function, so it serves only for the call below.
    struct Output : BoardRunOutput {
        EventWriter& writer;
        const std::string& name;
        Output(EventWriter& events, const std::string& device) : writer(events), name(device) {}
        void events(std::span<const Event> events) override { writer.write(events); }
        void note(std::string_view text) override {
            // Notes go to standard error, so the buffered events that came before them are written
            // first.
            flush_out();
            program->report(name, text, 0);
        }
        void flush() override { flush_out(); }
    } output(writer, name);
    const BoardRunResult result = follow_board(run, output, signalled, signal_pipe[0]);
    flush_out();
    // Either an error or a run in which no game could start. Both leave no PGN behind; without an
    // error text, the device is named with a reason of our own.
    if (!result.error.empty() || !result.followed) {
        if (pgn) pgn->discard();
        return fail(result.error.empty() ? name : result.error_file, 0,
                    result.error.empty() ? "no board a game could start from" : result.error);
    }
    if (!cli::finish_stdout(*program)) return cli::kUsageError;
    if (pgn && !pgn->finish(why)) return fail(options.pgn_path, 0, why);
    // 128 plus the signal's number, as shells report it: SIGINT is 2 and gives 130. It comes after
    // the output and the PGN are completed, so an interrupted run still keeps its games.
    if (signalled) return 128 + signalled;
    return result.unexplained > 0 ? kUnmatched : 0;
}

// replay --broadcast: every board of a broadcast file at once (broadcast/).
int follow_broadcast(const Options& options) {
    std::string why;
    std::optional<BroadcastPlan> plan = read_broadcast_file(options.broadcast, &why);
    if (!plan) return fail(options.broadcast, 0, why);
    std::optional<ServeAddress> address;
    // Read before the broadcaster is made, so that a mistyped address ends the program before any
    // board is started.
    if (!options.serve.empty() && !(address = serve_address(options.serve, &why)))
        return usage_error(why);
    const std::string& name = options.broadcast;
    Broadcaster broadcaster(std::move(*plan), options.follow,
                            [&name](std::string_view text) { program->report(name, text, 0); });
    if (!broadcaster.start(&why)) return fail(name, 0, why);
#ifdef MH_SERVE
    FolderServer server(broadcaster.folder());
    if (address && !server.start(*address, &why)) return fail(options.serve, 0, why);
    // Ends in std::endl because nothing else here flushes std::cout before the long run below, and
    // the address would otherwise stay in the buffer.
    if (address)
        std::cout << "serving " << broadcaster.folder() << " on http://" << address->host << ':'
                  << server.port() << "/" << std::endl;
#else
    if (address) return fail(options.serve, 0, "this replay was built without an HTTP server");
#endif
    catch_signals();
    // Given the flag and the pipe's read end, so a signal can end it; finish follows in either
    // case. A write error is then reported in preference to the signal's status.
    broadcaster.run(signalled, signal_pipe[0]);
    broadcaster.finish();
    if (!broadcaster.write_error().empty())
        return fail(broadcaster.folder(), 0, broadcaster.write_error());
    return signalled ? 128 + signalled : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must come before any output. Without the tie to C's stdio, std::cout is free to buffer.
    std::ios::sync_with_stdio(false);
    Options options;
    // A named local, not a temporary: Program keeps only a view of the help text, so the string
    // has to live as long as the program object.
    const std::string help = help_text();
    const cli::Program replay_program("replay", kArguments, argc, argv, help);
    program = &replay_program;
    if (const std::optional<int> status = parse_options(argc, argv, options)) return *status;
    if (options.board) return follow_board(options);
    if (!options.broadcast.empty()) return follow_broadcast(options);

    const bool from_stdin = options.input == "-";
    const std::string name = from_stdin ? "standard input" : options.input;
    const std::string& pgn_path = options.pgn_path;
    std::error_code ec;
    // Must come before the PGN is opened, as opening empties it. /dev/stdin stands for the file
    // standard input is redirected from. A PGN that does not exist yet makes equivalent return
    // false with an error code, which is no obstacle.
    if (!pgn_path.empty() &&
        std::filesystem::equivalent(from_stdin ? "/dev/stdin" : options.input, pgn_path, ec))
        return fail(pgn_path, 0, "is the input file; refusing to overwrite it");
    // Opening a directory for reading succeeds and only the read fails, so it is caught here,
    // before a PGN is created.
    if (!from_stdin && std::filesystem::is_directory(options.input, ec))
        return fail(name, 0, "is a directory");

    // A bare descriptor and not a file stream, because FdInput has to poll it together with the
    // signal pipe.
    const int fd = from_stdin ? 0 : ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(name, 0, "cannot open: " + errno_text());
    std::unique_ptr<PgnOutput> pgn;
    if (!pgn_path.empty()) {
        pgn = std::make_unique<PgnOutput>(pgn_path, options.follow.tags);
        std::string why;
        // The descriptor is closed by hand because FdInput, which will own it, does not exist yet.
        if (!pgn->open(why)) {
            ::close(fd);
            return fail(pgn_path, 0, why);
        }
    }
    catch_signals();
    FdInput input(fd);
    // Declared after input and so destroyed before it, since it reads through that buffer.
    std::istream in(&input);

    Follower follower(options.follow);
    SnapshotReader reader(in, reader_options(options.follow));
    EventWriter writer(options, name, pgn.get());
    // A little more than the flush limit, as a batch is added before the size is tested: up to
    // 4096 bytes over, the buffer need not grow.
    out.reserve(kFlushAt + 4096);

    // Fails before anything was followed: no PGN is left.
    auto fail_early = [&](long line, std::string_view reason) {
        if (pgn) pgn->discard();
        return fail(name, line, reason);
    };

    using Clock = std::chrono::steady_clock;
    // Boards read live (a pipe, a terminal) without times of their own are
    // timed by the clock; a file holds a recorded feed, timed or not.
    struct stat file_status {};
    const bool clocked = ::fstat(fd, &file_status) == 0 && !S_ISREG(file_status.st_mode) &&
                         options.follow.source != Source::Snapshots;
    // The zero of the times given to boards that carry none. A steady clock, so that setting the
    // system's time cannot make the feed jump.
    const Clock::time_point started = Clock::now();
    Snapshot snapshot;
    long positions = 0;
    // Kept for the end, so that the games found before this board are written out first and the
    // error comes last.
    std::optional<FollowError> refused;  // a board the follower cannot take
    ReadOn read_on(name, options.follow.strict);
    Hint hint(name, options.follow.source);
    while (!follower.stopped() && !signalled) {
        // Time passes only while live input is waited for: what is held is
        // settled, and moves become final, as the caller's clock says. A
        // file's time is its own (however long reading it takes).
        const double limit = follower.wait_limit();
        // Waits only when a limit exists and neither the stream nor the reader holds anything.
        // Input already here must be read first, or the follower would be told of quiet time that
        // never was.
        if (clocked && std::isfinite(limit) && !input.buffered() && !reader.buffered()) {
            const Clock::time_point began = Clock::now();
            const bool came = input.wait(limit);
            if (signalled) break;
            const double waited = std::chrono::duration<double>(Clock::now() - began).count();
            // When the time ran out, at least the full limit is counted. If the clock showed
            // 0.4999 seconds of a limit of 0.5, passing that on could leave what was due still
            // waiting by a hair.
            writer.write(follower.tick(came ? waited : std::max(waited, limit)));
            // Nothing to read yet: the loop asks for a new limit, since the tick may have settled
            // what was waiting.
            if (!came) continue;
        }
        if (!reader.next(snapshot)) {
            // next returns false both at the end of the input and for an unreadable line. Only the
            // second can go on, and only if ReadOn has passed the line over.
            if (!reader.failed() || !read_on.after_bad_line(reader, positions)) break;
            continue;
        }
        read_on.read_a_board();
        // A negative time means that the board brought none. Times that come with the input are
        // kept.
        if (clocked && snapshot.time < 0)
            snapshot.time = std::chrono::duration<double>(Clock::now() - started).count();
        // The count goes up here for each board read, refused ones included. The notice is put in
        // the buffer before the first board is pushed, so it stands above all events.
        if (++positions == 1 && options.form == Form::Listing && reader.turned_round())
            out += "# boards seen from Black's side: turned round\n";
        try {
            writer.write(follower.push(snapshot));
            // The hint waits for the first board that fits nothing, because a feed in the wrong
            // form may be read without any error at first.
            if (follower.unexplained() > 0 && !hint.given()) hint.give(input.head());
        } catch (const FollowError& error) {
            // Nothing was followed before the first board, so its refusal ends the program and
            // removes the PGN.
            if (positions == 1) return fail_early(error.line(), error.what());
            if (read_on.after_refused(error)) continue;
            refused = error;
            break;
        }
    }

    // A line that cannot be read ends the input (a feed cut off, a bad
    // line): what was read before it is kept, games and PGN included, and
    // the error is reported last.
    if (input.error() != 0) {
        if (positions == 0) return fail_early(0, "read error: " + errno_text(input.error()));
        flush_out();
        return fail(name, 0, "read error: " + errno_text(input.error()));
    }
    // An input that broke off has its own error to report, so the test for too few boards below is
    // skipped.
    const bool cut = reader.failed() || refused || read_on.bad_lines() > 0;
    if (positions == 0 && reader.failed()) {
        // The error is printed first and the hint after it, so the status is kept meanwhile.
        const int status = fail_early(reader.error().line, reader.error().reason);
        hint.give(input.head());
        return status;
    }
    // Nothing to follow: too few boards (a live board set up and left alone
    // is one board, and a feed), or none a game could start from (a live
    // board never set up). The events still end as always.
    const long boards = positions + (options.follow.start ? 1 : 0);
    const bool live = options.follow.source != Source::Snapshots;
    std::string nothing_followed;
    if (!cut && !signalled) {
        // Plain snapshots need two boards, as a move lies between two; a live feed needs one. A
        // single snapshot with --start makes 1 + 1 = 2 and passes.
        if (boards < (live ? 1 : 2))
            nothing_followed = live ? "holds no position" : "holds fewer than two positions";
        else if (!follower.started())
            nothing_followed =
                "no board a game could start from (the initial position, or --start FEN)";
    }
    // Before the PGN is finished or discarded, because finishing closes the open game, and that is
    // what writes it to the PGN.
    writer.write(follower.finish());
    flush_out();
    if (!nothing_followed.empty()) return fail_early(0, nothing_followed);
    if (!cli::finish_stdout(*program)) return cli::kUsageError;
    if (pgn) {
        std::string why;
        if (!pgn->finish(why)) return fail(pgn_path, 0, why);
    }
    // The order decides which outcome is reported when several apply: a refused board, an
    // unreadable line, a signal, lines passed over, and last, boards that fitted nothing. SIGTERM,
    // number 15, gives 143 even if lines were passed over.
    if (refused) return fail(name, refused->line(), refused->what());
    if (reader.failed()) return fail(name, reader.error().line, reader.error().reason);
    if (signalled) return 128 + signalled;
    if (read_on.bad_lines() > 0) return cli::kUsageError;
    return follower.unexplained() > 0 ? kUnmatched : 0;
}
