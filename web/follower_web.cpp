// The follower for the web page (built with emscripten): the library's
// Follower behind a small class for JavaScript. Text is read as replay reads
// its input, one board at a time. What each board caused is kept, and made
// into a record only when the page asks for that board: its events as
// replay --events and its listing give them, the game's position after it,
// the board seen and how it stands.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <exception>
#include <istream>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "event_text.h"
#include "feed_hint.h"
#include "fen.h"
#include "follower.h"
#include "snapshot.h"

namespace {

using emscripten::val;
using namespace mh;

// A board as the page draws it: the placement field of a FEN, or for a
// board that sees only occupancy 64 cells 0 or 1 from a8 to h1.
std::string board_text(const Snapshot& board) {
    if (!board.occupancy_only) {
        std::string fen = fen_text(board.pos);
        fen.resize(fen.find(' '));
        return fen;
    }
    std::string cells;
    for (int rank = 7; rank >= 0; --rank)
        for (int file = 0; file < 8; ++file)
            cells += has_square(board.occupied, make_square(file, rank)) ? '1' : '0';
    return cells;
}

val error_record(long line, std::string_view reason) {
    val error = val::object();
    error.set("line", static_cast<double>(line));
    error.set("reason", std::string(reason));
    return error;
}

class PageFollower {
public:
    // mode: "snapshots", "live", "occupancy" or "camera"; start: a FEN or empty;
    // promote: "q", "r", "b" or "n", or empty for any piece (told by the
    // moves after it); tags: NAME=VALUE lines for the PGN.
    PageFollower(const std::string& mode, const std::string& start, bool flip, bool strict,
                 const std::string& promote, const std::string& tags) {
        const std::optional<Source> source = source_from_name(mode);
        if (!source) {
            problem_ = "no such mode: " + mode;
            return;
        }
        options_.source = *source;
        options_.flip = flip;
        options_.strict = strict;
        if (!start.empty()) {
            std::string why;
            options_.start = position_from_fen_line(start, &why);
            if (!options_.start) {
                problem_ = "start position: " + why;
                return;
            }
        }
        if (!promote.empty()) {
            const std::optional<Tag> piece = promotion_from_letter(promote);
            if (!piece) {
                problem_ = "pawns promote to q, r, b or n";
                return;
            }
            options_.promote = *piece;
        }
        std::size_t from = 0;
        while (from < tags.size()) {
            std::size_t end = tags.find('\n', from);
            if (end == std::string::npos) end = tags.size();
            const std::string_view line = std::string_view(tags).substr(from, end - from);
            from = end + 1;
            if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            std::string why;
            std::optional<PgnTag> tag = pgn_tag_from_text(line, &why);
            if (!tag) {
                problem_ = "tag " + why;
                return;
            }
            options_.tags.push_back(std::move(*tag));
        }
        follower_.emplace(options_);
        reader_.emplace(text_in_, reader_options(options_));
    }

    // Why these options cannot be followed; empty when they can.
    [[nodiscard]] std::string problem() const { return problem_; }

    // Takes text holding whole boards (a line at a time, or a whole feed):
    // {boards: how many boards it held, error: {line, reason} or null,
    // passed: [{line, reason}] the lines passed over}.
    // What each board gave is kept, and made into a record only when asked
    // for (record). After an error nothing more is taken.
    val push(const std::string& text) {
        val result = val::object();
        val passed = val::array();
        result.set("boards", 0);
        result.set("error", val::null());
        result.set("passed", passed);
        if (!follower_ || ended_) return result;
        text_.add(text);
        reader_->resume();
        Snapshot board;
        int boards = 0;
        // Once a board was taken, a line that cannot be read or a board the
        // follower cannot take is passed over and the rest followed, as
        // replay reads a file; strict, before the first board, or where the
        // input cannot go on, following ends there.
        auto read_on = [&](long line, std::string_view reason, bool unknown_form) {
            if (boards_.empty() || options_.strict) return false;
            if (!(passing_over_ && unknown_form))
                passed.call<void>("push", error_record(line, reason));
            passing_over_ = true;
            return true;
        };
        while (!follower_->stopped()) {
            if (!reader_->next(board)) {
                if (!reader_->failed()) break;
                const SnapshotError error = reader_->error();
                if (!boards_.empty() && !options_.strict && reader_->pass_over_error() &&
                    read_on(error.line, error.reason, error.unknown_form))
                    continue;
                ended_ = true;
                result.set("error", error_record(error.line, error.reason));
                break;
            }
            std::span<const Event> events;
            try {
                events = follower_->push(board);
            } catch (const FollowError& error) {
                if (read_on(error.line(), error.what(), false)) continue;
                ended_ = true;
                result.set("error", error_record(error.line(), error.what()));
                break;
            } catch (const std::exception& error) {
                ended_ = true;
                result.set("error", error_record(board.line, error.what()));
                break;
            }
            passing_over_ = false;
            keep(events, board.line, board);
            ++boards;
        }
        result.set("boards", boards);
        return result;
    }

