/*
 * Follows many boards in one thread and keeps a folder of PGN and status files up to date with
 * them. Each board is a Slot holding its source, its GameFollowing and what its files say; turn
 * polls the sources and serves the slots that are ready or due. The follower's events come back
 * through Slot::events, which changes fields and sets dirty flags, and flush at the end of the
 * turn writes what is dirty. The constructor takes up earlier games, then start, run and finish
 * are called in that order.
 */
#include "broadcaster.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "board_link.h"
#include "event_text.h"
#include "game_file.h"
#include "game_following.h"
#include "notation.h"
#include "recording.h"

namespace mh {

namespace {

// Stands for no deadline: it loses every std::min against a real time, and turn makes an endless
// poll of it.
constexpr double kNever = std::numeric_limits<double>::infinity();
// The round's PGN is rewritten at most this often (each game's after every
// move).
constexpr double kRoundEvery = 0.2;

// The wall clock's time, as a status file gives it.
std::string wall_time() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A source of lines (FEN placements, position texts, occupancy lines) as
// replay --live reads them: a file read whole at the start, or a FIFO read
// as it comes, opened again when its writer goes.
class LineSource {
public:
    // reader_ reads from in_, which reads from feed_, so the members must stay declared in the
    // order feed_, in_, reader_.
    LineSource(std::string path, const ReaderOptions& options)
        : path_(std::move(path)), reader_(in_, options) {}
    ~LineSource() {
        if (fd_ >= 0) ::close(fd_);
    }

    [[nodiscard]] int fd() const { return fd_; }
    // A FIFO can be opened for reading while nobody writes to it, so an open descriptor is not
    // enough: bytes must have come through it.
    [[nodiscard]] bool connected() const { return fd_ >= 0 && heard_; }
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] double next_deadline() const { return fd_ < 0 && !ended_ ? retry_at_ : kNever; }
    [[nodiscard]] long skipped() const { return skipped_; }

    // Reads what came; observations to `push`, notes to `note`.
    template <typename Push, typename Note>
    void service(double now, short revents, Push push, Note note) {
        if (ended_) return;
        if (fd_ < 0) {
            if (now < retry_at_) return;
            open(now, note);
            if (fd_ < 0) return;
            if (!fifo_) {
                read_all(now, push, note);
                return;
            }
        }
        // A FIFO just opened arrives here with revents 0 and must not be read yet: with no writer,
        // read would return 0 and the FIFO would be closed as if its writer had gone.
        if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got > 0) {
                add(std::string_view(buffer.data(), static_cast<std::size_t>(got)), now, push);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return;
            // The writer went: the feed is lost until one comes again.
            ::close(fd_);
            fd_ = -1;
            retry_at_ = now + RETRY_SECONDS;
            // heard_ must be tested before it is cleared, so that a writer which sent nothing
            // leaves no note.
            if (heard_) note("feed lost (its writer went); the game is kept, retrying");
            heard_ = false;
            return;
        }
    }

private:
    template <typename Note>
    void open(double now, Note note) {
        struct stat status {};
        // Either call may fail, and errno then holds the reason of the one that did. O_NONBLOCK
        // keeps the open of a FIFO from waiting for a writer, which would stop all the other
        // boards too.
        const int fd = ::stat(path_.c_str(), &status) == 0
                           ? ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                           : -1;
        if (fd < 0) {
            const std::string why = std::strerror(errno);
            // Retries come every second, so the reason is noted when it changes and not each time.
            if (why != open_error_) note("cannot open: " + why + "; retrying");
            open_error_ = why;
            retry_at_ = now + RETRY_SECONDS;
            return;
        }
        open_error_.clear();
        fd_ = fd;
        fifo_ = S_ISFIFO(status.st_mode);
    }

