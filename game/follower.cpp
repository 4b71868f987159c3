#include "follower.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <istream>
#include <map>
#include <streambuf>

#include "decoder.h"
#include "live.h"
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
    return "snapshots";
}

std::optional<Source> source_from_name(std::string_view name) {
    for (const Source source : {Source::Snapshots, Source::Live, Source::Occupancy, Source::Camera})
        if (name == source_name(source)) return source;
    return std::nullopt;
}

ReaderOptions reader_options(const FollowerOptions& options) {
    return {.flip = options.flip,
            .placement_only = options.source != Source::Snapshots,
            .annotations = options.source == Source::Camera};
}

namespace {

constexpr const char* kOccupancyOnly =
    "a board of occupied squares alone: it needs --live --occupancy";
constexpr double kNever = std::numeric_limits<double>::infinity();
// Squares a camera's first frame may misread and still be the initial position.
constexpr int kCameraMisreads = 4;

}  // namespace

namespace {

// A segment as the game it is so far.
GameRecord record_of(const Segment& segment) {
    GameRecord record;
    record.number = segment.number;
    record.start = segment.start;
    record.moves = segment.moves;
    record.result = std::string(game_result(segment.current));
    record.times = segment.times;
    record.start_time = segment.start_time;
    return record;
}

}  // namespace

struct Follower::Impl {
    explicit Impl(FollowerOptions settings) : options(std::move(settings)) {}

    FollowerOptions options;
    std::optional<Replay> plain;
    std::optional<Live> live;
    std::optional<Decoder> decoder;  // Camera and Occupancy
    std::vector<Event> events;
    std::vector<Event> batch;  // of a text holding several boards

    // A clock's readings: the latest, and per game the mover's remaining
    // time after each move, kept up to date until the next move (the
    // mover's clock stops when it is pressed, increment added).
    struct ClockedMove {
        Tag side = WHITE;
        double seconds = -1;
    };
    ClockReading clock;
    std::map<int, std::vector<ClockedMove>> clocks;
    void note_clock(const Snapshot& board);
    void clock_move(Event& event);
    [[nodiscard]] GameRecord record(const Segment& segment) const;

    // Text pushed in, read as one input.
    TextFeed feed;
    std::istream feed_in{&feed};
    std::optional<SnapshotReader> reader;
    Snapshot scratch;

    // The board last seen, and how it stands against the game.
    struct Seen {
        Position pos;
        BMAP occupied = 0;
        long line = 0;
    } seen;
    bool seen_any = false;
    BoardState state = BoardState::InStep;
    std::vector<SquareFix> squares;
    bool squares_fresh = true;  // else worked out from the board when asked for

    // Games: kept when asked, the first empty one for when none has moves.
    std::vector<GameRecord> kept;
    std::optional<GameRecord> first_empty;
    int games = 0;

    // The caller's clock.
    double now = 0;
    double last_seen = 0;

    // The last move, while it could still be carried on.
    struct Pending {
        Event move;
        BMAP extension = 0;
        double since = 0;
    };
    std::optional<Pending> pending;
    bool finished = false;
    // The last game's position, kept when finish releases every game.
    Position closed_position;
    long observed = 0;    // boards taken as observations
    bool waited = false;  // the first board could not be played from

    [[nodiscard]] bool started() const { return plain || live || decoder; }
    [[nodiscard]] bool is_live() const { return options.source != Source::Snapshots; }
    Replay& replay() { return decoder ? decoder->replay() : live ? live->replay() : *plain; }
    [[nodiscard]] const Replay& replay() const {
        return decoder ? decoder->replay() : live ? live->replay() : *plain;
    }

