#include "follower.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <istream>
#include <streambuf>

#include "board_match.h"
#include "decoder.h"
#include "game_log.h"
#include "movegen.h"
#include "notation.h"
#include "replay.h"

namespace mh {

std::string_view source_name(Source source) {
    switch (source) {
        case Source::Snapshots: return "snapshots";
        case Source::Live: return "live";
        case Source::Occupancy: return "occupancy";
        case Source::Camera: return "camera";
    }
    // Reached only by a value outside the enum, since each enumerator returns above; the function
    // still has to return something.
    return "snapshots";
}

std::optional<Source> source_from_name(std::string_view name) {
    // Names are matched through source_name, so the spelling lives in one place. A new source has
    // to be added to this list as well, or its name will not be found.
    for (const Source source : {Source::Snapshots, Source::Live, Source::Occupancy, Source::Camera})
        if (name == source_name(source)) return source;
    return std::nullopt;
}

std::optional<Tag> promotion_from_letter(std::string_view letter) {
    if (letter.size() != 1) return std::nullopt;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    if (std::string_view("QRBN").find(upper) == std::string_view::npos) return std::nullopt;
    return letter_to_tag(upper);
}

bool wait_seconds_ok(double seconds) { return seconds >= 0 && seconds <= MAX_WAIT_SECONDS; }

bool fps_ok(double fps) { return fps >= MIN_FPS && fps <= MAX_FPS; }

// Snapshots alone reads the fields after a FEN's placement as part of the position; the other
// three sources take the placement only, and the camera also reads annotations.
ReaderOptions reader_options(const FollowerOptions& options) {
    return {.flip = options.flip,
            .placement_only = options.source != Source::Snapshots,
            .annotations = options.source == Source::Camera};
}

namespace {

constexpr const char* kOccupancyOnly =
    "a board of occupied squares alone: it needs --live --occupancy";
constexpr double kNever = std::numeric_limits<double>::infinity();
// Squares a camera's first frame may misread, or an occupancy board's
// first board may show wrong (dead sensors), and still be the initial
// position.
constexpr int kCameraMisreads = 8;
constexpr int kOccupancyMisreads = 1;

DecoderOptions decoder_options(const FollowerOptions& options) {
    DecoderOptions settings;
    switch (options.source) {
        case Source::Occupancy: settings.model = occupancy_model(); break;
        case Source::Camera: settings.model = camera_model(); break;
        default: settings.model = board_model(); break;
    }
    settings.settle_seconds = options.settle_seconds;
    settings.final_seconds = options.final_seconds;
    settings.commit_seconds = std::max(0.0, options.commit_seconds);
    settings.promote = options.promote;
    settings.strict = options.strict;
    return settings;
}

}  // namespace

struct Follower::Impl {
    explicit Impl(FollowerOptions settings) : options(std::move(settings)) {
        log.keep_games(options.keep_games);
    }

    FollowerOptions options;
    GameLog log;
    std::unique_ptr<SourceDecoder> source;
    std::vector<Event> batch;  // of a text holding several boards

    // Text pushed in, read as one input.
    TextFeed feed;
    // Declared after feed, which it reads from, and before reader, which reads from it: members
    // are built in this order and destroyed in reverse.
    std::istream feed_in{&feed};
    std::optional<SnapshotReader> reader;
    Snapshot scratch;

    // The board last seen, and how it stands against the game.
    struct Seen {
        Position pos;
        BMAP occupied = 0;
        long line = 0;
    } seen;
    // Until a board has come, seen holds nothing to compare, so pass and finish skip update_state.
    bool seen_any = false;
    BoardState state = BoardState::InStep;
    std::vector<SquareFix> squares;
    bool squares_fresh = true;  // else worked out from the board when asked for

    // The follower's clock: the times boards carry, the caller's ticks, and
    // for boards without times, a step of 1/fps each.
    double now = 0;
    bool finished = false;
    bool ever_started = false;
    // The last game's position, kept when finish releases every game.
    Position closed_position;
    // Counted here for every source, but read by observations() only when neither live nor decoder
    // is set, as those keep their own counts.
    long observed = 0;    // boards taken as observations
    bool waited = false;  // the first board could not be played from