    template <typename Push, typename Note>
    void read_all(double now, Push push, Note note) {
        std::array<char, 1 << 16> buffer{};
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer.data(), buffer.size())) > 0)
            add(std::string_view(buffer.data(), static_cast<std::size_t>(got)), now, push, false);
        // A last line without its newline would wait for ever in pending_, so it is ended here.
        if (!pending_.empty()) add("\n", now, push, false);
        ::close(fd_);
        fd_ = -1;
        ended_ = true;
        note("file read to its end");
    }

    // Whole lines to the reader; a line not ended waits for its end.
    template <typename Push>
    void add(std::string_view bytes, double now, Push push, bool timed = true) {
        heard_ = true;
        pending_.append(bytes);
        // Everything up to the last newline goes on at once: of "ab\ncd" the reader gets "ab\n",
        // and "cd" waits for the next bytes.
        const std::size_t end = pending_.rfind('\n');
        if (end == std::string::npos) {
            // Without this limit a feed that never sends a newline would grow pending_ without
            // end.
            if (pending_.size() > SNAPSHOT_LINE_MAX) pending_.clear();
            return;
        }
        feed_.add(std::string_view(pending_).substr(0, end + 1));
        pending_.erase(0, end + 1);
        reader_.resume();
        // Each text the reader rejects is counted in skipped_ and passed over, so one bad line
        // does not cost the good ones after it. The loop ends when the reader has nothing more or
        // cannot get past the error.
        for (;;) {
            if (reader_.next(snapshot_)) {
                // A live feed is timed by the clock.
                if (timed) snapshot_.time = recorded_time(now);
                push(snapshot_);
                continue;
            }
            if (!reader_.failed()) break;
            ++skipped_;
            if (!reader_.pass_over_error()) break;
        }
    }

    std::string path_;
    TextFeed feed_;
    std::istream in_{&feed_};
    SnapshotReader reader_;
    Snapshot snapshot_;
    std::string pending_;
    int fd_ = -1;
    bool fifo_ = false;
    bool heard_ = false;
    bool ended_ = false;
    double retry_at_ = 0;
    long skipped_ = 0;
    std::string open_error_;
};

// A recording of a board played at the pace it was made.
class RecordingPlayer {
public:
    // The feed is held by reference, so it must outlive the player; Slot declares recorded_feed
    // before player for this.
    RecordingPlayer(BoardFeed& feed, std::vector<RecordedLine> lines)
        : feed_(feed), lines_(std::move(lines)) {}

    // The lines' times count from the start of the recording, start_ from the broadcast's clock:
    // started at 5, a line at 2.5 is due at 7.5. The feed's own timers can come sooner.
    [[nodiscard]] double next_deadline() const {
        const double line = next_ < lines_.size() ? start_ + lines_[next_].time : kNever;
        return std::min(line, feed_.next_tick());
    }
    [[nodiscard]] bool ended() const { return next_ == lines_.size(); }
    // The first call sets the start. Each line is given to the feed at its own due time and not at
    // now, so a late wake-up does not stretch the gaps between them. Requests are cleared because
    // no board will answer.
    void service(double now) {
        if (start_ < 0) start_ = now;
        while (next_ < lines_.size() && start_ + lines_[next_].time <= now) {
            const RecordedLine& line = lines_[next_++];
            const double time = start_ + line.time;
            if (line.direction == '<') feed_.bytes(time, line.data);
            if (line.direction == '!' && line.data == "connect") feed_.connected(time);
            if (line.direction == '!' && line.data.starts_with("lost "))
                feed_.lost(time, line.data.substr(5));
        }
        feed_.tick(now);
        feed_.requests().clear();
    }

private:
    BoardFeed& feed_;
    std::vector<RecordedLine> lines_;
    std::size_t next_ = 0;
    double start_ = -1;
};

}  // namespace