    void start(const Snapshot& first);
    void observe(const Snapshot& board);
    void take(std::span<const Step> steps);
    void pass(double seconds);
    void note_alike(GameRecord& record) const;
    void add_step(const Step& step);
    void settle_pending(const Snapshot* board, const Step* next);
    void finalize_pending();
    void release(bool at_end);
    void close_game(const Segment& segment);
    void emit_game_end(GameRecord record);
    void update_state();
    [[nodiscard]] std::vector<SquareFix> squares_now() const;
    void emit_new_game(int game, const Position& start, bool from_board, long line);
    [[nodiscard]] DecoderOptions decoder_options() const {
        DecoderOptions settings;
        settings.occupancy = options.source == Source::Occupancy;
        settings.model = settings.occupancy ? occupancy_model() : camera_model();
        if (options.commit_seconds >= 0) {
            settings.model.commit_seconds = options.commit_seconds;
            // An occupancy board then counts time, not observations.
            if (settings.occupancy) settings.model.commit_observations = 1;
        }
        if (options.commit_observations >= 0)
            settings.model.commit_observations = options.commit_observations;
        settings.settle_observations = options.settle_observations;
        settings.promote = options.promote;
        return settings;
    }
    [[nodiscard]] double time_of(const Snapshot& board) const {
        return board.time >= 0 ? board.time : now;
    }
    [[nodiscard]] bool holding() const {
        return (live && live->holding()) || (decoder && decoder->holding());
    }
};

void Follower::Impl::emit_new_game(int game, const Position& start, bool from_board, long line) {
    Event& event = events.emplace_back();
    event.kind = Event::Kind::NewGame;
    event.game = game;
    event.after = start;
    event.new_segment = from_board;
    event.line = line;
}

void Follower::Impl::start(const Snapshot& first) {
    switch (options.source) {
        case Source::Occupancy: {
            const Position start = options.start ? *options.start : initial_position();
            if (first.occupied != start.occupied())
                throw FollowError(first.line,
                                  options.start ? "the first board is not the occupancy of --start"
                                                : "the first board is not the occupancy of the "
                                                  "initial position (--start FEN gives another)");
            Snapshot board = snapshot_of_board(start, first.line);
            board.time = first.time;
            decoder.emplace(board, decoder_options(), options.strict);
            emit_new_game(1, start, true, first.line);
            return;
        }
        case Source::Camera: {
            if (options.start) {
                decoder.emplace(snapshot_of_board(*options.start), decoder_options(),
                                options.strict);
                emit_new_game(1, *options.start, true, 0);
                return;
            }
            // A frame a few squares from the initial position is the
            // initial position misread.
            const Position initial = initial_position();
            if (count_squares(board_difference(initial, first.pos)) <= kCameraMisreads) {
                Snapshot board = snapshot_of_board(initial, first.line);
                board.time = first.time;
                decoder.emplace(board, decoder_options(), options.strict);
                emit_new_game(1, initial, true, first.line);
                return;
            }
            if (!first.playable || waited) {
                waited = true;
                return;
            }
            decoder.emplace(first, decoder_options(), options.strict);
            emit_new_game(1, decoder->replay().current(), true, first.line);
            return;
        }
        case Source::Live: {
            LiveOptions settings;
            settings.settle_observations = options.settle_observations;
            if (options.start) {
                live.emplace(snapshot_of_board(*options.start), settings, options.strict);
                emit_new_game(1, *options.start, true, 0);
                return;
            }
            // A first board that cannot be played from (pieces still being
            // set up, a misread frame) waits for the initial position.
            if (!first.playable || (waited && first.pos.bb != initial_position().bb)) {
                waited = true;
                return;
            }
            live.emplace(first, settings, options.strict);
            emit_new_game(1, live->replay().current(), true, first.line);
            return;
        }
        case Source::Snapshots:
            if (options.start) {
                plain.emplace(*options.start, options.strict);
                emit_new_game(1, *options.start, true, 0);
                return;
            }
            if (!first.playable)
                throw FollowError(first.line,
                                  "the first position cannot be played from: " + first.problem);
            plain.emplace(first, options.strict);
            emit_new_game(1, plain->current(), true, first.line);
            return;
    }
}

// A move is final once nothing can carry it on: a board that is not its
// extension, another step, or its time.
void Follower::Impl::finalize_pending() {
    if (!pending) return;
    Event& event = events.emplace_back(std::move(pending->move));
    event.kind = Event::Kind::Final;
    event.final = true;
    event.inferred = false;
    event.resumed = false;
    event.side_differs = false;
    pending.reset();
}

void Follower::Impl::settle_pending(const Snapshot* board, const Step* next) {
    if (!pending) return;
    if (next) {
        const bool corrects =
            next->kind == Step::Kind::Correction && next->segment == pending->move.game;
        if (!corrects) finalize_pending();
        return;
    }
    if (!board) return;
    const Position& game = replay().current();
    const BMAP diff = options.source == Source::Occupancy ? game.occupied() ^ board->occupied
                                                          : board_difference(game, board->pos);
    if (diff & ~pending->extension) finalize_pending();
}

