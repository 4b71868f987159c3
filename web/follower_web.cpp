// The follower for the web page (built with emscripten): the library's
// Follower behind a small class for JavaScript. Text is read as replay reads
// its input, one board at a time, and each board comes back as a record of
// what it caused: its events as replay --events and its listing give them,
// the game's position after it, the board seen and how it stands.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <exception>
#include <istream>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

#include "event_text.h"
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
            options_.start = position_from_fen(start, &why);
            if (!options_.start) {
                problem_ = "start position: " + why;
                return;
            }
        }
        if (!promote.empty()) {
            if (promote.size() != 1 ||
                std::string_view("qrbn").find(promote[0]) == std::string::npos) {
                problem_ = "pawns promote to q, r, b or n";
                return;
            }
            options_.promote = letter_to_tag(static_cast<char>(promote[0] - 'a' + 'A'));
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
    // {records: [one per board], error: {line, reason} or null}. After an
    // error nothing more is taken.
    val push(const std::string& text) {
        val result = val::object();
        val records = val::array();
        result.set("records", records);
        result.set("error", val::null());
        if (!follower_ || ended_) return result;
        text_.add(text);
        reader_->resume();
        Snapshot board;
        while (!follower_->stopped() && reader_->next(board)) {
            std::span<const Event> events;
            try {
                events = follower_->push(board);
            } catch (const FollowError& error) {
                ended_ = true;
                result.set("error", error_record(error.line(), error.what()));
                return result;
            } catch (const std::exception& error) {
                ended_ = true;
                result.set("error", error_record(board.line, error.what()));
                return result;
            }
            seen_ = board;
            seen_any_ = true;
            records.call<void>("push", record(events, board.line));
        }
        if (reader_->failed()) {
            ended_ = true;
            result.set("error", error_record(reader_->error().line, reader_->error().reason));
        }
        return result;
    }

    // The input ended: the record of what that settled (games closed, the
    // summary); null when no board was taken.
    val finish() {
        if (!follower_ || follower_->finished()) return val::null();
        ended_ = true;
        const std::span<const Event> events = follower_->finish();
        return seen_any_ ? record(events, 0) : val::null();
    }

    // Every game so far as PGN, one after another.
    [[nodiscard]] std::string pgn() const {
        std::string text;
        if (!follower_) return text;
        for (const GameRecord& game : follower_->games()) text += game_pgn(game, options_.tags);
        return text;
    }

private:
    val record(std::span<const Event> events, long line) {
        val record = val::object();
        record.set("line", static_cast<double>(line));
        record.set("board", board_text(seen_));
        record.set("occupancy", seen_.occupancy_only);
        record.set("fen", fen_text(follower_->position()));
        record.set("turned_round", reader_->turned_round());
        val list = val::array();
        std::string text;
        for (const Event& event : events) {
            val item = val::object();
            text.clear();
            append_json(text, event);
            item.set("json", text);
            text.clear();
            append_listing(text, event);
            item.set("listing", text);
            text.clear();
            append_note(text, event);
            item.set("note", text);
            list.call<void>("push", item);
        }
        record.set("events", list);
        // How the board stands now, in the form of a state event.
        Event now;
        now.kind = Event::Kind::State;
        now.state = follower_->state();
        now.squares = follower_->squares();
        text.clear();
        append_json(text, now);
        record.set("state", text);
        return record;
    }

    FollowerOptions options_;
    std::string problem_;
    std::optional<Follower> follower_;
    TextFeed text_;
    std::istream text_in_{&text_};
    std::optional<SnapshotReader> reader_;
    Snapshot seen_;
    bool seen_any_ = false;
    bool ended_ = false;
};

}  // namespace

EMSCRIPTEN_BINDINGS(move_handler) {
    emscripten::class_<PageFollower>("Follower")
        .constructor<const std::string&, const std::string&, bool, bool, const std::string&,
                     const std::string&>()
        .function("problem", &PageFollower::problem)
        .function("push", &PageFollower::push)
        .function("finish", &PageFollower::finish)
        .function("pgn", &PageFollower::pgn);
}