    [[nodiscard]] bool started() const { return source != nullptr; }
    [[nodiscard]] bool is_live() const { return options.source != Source::Snapshots; }
    std::vector<Event>& events() { return log.events(); }

    void start(const Snapshot& first);
    void observe(const Snapshot& board);
    std::span<const Event> push(const Snapshot& observation);
    void pass(double seconds);
    void update_state();
    [[nodiscard]] std::vector<SquareFix> squares_now() const;
    [[nodiscard]] const Position& game_position() const;
};

// Starts the game from the first board, as the source has it.
void Follower::Impl::start(const Snapshot& first) {
    const Position initial = initial_position();
    auto noisy = [&] {
        auto decoder = std::make_unique<Decoder>(log, decoder_options(options));
        Decoder* raw = decoder.get();
        source = std::move(decoder);
        return raw;
    };
    if (options.start) {
        if (options.source == Source::Snapshots) {
            auto replay = std::make_unique<Replay>(log, options.strict);
            replay->start(*options.start);
            source = std::move(replay);
        } else {
            // An occupancy board's first board is the start, named by its line.
            const long line = options.source == Source::Occupancy ? first.line : 0;
            noisy()->start(*options.start, {0, line, -1});
        }
        return;
    }
    switch (options.source) {
        case Source::Occupancy: {
            const int wrong = count_squares(first.occupied ^ initial.occupied());
            if (wrong > kOccupancyMisreads)
                throw FollowError(first.line,
                                  "the first board is not the occupancy of the initial position "
                                  "(--start FEN gives another)");
            noisy()->start(initial, {0, first.line, first.time});
            return;
        }
        case Source::Camera: {
            // A full FEN names the position the feed starts from.
            if (first.from_fen && first.side_given && first.playable) {
                noisy()->start(first.pos, {0, first.line, first.time});
                return;
            }
            // A frame a few squares from the initial position is the
            // initial position misread; a square whose recogniser names the
            // initial content among its guesses is no square read wrong.
            BMAP wrong = board_difference(initial, first.pos) & ~first.unseen;
            for (const SquareReading& reading : first.readings)
                for (int i = 0; i < reading.count; ++i)
                    if (reading.content[static_cast<std::size_t>(i)] ==
                        initial.board[reading.square])
                        wrong &= ~square_bb(reading.square);
            if (count_squares(wrong) <= kCameraMisreads) {
                noisy()->start(initial, {0, first.line, first.time});
                return;
            }
            if (!first.playable || waited) {
                waited = true;
                return;
            }
            noisy()->start_from(first, now);
            return;
        }
        case Source::Live: {
            // A first board that cannot be played from (pieces still being
            // set up) waits for the initial position.
            if (!first.playable || (waited && first.pos.bb != initial.bb)) {
                waited = true;
                return;
            }
            noisy()->start_from(first, now);
            return;
        }
        case Source::Snapshots: {
            if (!first.playable)
                throw FollowError(first.line,
                                  "the first position cannot be played from: " + first.problem);
            auto replay = std::make_unique<Replay>(log, options.strict);
            replay->start(first);
            source = std::move(replay);
            return;
        }
    }
}

const Position& Follower::Impl::game_position() const {
    static const Position initial = initial_position();
    if (!ever_started) return options.start ? *options.start : initial;
    if (finished || !log.started()) return closed_position;
    return log.current();
}

std::vector<SquareFix> Follower::Impl::squares_now() const {
    const Position& game = game_position();
    return options.source == Source::Occupancy ? squares_to_fix(game, seen.occupied)
                                               : squares_to_fix(game, seen.pos);
}

void Follower::Impl::update_state() {
    BoardState now_state = BoardState::InStep;
    if (!started()) {
        now_state = BoardState::OutOfStep;
    } else {
        const Position& game = game_position();
        const BMAP diff = options.source == Source::Occupancy ? game.occupied() ^ seen.occupied
                                                              : board_difference(game, seen.pos);
        if (diff != 0)
            now_state = source->out_of_step() || !is_live() ? BoardState::OutOfStep
                                                            : BoardState::MoveUnderWay;
        if (log.stopped()) now_state = diff ? BoardState::OutOfStep : BoardState::InStep;
    }
    if (now_state == BoardState::InStep) {
        squares_fresh = true;
        if (state == BoardState::InStep) return;
        squares.clear();
    } else if (now_state == BoardState::MoveUnderWay) {
        // The squares of a move under way are worked out when asked for.
        squares_fresh = false;
        if (state == BoardState::MoveUnderWay) return;
    } else {
        std::vector<SquareFix> fixes = squares_now();
        squares_fresh = true;
        if (now_state == state && fixes == squares) return;
        squares = std::move(fixes);
    }
    state = now_state;
    if (!options.state_events) return;
    Event& event = events().emplace_back(Event::Kind::State);
    StateData& changed = event.get<StateData>();
    changed.state = state;
    if (state == BoardState::OutOfStep) changed.squares = squares;
    event.line = seen.line;
    if (started() && log.started()) event.game = log.segment().number;
}

void Follower::Impl::observe(const Snapshot& board) {
    // The clock: the board's own time, else a step of the nominal rate;
    // what waited until then is done with the board seen before.
    if (board.time >= 0) {
        // A time before the clock's (a recording that starts again) counts
        // as the nominal step.
        if (board.time > now && is_live())
            pass(board.time - now);
        else if (board.time < now && is_live())
            pass(1.0 / options.fps);
    } else if (is_live()) {
        pass(1.0 / options.fps);
    }
    log.read_clock(board.clock, board.time);
    seen.pos = board.pos;
    seen.occupied = board.occupied;
    seen.line = board.line;
    seen_any = true;
    if (!started()) {
        start(board);
        if (started()) ever_started = true;
        // With --start the first board is an observation like any other.
        if (!started() || !options.start || options.source == Source::Occupancy) {
            log.release(false);
            update_state();
            return;
        }
    }
    ++observed;
    source->observe(board, observed, now);
    log.release(false);
    update_state();
}

// The constructor, destructor and moves are defined here because unique_ptr needs the complete
// Impl, which the header only declares.
Follower::Follower(FollowerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Follower::~Follower() = default;
Follower::Follower(Follower&&) noexcept = default;
Follower& Follower::operator=(Follower&&) noexcept = default;

// An observation read here, or checked: the events it brings.
std::span<const Event> Follower::Impl::push(const Snapshot& observation) {
    events().clear();
    if (finished) throw FollowError(observation.line, "following has finished");
    if (observation.occupancy_only && options.source != Source::Occupancy)
        throw FollowError(observation.line, kOccupancyOnly);
    if (log.stopped()) return {};
    observe(observation);
    return events();
}

std::span<const Event> Follower::push(const Snapshot& observation) {
    // A snapshot made by the caller, not read here, may call a board with
    // no king playable, or leave its occupied squares unset: what the
    // placement says decides.
    if (!observation.occupancy_only) {
        std::string problem = observation.playable ? position_problem(observation.pos) : "";
        if (!problem.empty() || observation.occupied != observation.pos.occupied()) {
            Snapshot checked = observation;
            checked.occupied = observation.pos.occupied();
            if (!problem.empty()) {
                checked.playable = false;
                checked.problem = std::move(problem);
            }
            return impl_->push(checked);
        }
    }
    return impl_->push(observation);
}

std::span<const Event> Follower::push(std::string_view text) {
    Impl& f = *impl_;
    if (!f.reader) f.reader.emplace(f.feed_in, reader_options(f.options));
    f.feed.add(text);
    f.reader->resume();
    f.batch.clear();
    while (f.reader->next(f.scratch)) {
        const std::span<const Event> events = f.push(f.scratch);
        f.batch.insert(f.batch.end(), events.begin(), events.end());
    }
    if (f.reader->failed()) {
        // The rest of this text goes with the line that could not be read;
        // the next text is read on from there.
        const SnapshotError error = f.reader->error();
        while (f.reader->pass_over_error() && (f.reader->next(f.scratch) || f.reader->failed())) {}
        throw FollowError(error.line, error.reason);
    }
    return f.batch;
}

// The clock moves on: what waits for time is done.
void Follower::Impl::pass(double seconds) {
    now += seconds;
    if (!started() || log.stopped()) return;
    source->advance(now);
    log.release(false);
    if (seen_any) update_state();
}

std::span<const Event> Follower::tick(double seconds) {
    Impl& f = *impl_;
    f.events().clear();
    if (f.finished || !(seconds > 0)) return f.events();
    f.pass(seconds);
    return f.events();
}

std::span<const Event> Follower::finish() {
    Impl& f = *impl_;
    f.events().clear();
    if (f.finished) return f.events();
    if (f.started() && !f.log.stopped()) f.source->finish(f.now);
    if (f.log.started()) f.closed_position = f.log.current();
    f.finished = true;
    if (f.seen_any) f.update_state();
    f.log.release(true);
    SummaryData& summary = f.events().emplace_back(Event::Kind::Summary).get<SummaryData>();
    summary.live = f.is_live();
    summary.observations = observations();
    summary.passed_over = f.started() ? f.source->passed_over() : 0;
    summary.games = f.log.games();
    summary.unexplained = unexplained();
    return f.events();
}

double Follower::wait_limit() const {
    const Impl& f = *impl_;
    if (f.finished || !f.started()) return kNever;
    return std::max(0.0, f.source->wait_until() - f.now);
}

BoardState Follower::state() const { return impl_->state; }
const std::vector<SquareFix>& Follower::squares() const {
    Impl& f = *impl_;
    // Fills in the squares of a move under way on first request and keeps them until the next
    // change. So this const method can write to the shared state, and the reference it returns
    // changes with later calls.
    if (!f.squares_fresh) {
        f.squares = f.squares_now();
        f.squares_fresh = true;
    }
    return f.squares;
}

std::vector<GameRecord> Follower::games() const {
    const Impl& f = *impl_;
    std::vector<GameRecord> games = f.log.kept();
    if (!f.log.started() || f.finished) return games;
    for (const Segment& segment : f.log.segments()) {
        if (segment.moves.empty()) continue;
        games.push_back(f.log.record_of(segment));
    }
    return games;
}

const Position& Follower::position() const { return impl_->game_position(); }

bool Follower::stopped() const { return impl_->log.stopped(); }

bool Follower::finished() const { return impl_->finished; }

bool Follower::started() const { return impl_->ever_started; }

long Follower::observations() const { return impl_->observed; }

int Follower::unexplained() const { return impl_->log.unexplained(); }

const FollowerOptions& Follower::options() const { return impl_->options; }

std::string uci_line(const GameRecord& game) {
    std::string line;
    for (const ChessMove move : game.moves) {
        if (!line.empty()) line += ' ';
        line += uci_text(move);
    }
    return line;
}

std::vector<std::string> move_comments(const GameRecord& game) {
    std::vector<std::string> comments;
    const bool timed = !game.times.empty();
    if (!timed && game.alike.empty() && game.clocks.empty()) return comments;
    comments.resize(game.moves.size());
    Position pos = game.start;
    double last = game.start_time;
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        std::string& comment = comments[i];
        const double time = i < game.times.size() ? game.times[i] : -1;
        const double clock = i < game.clocks.size() ? game.clocks[i] : -1;
        if (clock >= 0) {
            // The mover's time left, where a clock reported it.
            const auto seconds = static_cast<long>(std::floor(clock));
            char text[48];
            std::snprintf(text, sizeof text, "[%%clk %ld:%02ld:%02ld]", seconds / 3600,
                          seconds / 60 % 60, seconds % 60);
            comment = text;
        } else if (time >= 0 && last >= 0) {
            // How long the move took, as broadcast software records it.
            const auto seconds = static_cast<long>(std::lround(std::max(0.0, time - last)));
            char text[48];
            std::snprintf(text, sizeof text, "[%%emt %ld:%02ld:%02ld]", seconds / 3600,
                          seconds / 60 % 60, seconds % 60);
            comment = text;
        }
        if (time >= 0) last = time;
        if (i < game.alike.size() && !game.alike[i].empty()) {
            if (!comment.empty()) comment += ' ';
            comment += "also fits:";
            for (const std::string& uci : game.alike[i]) {
                const std::optional<ChessMove> move = move_from_uci(pos, uci);
                comment += ' ';
                comment += move ? san_text(pos, *move) : uci;
            }
        }
        pos = play(pos, game.moves[i]);
    }
    return comments;
}

std::string game_pgn(const GameRecord& game, std::span<const PgnTag> tags) {
    std::string text;
    pgn_append(text, game.start, game.moves, tags, {}, move_comments(game));
    return text;
}

}  // namespace mh