void Follower::Impl::add_step(const Step& step) {
    auto add = [&](Event::Kind kind) -> Event& {
        Event& event = events.emplace_back();
        event.kind = kind;
        event.game = step.segment;
        event.observation = step.number;
        event.line = step.line;
        event.after = step.after;
        return event;
    };
    if (step.resumed) {
        Event& event = add(Event::Kind::Resume);
        event.dropped = step.dropped;
        event.after = step.move_count > 0 ? step.before[0] : step.after;
    }
    Event* last = nullptr;
    switch (step.kind) {
        case Step::Kind::Move:
        case Step::Kind::TwoPlies:
        case Step::Kind::Correction:
            for (int i = 0; i < step.move_count; ++i) {
                const auto index = static_cast<std::size_t>(i);
                Event& event = add(step.kind == Step::Kind::Correction ? Event::Kind::Correction
                                                                       : Event::Kind::Move);
                event.ply = step.plies - step.move_count + 1 + i;
                event.before = step.before[index];
                event.move = step.moves[index];
                if (i + 1 < step.move_count) event.after = step.before[index + 1];
                event.inferred = step.kind == Step::Kind::TwoPlies;
                event.time = step.time;
                clock_move(event);
                if (decoder)
                    if (const auto* alike = decoder->alike(step.segment, event.ply))
                        event.alternatives = *alike;
                if (step.kind == Step::Kind::Correction) {
                    event.replaced = step.replaced;
                    event.replaced_final = !pending || pending->move.ply != event.ply;
                    pending.reset();
                }
                event.final = true;
                last = &event;
            }
            break;
        case Step::Kind::Takeback:
            last = &add(Event::Kind::Takeback);
            last->ply = step.takeback_ply;
            if (const auto found = clocks.find(step.segment); found != clocks.end())
                found->second.resize(
                    std::min(found->second.size(), static_cast<std::size_t>(step.takeback_ply)));
            break;
        case Step::Kind::Unchanged: last = &add(Event::Kind::Unchanged); break;
        case Step::Kind::NewGame: last = &add(Event::Kind::NewGame); break;
        case Step::Kind::NoMatch: {
            Event& event = add(step.ambiguous ? Event::Kind::Ambiguous : Event::Kind::Unexplained);
            event.diagnosis = step.diagnosis;
            event.squares = step.squares;
            event.new_segment = step.new_segment;
            event.set_aside = step.set_aside;
            event.problem = step.problem;
            event.stopped = step.stopped;
            event.alternatives = step.alternatives;
            last = &event;
            break;
        }
    }
    if (last) {
        last->resumed = step.resumed;
        last->side_differs = step.side_differs;
        last->side_named = step.side_named;
    }
    // A live move that could be carried on waits to be final.
    if (is_live() && !decoder && last && last->is_move()) {
        const BMAP extension = extension_squares(last->before, last->move);
        if (extension) {
            last->final = false;
            pending = Pending{*last, extension, now};
        }
    }
    // Last, as adding an event may move the others.
    if (step.kind == Step::Kind::NoMatch && step.new_segment)
        emit_new_game(step.segment, step.after, true, step.line);
}

void Follower::Impl::take(std::span<const Step> steps) {
    for (const Step& step : steps) {
        settle_pending(nullptr, &step);
        add_step(step);
    }
}

void Follower::Impl::emit_game_end(GameRecord record) {
    ++games;
    if (options.keep_games) kept.push_back(record);
    Event& event = events.emplace_back();
    event.kind = Event::Kind::GameEnd;
    event.game = record.number;
    event.result = record.result;
    event.record = std::move(record);
}

// A segment with moves is a game; one without is, only when no segment has
// a move.
// The moves a noisy board never told from the ones kept.
void Follower::Impl::note_alike(GameRecord& record) const {
    if (!decoder) return;
    for (std::size_t ply = 1; ply <= record.moves.size(); ++ply) {
        const std::vector<std::string>* alike =
            decoder->alike(record.number, static_cast<int>(ply));
        if (!alike) continue;
        record.alike.resize(record.moves.size());
        record.alike[ply - 1] = *alike;
    }
}

GameRecord Follower::Impl::record(const Segment& segment) const {
    GameRecord game = record_of(segment);
    const auto found = clocks.find(segment.number);
    if (found == clocks.end()) return game;
    const std::size_t count = std::min(found->second.size(), game.moves.size());
    for (std::size_t i = 0; i < count; ++i) game.clocks.push_back(found->second[i].seconds);
    return game;
}