    // The input ended: what that settled (games closed, the summary) is a
    // board of its own when it changed something shown (true), else it goes
    // with the last board; false as well when no board was taken.
    bool finish() {
        if (!follower_ || follower_->finished()) return false;
        ended_ = true;
        const std::span<const Event> events = follower_->finish();
        if (boards_.empty()) return false;
        const bool changed = follower_->state() != boards_.back().state ||
                             std::any_of(events.begin(), events.end(), [](const Event& event) {
                                 switch (event.kind) {
                                     case Event::Kind::Move:
                                     case Event::Kind::Correction:
                                     case Event::Kind::Takeback:
                                     case Event::Kind::NewGame:
                                     case Event::Kind::Resume:
                                     case Event::Kind::Unexplained: return true;
                                     default: return false;
                                 }
                             });
        if (!changed) {
            events_.insert(events_.end(), events.begin(), events.end());
            boards_.back().end_event = events_.size();
            return false;
        }
        keep(events, 0, seen_);
        boards_.back().end = true;
        return true;
    }

    [[nodiscard]] int boards() const { return static_cast<int>(boards_.size()); }

    // What board `index` gave: {line, board, occupancy, fen, turned_round,
    // end, state (JSON), events: [{json, listing, note}]}.
    [[nodiscard]] val record(int index) const {
        if (index < 0 || index >= boards()) return val::null();
        const Board& board = boards_[static_cast<std::size_t>(index)];
        val record = val::object();
        record.set("line", static_cast<double>(board.line));
        record.set("board", board_text(board.seen));
        record.set("occupancy", board.seen.occupancy_only);
        record.set("fen", fen_text(board.position));
        record.set("turned_round", reader_->turned_round());
        record.set("end", board.end);
        val list = val::array();
        for (std::size_t i = board.first_event; i < board.end_event; ++i)
            list.call<void>("push", event_record(events_[i]));
        record.set("events", list);
        // How the board stands, in the form of a state event.
        Event now(Event::Kind::State);
        now.get<StateData>() = {board.state, board.squares};
        std::string text;
        append_json(text, now);
        record.set("state", text);
        return record;
    }

    // The events of every board but its state (moves, corrections, faults,
    // games, ...), in order: [{board, json, listing, note}].
    [[nodiscard]] val listed() const {
        val list = val::array();
        for (std::size_t index = 0; index < boards_.size(); ++index) {
            const Board& board = boards_[index];
            for (std::size_t i = board.first_event; i < board.end_event; ++i) {
                if (events_[i].kind == Event::Kind::State) continue;
                val item = event_record(events_[i]);
                item.set("board", static_cast<double>(index));
                list.call<void>("push", item);
            }
        }
        return list;
    }

    // Every game so far as PGN, one after another.
    [[nodiscard]] std::string pgn() const {
        std::string text;
        if (!follower_) return text;
        for (const GameRecord& game : follower_->games()) text += game_pgn(game, options_.tags);
        return text;
    }

private:
    // What one board gave: the board seen, the game's position after it,
    // how the board stood, and its events in events_.
    struct Board {
        long line = 0;
        Snapshot seen;
        Position position;
        BoardState state = BoardState::InStep;
        std::vector<SquareFix> squares;
        std::size_t first_event = 0;
        std::size_t end_event = 0;
        bool end = false;
    };

    void keep(std::span<const Event> events, long line, const Snapshot& seen) {
        Board& board = boards_.emplace_back();
        board.line = line;
        board.seen.pos.board = seen.pos.board;
        board.seen.occupied = seen.occupied;
        board.seen.occupancy_only = seen.occupancy_only;
        board.position = follower_->position();
        board.state = follower_->state();
        if (board.state != BoardState::InStep) board.squares = follower_->squares();
        board.first_event = events_.size();
        events_.insert(events_.end(), events.begin(), events.end());
        board.end_event = events_.size();
        seen_ = board.seen;
    }

    static val event_record(const Event& event) {
        val item = val::object();
        std::string text;
        append_json(text, event);
        item.set("json", text);
        text.clear();
        append_listing(text, event);
        item.set("listing", text);
        text.clear();
        append_note(text, event);
        item.set("note", text);
        return item;
    }

    FollowerOptions options_;
    std::string problem_;
    std::optional<Follower> follower_;
    TextFeed text_;
    std::istream text_in_{&text_};
    std::optional<SnapshotReader> reader_;
    std::vector<Board> boards_;
    std::vector<Event> events_;
    Snapshot seen_;
    bool ended_ = false;
    bool passing_over_ = false;  // after a line passed over, until a board
};

// The hint for the first lines of a feed followed in a mode, in the page's
// words (its Mode menu); empty when none.
std::string feed_hint_for(const std::string& first_lines, const std::string& mode) {
    const std::optional<Source> source = source_from_name(mode);
    if (!source) return {};
    const auto mode_name = [](Source wanted) {
        switch (wanted) {
            case Source::Snapshots: return std::string("the Snapshots mode");
            case Source::Live: return std::string("the Live mode");
            case Source::Occupancy: return std::string("the Occupancy mode");
            case Source::Camera: return std::string("the Camera mode");
        }
        return std::string();
    };
    return feed_hint_text(feed_hint(first_lines, *source), mode_name, "the page");
}

}  // namespace

EMSCRIPTEN_BINDINGS(move_handler) {
    emscripten::class_<PageFollower>("Follower")
        .constructor<const std::string&, const std::string&, bool, bool, const std::string&,
                     const std::string&>()
        .function("problem", &PageFollower::problem)
        .function("push", &PageFollower::push)
        .function("finish", &PageFollower::finish)
        .function("boards", &PageFollower::boards)
        .function("record", &PageFollower::record)
        .function("listed", &PageFollower::listed)
        .function("pgn", &PageFollower::pgn);
    emscripten::function("feedHint", &feed_hint_for);
}