std::optional<ServeAddress> serve_address(std::string_view text, std::string* why) {
    ServeAddress address;
    // The last colon splits, so a host may hold colons itself: "::1:8080" gives host "::1" and
    // port 8080. In ":8080" the host is empty and the default stays.
    const std::size_t colon = text.rfind(':');
    std::string_view port = text;
    if (colon != std::string_view::npos) {
        if (colon > 0) address.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    // The number must reach to the end of the text, so "80a" is refused although from_chars reads
    // 80 from it.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
    if (error != std::errc() || end != port.data() + port.size() || address.port < 0 ||
        address.port > 65535 || address.host.empty()) {
        *why = "--serve needs HOST:PORT (or PORT, on the loopback address), not \"" +
               std::string(text) + "\"";
        return std::nullopt;
    }
    return address;
}

// The text goes to a hidden file in the same folder, which is then renamed over the real one. The
// rename replaces the name in one step, so someone reading the folder finds the old text or the
// new, never a part. On failure the old file stays and the temporary one is removed.
bool write_file_atomically(const std::string& folder, const std::string& name,
                           std::string_view text, std::string* why) {
    const std::string path = folder + "/" + name;
    const std::string temporary = folder + "/." + name + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = name + ": " + std::strerror(errno);
        return false;
    }
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            *why = name + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        // A write may take fewer bytes than asked; the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    // close can still report a failed write, so the rename waits for it to succeed.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        *why = name + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// One board of the broadcast: its source, its game, its files.
struct Slot : BoardRunOutput {
    BroadcastBoard board;
    // A slot has one kind of source: link for a device, recorded_feed with player for a recording,
    // or lines. A recording that could not be read leaves recorded_feed without a player.
    std::optional<BoardLink> link;
    std::optional<BoardFeed> recorded_feed;
    std::optional<RecordingPlayer> player;
    std::optional<LineSource> lines;
    // Declared after the feeds it points into, so it is destroyed before them. It also refers to
    // the slot as its output, so a slot must not move in memory.
    std::optional<GameFollowing> following;
    const Broadcaster::NoteSink* sink = nullptr;
    long* moves_seen = nullptr;  // the broadcast's count of moves

    // What its status file says.
    std::string state = "waiting";
    int moves = 0;
    std::string last_move;
    std::string last_move_at;
    std::string result = "*";
    int unexplained = 0;
    std::string note_text;
    bool game_dirty = false;
    // Set from the start, so the first flush writes a status file for each board before anything
    // has happened.
    bool status_dirty = true;
    bool was_connected = false;
    // The board's games: those closed since the last write, the PGN of each
    // closed with a move (each in its own file, never replaced by a later
    // game), and the open game's PGN as last written (empty: none written).
    std::vector<GameRecord> ended;
    std::vector<std::string> kept;
    std::string pgn;
    // The game an earlier run over the folder left unfinished, taken up:
    // the follower's first game, when it starts where this one stood, is
    // its continuation.
    std::optional<GameRecord> resumed;
    std::string resumed_text;
    Position resumed_at;

    // The game as the board's files hold it (closed: it has ended). A first
    // game that does not go on from the one taken up leaves that one in its
    // file, as it was.
    [[nodiscard]] GameRecord whole(const GameRecord& game, bool closed) {
        if (!resumed) return game;
        // The number alone does not show that the game goes on: pieces and side to move must match
        // where the old one stood. While the game is open resumed is left as it is, because each
        // rewrite joins the two again; it is dropped once the joined game has closed.
        if (game.number == 1 && game.start.board == resumed_at.board &&
            game.start.side == resumed_at.side) {
            GameRecord joined = game_continued(*resumed, game);
            if (closed) resumed.reset();
            return joined;
        }
        // The old text takes its place in kept before the new game is numbered, so callers must
        // work out the file number after calling whole.
        kept.push_back(std::move(resumed_text));
        resumed.reset();
        return game;
    }

    // The file of the board's n-th game (from 1) that has a move: the first
    // is the pairing's game; later ones (a game set up again after it) are
    // numbered.
    [[nodiscard]] std::string game_file(std::size_t n) const {
        // With key "round-3-smith-ann-jones-bob" the first file is
        // "game-round-3-smith-ann-jones-bob.pgn" and the second ends in ".2.pgn". take_up looks
        // for the same names, so changing them would hide the games of earlier runs.
        return "game-" + board.key + (n <= 1 ? "" : "." + std::to_string(n)) + ".pgn";
    }
    [[nodiscard]] std::size_t games_written() const { return kept.size() + (pgn.empty() ? 0 : 1); }

    [[nodiscard]] BoardFeed* feed() {
        return link ? &link->feed() : recorded_feed ? &*recorded_feed : nullptr;
    }
    [[nodiscard]] bool connected() {
        if (lines) return lines->connected();
        BoardFeed* board_feed = feed();
        return board_feed && board_feed->talking() && (!link || link->open());
    }
    [[nodiscard]] int fd() const { return link ? link->fd() : lines ? lines->fd() : -1; }
    [[nodiscard]] short poll_events() const {
        return link ? link->events() : lines && lines->fd() >= 0 ? short{POLLIN} : short{0};
    }
    // The earliest time at which any part of the slot needs service without its descriptor being
    // ready.
    [[nodiscard]] double deadline() const {
        double next = following ? following->deadline() : kNever;
        if (link) next = std::min(next, link->next_deadline());
        if (player) next = std::min(next, player->next_deadline());
        if (lines) next = std::min(next, lines->next_deadline());
        return next;
    }

    void events(std::span<const Event> events) override;
    void note(std::string_view text) override;
    void service(double now, short revents);
};

struct Broadcaster::Impl {
    BroadcastPlan plan;
    FollowerOptions follow;
    NoteSink notes;
    // Held by pointer, so the slots keep their addresses while the vector grows; their
    // GameFollowing and polled refer to them.
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<pollfd> fds;
    // Runs parallel to fds: polled[i] is the slot whose descriptor is fds[i]. Slots without a
    // descriptor are in neither.
    std::vector<Slot*> polled;
    bool round_dirty = true;
    double round_due = 0;
    long moves_seen = 0;
    // Holds the latest failure to write; a later write that succeeds does not clear it.
    std::string write_error;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    [[nodiscard]] double now() const {
        return recorded_time(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    void write(const std::string& name, std::string_view text) {
        std::string why;
        if (!write_file_atomically(plan.folder, name, text, &why)) write_error = why;
    }
    void take_up(Slot& slot, FollowerOptions& options) const;
    void write_game(Slot& slot);
    void write_status(Slot& slot);
    void write_rounds();
    void flush(double now, bool force);
};

// Nothing is written here. One pass may bring many events, and the flags let flush write each file
// once for all of them.
void Slot::events(std::span<const Event> events) {
    for (const Event& event : events) {
        switch (event.kind) {
            case Event::Kind::Move:
            case Event::Kind::Correction:
            case Event::Kind::Takeback:
            case Event::Kind::NewGame:
            case Event::Kind::Resume:
                game_dirty = true;
                // Corrections and takebacks rewrite the game but do not raise the broadcast's
                // count of moves.
                if (event.kind == Event::Kind::Move && moves_seen) ++*moves_seen;
                if (event.is_move()) {
                    const MoveData& played = event.get<MoveData>();
                    last_move = san_text(played.before, played.move);
                    last_move_at = wall_time();
                }
                break;
            case Event::Kind::GameEnd:
                // The event carries the finished game, which waits here until write_game gives it
                // a file. Several may end before one flush, so they are kept in order.
                ended.push_back(event.get<GameEndData>().record);
                game_dirty = true;
                break;
            case Event::Kind::Unexplained: {
                ++unexplained;
                std::string text;
                append_note(text, event);
                note(text);
                break;
            }
            case Event::Kind::State:
                state = std::string(state_name(event.get<StateData>().state));
                status_dirty = true;
                break;
            default: break;
        }
    }
}

// The status file shows the latest note alone; the sink gets each one, with the board's number in
// front.
void Slot::note(std::string_view text) {
    note_text = text;
    status_dirty = true;
    if (sink && *sink) (*sink)("board " + std::to_string(board.board) + ": " + std::string(text));
}

// Time that has passed is handled before new input, and again after it. Lines are pushed straight
// to the follower, while a board's bytes go into its feed and are fetched by take.
void Slot::service(double now, short revents) {
    if (following) following->advance(now);
    if (link) link->service(now, revents);
    if (player) player->service(now);
    if (lines) {
        lines->service(
            now, revents, [this](const Snapshot& snapshot) { following->push(snapshot); },
            [this](std::string_view text) { note(text); });
        // ended stays true, so finish is called again on later passes and once more by
        // Broadcaster::finish; it has to bear being repeated.
        if (lines->ended()) following->finish();
    }
    if (player && player->ended()) following->finish();
    following->take();
    following->advance(now);
    // Compared with the last pass, so that the status file is rewritten when the connection comes
    // or goes, even with no event from the game.
    const bool is_connected = connected();
    if (is_connected != was_connected) status_dirty = true;
    was_connected = is_connected;
}

Broadcaster::Broadcaster(BroadcastPlan plan, FollowerOptions follow, NoteSink notes)
    : impl_(std::make_unique<Impl>()) {
    Impl& f = *impl_;
    f.plan = std::move(plan);
    f.follow = std::move(follow);
    // These two are set whatever the caller asked for: ended games reach the slot through their
    // GameEnd event, and the state in the status file comes from State events.
    f.follow.keep_games = false;
    f.follow.state_events = true;
    f.notes = std::move(notes);
    for (const BroadcastBoard& board : f.plan.boards) {
        auto slot = std::make_unique<Slot>();
        slot->board = board;
        // Both pointers lead into Impl, which lives on the heap and outlasts its slots' use of
        // them.
        slot->sink = &f.notes;
        slot->moves_seen = &f.moves_seen;
        // A copy for each board, since the tags, the flip and the starting position differ between
        // them.
        FollowerOptions options = f.follow;
        options.tags = board.tags;
        options.flip = board.flip;
        // Must come after slot->board is set, whose key names the files, and before the follower
        // is made, which needs the options.start it may fill in.
        f.take_up(*slot, options);
        if (board.kind == BroadcastBoard::Kind::Board) {
            BoardKind kind = board.family;
            std::string why;
            if (is_recording(board.path)) {
                // Read before the feed is built, because the call is given kind to fill in. If it
                // fails, the feed is still made, so the board keeps its place and its status file
                // carries the reason.
                std::optional<std::vector<RecordedLine>> lines =
                    read_recording(board.path, &kind, &why);
                slot->recorded_feed.emplace(kind, board.options);
                if (lines) slot->player.emplace(*slot->recorded_feed, std::move(*lines));
                if (!lines) slot->note(board.path + ": " + why);
            } else {
                slot->link.emplace(board.family, board.path, board.options);
            }
            slot->following.emplace(options, *slot, slot->feed());
        } else {
            options.source =
                board.kind == BroadcastBoard::Kind::Occupancy ? Source::Occupancy : Source::Live;
            slot->lines.emplace(board.path, reader_options(options));
            slot->following.emplace(options, *slot);
        }
        f.slots.push_back(std::move(slot));
    }
}

Broadcaster::~Broadcaster() = default;

const std::string& Broadcaster::folder() const { return impl_->plan.folder; }
const std::string& Broadcaster::write_error() const { return impl_->write_error; }
long Broadcaster::moves_seen() const { return impl_->moves_seen; }

bool Broadcaster::start(std::string* why) {
    std::error_code error;
    std::filesystem::create_directories(impl_->plan.folder, error);
    if (error) {
        *why = impl_->plan.folder + ": " + error.message();
        return false;
    }
    // A forced flush writes the status and round files at once, so a folder that cannot be written
    // to is reported before any board is opened.
    impl_->flush(0, true);
    if (!impl_->write_error.empty()) {
        *why = impl_->plan.folder + "/" + impl_->write_error;
        return false;
    }
    return true;
}

// Files are tried by number from 1 until one is missing, so a gap hides those after it. A folder
// not yet made simply gives none.
void Broadcaster::Impl::take_up(Slot& slot, FollowerOptions& options) const {
    // What an earlier run over the folder left of the board's games: each
    // kept as it is, but an unfinished last one, which goes on from where
    // it stood.
    for (std::size_t n = 1;; ++n) {
        std::ifstream in(plan.folder + "/" + slot.game_file(n), std::ios::binary);
        if (!in) break;
        std::ostringstream text;
        text << in.rdbuf();
        slot.kept.push_back(text.str());
    }
    if (slot.kept.empty()) return;
    std::optional<GameRecord> last = game_from_pgn(slot.kept.back());
    // A last game that has a result, or cannot be parsed, stays in kept with the others, and the
    // next game gets a new number.
    if (!last || last->result != "*") return;
    // Until the board reports, the game stands as the file has it.
    slot.resumed_text = std::move(slot.kept.back());
    // Taking it out of kept frees its number: of two files one stays kept, and the continued game
    // is written to number 2 again, over its own earlier text.
    slot.kept.pop_back();
    slot.pgn = slot.resumed_text;
    slot.moves = static_cast<int>(last->moves.size());
    slot.resumed_at = game_last_position(*last);
    slot.resumed = std::move(last);
    options.start = slot.resumed_at;
}

// Brings the board's PGN files into line with its games: first those closed since the last write,
// then the open one. The order matters, as the number of a file follows from how many games are in
// kept.
void Broadcaster::Impl::write_game(Slot& slot) {
    slot.game_dirty = false;
    auto show = [&slot](const GameRecord& game) {
        slot.moves = static_cast<int>(game.moves.size());
        slot.result = game.result;
    };
    // A game closed with a move keeps its file; one closed without is
    // replaced by the next game.
    for (const GameRecord& closed : slot.ended) {
        const GameRecord game = slot.whole(closed, true);
        // Nothing is added to kept, so the next game takes the same number.
        if (game.moves.empty()) continue;
        slot.kept.push_back(game_pgn(game, slot.board.tags));
        write(slot.game_file(slot.kept.size()), slot.kept.back());
        show(game);
    }
    slot.ended.clear();
    slot.pgn.clear();
    // The open game: the board's first is written at once (the pairing
    // shows before its first move); a later one once it has a move.
    if (const Follower* follower = slot.following->follower(); follower && !follower->finished()) {
        const std::vector<GameRecord> open = follower->games();
        const GameRecord game = open.empty() ? GameRecord{} : slot.whole(open.back(), false);
        // Both tests come after whole, which may just have moved the old game into kept; a new
        // game then has to wait for its first move.
        if (!open.empty() && (slot.kept.empty() || !game.moves.empty())) {
            slot.pgn = game_pgn(game, slot.board.tags);
            write(slot.game_file(slot.kept.size() + 1), slot.pgn);
            show(game);
        }
    }
    // No game has yet gone on from the one taken up or replaced it, so its text still counts as
    // the open game and stays in the round's file.
    if (slot.pgn.empty() && slot.resumed) slot.pgn = slot.resumed_text;
    // The status file shows the moves, the result and the file name, and the round's file holds
    // the text, so both must follow.
    slot.status_dirty = true;
    round_dirty = true;
}

void Broadcaster::Impl::write_status(Slot& slot) {
    slot.status_dirty = false;
    const bool connected = slot.connected();
    BoardFeed* feed = slot.feed();
    nlohmann::ordered_json status;
    status["board"] = slot.board.board;
    status["round"] = slot.board.round;
    status["white"] = slot.board.white;
    status["black"] = slot.board.black;
    status["source"] = slot.board.source;
    // Before a game is written the count is 0, and the status already names the first file.
    status["game"] = slot.game_file(std::max<std::size_t>(1, slot.games_written()));
    status["games"] = slot.games_written();
    status["connected"] = connected;
    status["state"] = slot.state;
    status["in_step"] = slot.state == state_name(BoardState::InStep);
    status["moves"] = slot.moves;
    status["last_move"] = slot.last_move;
    status["last_move_at"] = slot.last_move_at;
    status["result"] = slot.result;
    status["unexplained"] = slot.unexplained;
    status["skipped"] = feed         ? feed->reader().counts().skipped
                        : slot.lines ? slot.lines->skipped()
                                     : 0;
    status["losses"] = feed ? feed->losses() : 0;
    status["note"] = slot.note_text;
    write("status-" + slot.board.key + ".json", status.dump(2) + "\n");
}

// Gathers the boards of each round, in the order of the slots, into one PGN: a board's kept games
// first, then its open one. Two boards belong together when their round texts are equal.
void Broadcaster::Impl::write_rounds() {
    round_dirty = false;
    std::vector<std::string> rounds;
    for (const auto& slot : slots)
        if (std::find(rounds.begin(), rounds.end(), slot->board.round) == rounds.end())
            rounds.push_back(slot->board.round);
    for (const std::string& round : rounds) {
        std::string text;
        for (const auto& slot : slots)
            if (slot->board.round == round) {
                for (const std::string& game : slot->kept) text += game;
                text += slot->pgn;
            }
        std::string name = "round";
        for (const char ch : round) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
        // The dash goes in after the five letters of "round": "3.1" gives "round3-1" and then
        // "round-3-1.pgn". An empty round gives "round.pgn".
        write((round.empty() ? name : name.insert(5, "-")) + ".pgn", text);
    }
}

// The order is needed: write_game marks the status and the round as dirty, so both are written
// after it. A round held back by round_due stays dirty, and turn wakes for it.
void Broadcaster::Impl::flush(double now, bool force) {
    for (const auto& slot : slots) {
        if (slot->game_dirty) write_game(*slot);
        if (slot->status_dirty) write_status(*slot);
    }
    if (round_dirty && (force || now >= round_due)) {
        write_rounds();
        round_due = now + kRoundEvery;
    }
}

void Broadcaster::turn(double now, double wait) {
    Impl& f = *impl_;
    // Each board whose source has something or whose time has come.
    f.fds.clear();
    f.polled.clear();
    // A round file held back counts as a deadline, or the last move before a quiet spell would
    // stay out of it until something else woke the loop.
    double deadline = f.round_dirty ? f.round_due : kNever;
    for (const auto& slot : f.slots) {
        deadline = std::min(deadline, slot->deadline());
        if (slot->fd() < 0) continue;
        f.fds.push_back({slot->fd(), slot->poll_events(), 0});
        f.polled.push_back(slot.get());
    }
    (void)now;
    const double until = std::min(deadline - f.now(), wait);
    // Rounded up, so that a wait of less than a millisecond does not become a busy loop; infinity
    // becomes -1, a poll without limit.
    const int ms =
        std::isinf(until) ? -1 : static_cast<int>(std::ceil(std::max(0.0, until) * 1000));
    const int got = ::poll(f.fds.data(), f.fds.size(), ms);
    // Read after the poll, so that what fell due during the wait is seen as due below.
    const double time = f.now();
    if (got > 0)
        for (std::size_t i = 0; i < f.fds.size(); ++i)
            if (f.fds[i].revents != 0) f.polled[i]->service(time, f.fds[i].revents);
    // Deadlines are asked for again here, because serving a descriptor may have moved them. This
    // pass also reaches slots that have no descriptor, such as closed links and recordings.
    for (const auto& slot : f.slots)
        if (slot->deadline() <= time) slot->service(time, 0);
    f.flush(time, false);
}

void Broadcaster::run(const volatile std::sig_atomic_t& stop, int wake_fd) {
    Impl& f = *impl_;
    // Every board opened at once, then the loop.
    for (const auto& slot : f.slots) slot->service(f.now(), 0);
    while (!stop) {
        if (wake_fd >= 0) {
            pollfd wake{wake_fd, POLLIN, 0};
            if (::poll(&wake, 1, 0) > 0) break;
        }
        // wake_fd is not among the descriptors turn polls, so the wait is cut to a quarter of a
        // second for it to be looked at again. Without one the wait may be endless, and a signal
        // ends it by interrupting the poll.
        turn(f.now(), wake_fd >= 0 ? 0.25 : kNever);
    }
}

// run does not call this; its caller does, once the loop has ended. Closing the followers may
// still end games, so each board is marked dirty afterwards, and the forced flush writes the
// rounds without waiting for round_due.
void Broadcaster::finish() {
    Impl& f = *impl_;
    for (const auto& slot : f.slots) {
        slot->following->finish();
        slot->game_dirty = true;
        slot->status_dirty = true;
    }
    f.flush(f.now(), true);
}

}  // namespace mh