void Follower::Impl::note_clock(const Snapshot& board) {
    if (!board.clock.known()) return;
    clock = board.clock;
    if (!started()) return;
    const auto found = clocks.find(replay().segments().back().number);
    if (found == clocks.end() || found->second.empty()) return;
    ClockedMove& last = found->second.back();
    if (clock.of(last.side) >= 0) last.seconds = clock.of(last.side);
}

void Follower::Impl::clock_move(Event& event) {
    if (!clock.known() && clocks.empty()) return;
    const auto ply = static_cast<std::size_t>(std::max(event.ply, 1));
    std::vector<ClockedMove>& moves = clocks[event.game];
    moves.resize(ply);
    moves[ply - 1] = {event.before.side, clock.of(event.before.side)};
    event.clock = moves[ply - 1].seconds;
}

void Follower::Impl::close_game(const Segment& segment) {
    GameRecord record = this->record(segment);
    clocks.erase(segment.number);
    note_alike(record);
    if (!record.moves.empty())
        emit_game_end(std::move(record));
    else if (!first_empty)
        first_empty = std::move(record);
}

void Follower::Impl::release(bool at_end) {
    if (!started()) return;
    const std::size_t before = events.size();
    replay().release_closed([this](const Segment& segment) { close_game(segment); }, at_end);
    if (at_end && games == 0 && first_empty) emit_game_end(std::move(*first_empty));
    // A game ends before the next one starts in the same observation.
    for (std::size_t i = before; i < events.size(); ++i) {
        const int ended = events[i].game;
        const auto starts = std::find_if(
            events.begin(), events.begin() + static_cast<long>(i), [ended](const Event& event) {
                return event.game > ended && (event.kind == Event::Kind::NewGame ||
                                              event.kind == Event::Kind::Unexplained ||
                                              event.kind == Event::Kind::Ambiguous);
            });
        std::rotate(starts, events.begin() + static_cast<long>(i),
                    events.begin() + static_cast<long>(i) + 1);
    }
}

std::vector<SquareFix> Follower::Impl::squares_now() const {
    static const Position initial = initial_position();
    // After finish the games are released: the last one as it closed.
    const Position& game = started()       ? (finished ? closed_position : replay().current())
                           : options.start ? *options.start
                                           : initial;
    return options.source == Source::Occupancy ? squares_to_fix(game, seen.occupied)
                                               : squares_to_fix(game, seen.pos);
}

void Follower::Impl::update_state() {
    BoardState now_state = BoardState::InStep;
    if (!started()) {
        now_state = BoardState::OutOfStep;
    } else {
        const Position& game = replay().current();
        const BMAP diff = options.source == Source::Occupancy ? game.occupied() ^ seen.occupied
                                                              : board_difference(game, seen.pos);
        if (diff != 0) {
            const bool held = (live && live->holding()) || (decoder && decoder->out_of_step());
            now_state = held || !is_live() ? BoardState::OutOfStep : BoardState::MoveUnderWay;
        }
        if (replay().stopped()) now_state = diff ? BoardState::OutOfStep : BoardState::InStep;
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
    Event& event = events.emplace_back();
    event.kind = Event::Kind::State;
    event.state = state;
    if (state == BoardState::OutOfStep) event.squares = squares;
    event.line = seen.line;
    if (started()) {
        event.game = replay().segments().back().number;
        event.after = replay().current();
    }
}

void Follower::Impl::observe(const Snapshot& board) {
    note_clock(board);
    seen.pos = board.pos;
    seen.occupied = board.occupied;
    seen.line = board.line;
    seen_any = true;
    if (!started()) {
        start(board);
        // With --start the first board is an observation like any other.
        if (!started() || !options.start || options.source == Source::Occupancy) {
            update_state();
            return;
        }
    }
    // A board that says when it was seen keeps the time: what waited until
    // then is done first.
    if (board.time > now && is_live()) pass(board.time - now);
    ++observed;
    std::span<const Step> steps;
    if (decoder) {
        steps = decoder->observe(board, time_of(board));
    } else if (live) {
        steps = live->observe(board);
    } else {
        const Step& step = plain->add(board);
        steps = std::span<const Step>(&step, 1);
    }
    if (steps.empty()) settle_pending(&board, nullptr);
    take(steps);
    release(false);
    last_seen = now;
    update_state();
}

Follower::Follower(FollowerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Follower::~Follower() = default;
Follower::Follower(Follower&&) noexcept = default;
Follower& Follower::operator=(Follower&&) noexcept = default;

std::span<const Event> Follower::push(const Snapshot& observation) {
    Impl& f = *impl_;
    f.events.clear();
    if (f.finished) throw FollowError(observation.line, "following has finished");
    if (observation.occupancy_only && f.options.source != Source::Occupancy)
        throw FollowError(observation.line, kOccupancyOnly);
    if (f.started() && f.replay().stopped()) return {};
    f.observe(observation);
    return f.events;
}

std::span<const Event> Follower::push(std::string_view text) {
    Impl& f = *impl_;
    if (!f.reader) f.reader.emplace(f.feed_in, reader_options(f.options));
    f.feed.add(text);
    f.reader->resume();
    f.batch.clear();
    while (f.reader->next(f.scratch)) {
        const std::span<const Event> events = push(f.scratch);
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
    if (decoder) {
        take(decoder->advance(now));
        release(false);
    }
    if (holding() && now - last_seen >= options.settle_seconds) {
        take(live ? live->settle() : decoder->settle());
        release(false);
        if (seen_any) update_state();
    }
    if (pending && now - pending->since >= options.final_seconds) finalize_pending();
}

std::span<const Event> Follower::tick(double seconds) {
    Impl& f = *impl_;
    f.events.clear();
    if (f.finished || !(seconds > 0)) return f.events;
    f.pass(seconds);
    return f.events;
}

std::span<const Event> Follower::finish() {
    Impl& f = *impl_;
    f.events.clear();
    if (f.finished) return f.events;
    f.finished = true;
    f.finalize_pending();
    if (f.live) f.take(f.live->settle());
    if (f.decoder) f.take(f.decoder->settle());
    f.finalize_pending();
    if (f.started()) f.closed_position = f.replay().current();
    if (f.seen_any) f.update_state();
    f.release(true);
    Event& summary = f.events.emplace_back();
    summary.kind = Event::Kind::Summary;
    summary.live = f.is_live();
    summary.observations = observations();
    summary.passed_over = f.live ? f.live->passed_over() : f.decoder ? f.decoder->passed_over() : 0;
    summary.games = f.games;
    summary.unexplained = unexplained();
    return f.events;
}

double Follower::wait_limit() const {
    const Impl& f = *impl_;
    if (f.finished) return kNever;
    double limit = kNever;
    if (f.holding()) limit = f.last_seen + f.options.settle_seconds - f.now;
    if (f.decoder) limit = std::min(limit, f.decoder->wait_limit());
    if (f.pending) limit = std::min(limit, f.pending->since + f.options.final_seconds - f.now);
    return std::max(0.0, limit);
}

BoardState Follower::state() const { return impl_->state; }
const std::vector<SquareFix>& Follower::squares() const {
    Impl& f = *impl_;
    if (!f.squares_fresh) {
        f.squares = f.squares_now();
        f.squares_fresh = true;
    }
    return f.squares;
}

std::vector<GameRecord> Follower::games() const {
    const Impl& f = *impl_;
    std::vector<GameRecord> games = f.kept;
    if (!f.started() || f.finished) return games;
    for (const Segment& segment : f.replay().segments()) {
        if (segment.moves.empty()) continue;
        games.push_back(f.record(segment));
        f.note_alike(games.back());
    }
    return games;
}

const Position& Follower::position() const {
    static const Position initial = initial_position();
    const Impl& f = *impl_;
    if (!f.started()) return f.options.start ? *f.options.start : initial;
    if (f.finished) return f.closed_position;
    return f.replay().current();
}

bool Follower::stopped() const {
    const Impl& f = *impl_;
    return f.started() && f.replay().stopped();
}

bool Follower::finished() const { return impl_->finished; }

bool Follower::started() const { return impl_->started(); }

long Follower::observations() const {
    const Impl& f = *impl_;
    if (f.live) return f.live->observations();
    if (f.decoder) return f.decoder->observations();
    return f.observed;
}

int Follower::unexplained() const {
    const Impl& f = *impl_;
    return f.started() ? f.replay().unmatched() : 0;
}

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
