/*
 * Turns events into text in three forms and decides which facts each form shows. append_listing
 * writes a move or step for people and gets its remarks from append_note. append_json runs
 * visit_event over a JsonFields, so the choice and order of fields stay in visit_event while the
 * syntax stays in the writer. PositionLines is the one part with state between events: it holds
 * the moves of each game and depends on getting events in order.
 */
#include "event_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "fen.h"
#include "follower.h"
#include "notation.h"

namespace mh {

namespace {

// The buffer holds the longest 64-bit value, 19 digits and a sign, so the conversion can't run out
// of room. to_chars writes no terminating zero, and the returned pointer is what gives the length.
void append_number(std::string& out, long number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

// The number belongs to the side to move in pos: fullmove 5 gives "5." with White to move and
// "5..." with Black. For a played move, pass the position before it.
void append_move_number(std::string& out, const Position& pos) {
    append_number(out, pos.fullmove);
    out += pos.side == WHITE ? "." : "...";
}

// The gate for append_listing. A kind that isn't a move may return true here only if the event has
// a position to number its line with, because append_listing dereferences after() without a check.
bool has_line(const Event& event) {
    switch (event.kind) {
        case Event::Kind::Move:
        case Event::Kind::Correction: return true;
        case Event::Kind::Final: return false;
        case Event::Kind::Takeback:
        case Event::Kind::Unchanged:
        case Event::Kind::Unexplained:
        case Event::Kind::Bias: return true;
        case Event::Kind::NewGame: {
            const NewGameData& started = event.get<NewGameData>();
            // A new game stays out of the listing only when it is a new segment that was not set
            // up.
            return !started.new_segment || started.set_up;
        }
        case Event::Kind::Resume:
        case Event::Kind::State:
        case Event::Kind::GameEnd:
        case Event::Kind::Summary: return false;
    }
    return false;
}

}  // namespace

void append_note(std::string& out, const Event& event) {
    // The separator depends on what this call has added, not on what out held before, so a caller
    // may pass a half-written line. A step with nothing to say leaves the length unchanged, which
    // append_listing relies on.
    const std::size_t start = out.size();
    auto separate = [&] {
        if (out.size() > start) out += "; ";
    };
    switch (event.kind) {
        case Event::Kind::Takeback:
            out += "takeback to ply ";
            append_number(out, event.get<TakebackData>().ply);
            break;
        case Event::Kind::Unchanged: out += "unchanged"; break;
        case Event::Kind::NewGame:
            out += "new game ";
            append_number(out, event.game);
            break;
        case Event::Kind::Unexplained: {
            const UnexplainedData& unexplained = event.get<UnexplainedData>();
            out += "no legal move leads here; ";
            out += unexplained.diagnosis;
            // At most one outcome is written, and the order decides which: stopped hides
            // set_aside, and set_aside hides new_segment.
            if (unexplained.stopped) {
                out += "; stopped";
            } else if (unexplained.set_aside) {
                out += "; set aside, not a position to play from: ";
                out += unexplained.problem;
            } else if (unexplained.new_segment) {
                out += "; new segment ";
                append_number(out, event.game);
            }
            break;
        }
        case Event::Kind::Bias: {
            const SquareFix& bias = event.get<BiasData>().square;
            out += square_text(bias.square);
            out += " reads ";
            out += bias.seen;
            out += " where ";
            out += bias.expected;
            out += " stands";
            break;
        }
        default: break;
    }
    // These notes can accompany an event of any kind, so they follow the switch. On a plain move,
    // where the switch adds nothing, the first of them starts without "; ".
    const SettledNotes* notes = event.settled();
    if (!notes) return;
    if (notes->resumed) {
        separate();
        out += "resumes segment ";
        append_number(out, event.game);
    }
    if (notes->side_differs) {
        separate();
        out += "side named ";
        out += tag_to_text(notes->side_named);
        out += ", ";
        out += tag_to_text(not_col(notes->side_named));
        out += " to move";
    }
}

// Only the kind is rewritten, in place. That works because Move, Correction and Final share the
// MoveData payload. When the result is false the event is left as it was.
bool to_final_view(Event& event) {
    switch (event.kind) {
        case Event::Kind::Final: event.kind = Event::Kind::Move; return true;
        case Event::Kind::Move: return event.get<MoveData>().final;
        case Event::Kind::Correction: {
            const MoveData& corrected = event.get<MoveData>();
            if (!corrected.final) return false;
            // If the replaced move was never final, this consumer has not been shown it, so the
            // correction arrives as an ordinary move. If it was final, the kind stays Correction
            // so that the consumer knows to replace it.
            if (!corrected.replaced_final) event.kind = Event::Kind::Move;
            return true;
        }
        default: return true;
    }
}

void append_listing(std::string& out, const Event& event) {
    if (!has_line(event)) return;
    append_number(out, event.observation);
    out += ' ';
    if (!event.is_move()) {
        // Without a move of its own, the line is numbered from the position after the step, which
        // gives the next move of the game.
        append_move_number(out, *event.after());
        out += " - - ";
        append_note(out, event);
        out += '\n';
        return;
    }
    const MoveData& played = event.get<MoveData>();
    // The number and the SAN both need the position before the move, since SAN depends on which
    // pieces could move and on whose turn it is.
    append_move_number(out, played.before);
    out += ' ';
    out += san_text(played.before, played.move);
    out += ' ';
    out += uci_text(played.move);
    // The notes of a move line: "inferred" or "replaces SAN", then what
    // append_note says of the step, each part after "; ".
    const std::size_t bare = out.size();
    // The space is written on trial, and a length of bare + 1 means no note yet. For "3 2. Nf3
    // g1f3" bare is 13, so the length is now 14. "inferred" makes it 22, and the next part then
    // knows to put "; " first.
    out += ' ';
    if (played.inferred) out += "inferred";
    if (event.kind == Event::Kind::Correction) {
        out += "replaces ";
        out += san_text(played.before, played.replaced);
    }
    if (!played.alternatives.empty()) {
        if (out.size() > bare + 1) out += "; ";
        out += "also fits";
        for (const std::string& uci : played.alternatives) {
            // A text that gives no move in this position is printed as it stands, so the
            // alternative still shows.
            const std::optional<ChessMove> move = move_from_uci(played.before, uci);
            out += ' ';
            out += move ? san_text(played.before, *move) : uci;
        }
    }
    // Whether append_note will write anything is known only afterwards, so the separator goes in
    // first and is cut back to mark if nothing followed it.
    const std::size_t mark = out.size();
    if (out.size() > bare + 1) out += "; ";
    const std::size_t note = out.size();
    append_note(out, event);
    if (out.size() == note) out.resize(mark);  // no note: no separator
    // Nothing came after the trial space, so it is removed and the line ends with the UCI move.
    if (out.size() == bare + 1) out.resize(bare);
    out += '\n';
}

void EventFields::fen(std::string_view name, const Position& pos) { word(name, fen_text(pos)); }

namespace {

// "12.5", "3", "0.125": at most three decimals, no trailing zeros.
std::string_view seconds_text(double value, std::array<char, 32>& digits) {
    // Rounding to whole milliseconds first leaves only integer arithmetic: 12.5 becomes 12500,
    // then 12 and a fraction of 500. The value must not be negative, as the digit loop counts on a
    // positive remainder. The result points into digits and lasts only as long as that array.
    const long long millis = std::llround(value * 1000);
    // Stopping at 24 leaves eight bytes of the array for the point and up to three decimals.
    char* at = std::to_chars(digits.data(), digits.data() + 24, millis / 1000).ptr;
    long long fraction = millis % 1000;
    if (fraction != 0) {
        *at++ = '.';
        // Stops as soon as the remainder is zero, which is what drops trailing zeros while keeping
        // leading ones. For 50 ms, unit 100 gives '0', unit 10 gives '5' and leaves 0, so the text
        // is "0.05".
        for (long long unit = 100; fraction != 0; unit /= 10) {
            *at++ = static_cast<char>('0' + fraction / unit);
            fraction %= unit;
        }
    }
    return {digits.data(), static_cast<std::size_t>(at - digits.data())};
}

}  // namespace

void EventFields::seconds(std::string_view name, double value) {
    std::array<char, 32> digits{};
    word(name, seconds_text(value, digits));
}

// The order of the calls is the order of the fields in the JSON output. Optional values are left
// out rather than written as empty, so a reader must treat a missing field as not set.
void visit_event(const Event& event, EventFields& fields) {
    fields.word("event", event_name(event.kind));
    if (event.kind != Event::Kind::Summary && event.kind != Event::Kind::State)
        fields.number("game", event.game);
    switch (event.kind) {
        case Event::Kind::Move:
        case Event::Kind::Correction:
        case Event::Kind::Final: {
            const MoveData& played = event.get<MoveData>();
            fields.number("ply", played.ply);
            // Number, side and SAN come from the position before the move, while the FEN is the
            // position after it.
            fields.number("move_number", played.before.fullmove);
            fields.word("side", played.before.side == WHITE ? "white" : "black");
            fields.word("san", san_text(played.before, played.move));
            fields.word("uci", uci_text(played.move));
            fields.fen("fen", played.after);
            if (event.kind == Event::Kind::Correction) {
                fields.word("replaces", uci_text(played.replaced));
                fields.word("replaces_san", san_text(played.before, played.replaced));
            }
            // A Final event repeats the move but not how it was found, so these fields belong to
            // Move and Correction only.
            if (event.kind != Event::Kind::Final) {
                fields.flag("inferred", played.inferred);
                fields.flag("final", played.final);
                if (!played.alternatives.empty()) fields.texts("alternatives", played.alternatives);
            }
            // A negative time or clock means there is none; zero is a real value and is written.
            if (event.time >= 0) fields.seconds("time", event.time);
            if (played.clock >= 0) fields.seconds("clock", played.clock);
            break;
        }
        case Event::Kind::Takeback: {
            const TakebackData& takeback = event.get<TakebackData>();
            fields.number("ply", takeback.ply);
            fields.fen("fen", takeback.after);
            break;
        }
        case Event::Kind::Unchanged: fields.fen("fen", event.get<UnchangedData>().after); break;
        case Event::Kind::NewGame: {
            const NewGameData& started = event.get<NewGameData>();
            fields.word("from", started.new_segment ? "board" : "initial");
            fields.fen("fen", started.after);
            break;
        }
        case Event::Kind::Resume: {
            const ResumeData& resume = event.get<ResumeData>();
            fields.number("dropped", resume.dropped);
            fields.fen("fen", resume.after);
            break;
        }
        case Event::Kind::Unexplained: {
            const UnexplainedData& unexplained = event.get<UnexplainedData>();
            fields.text("diagnosis", unexplained.diagnosis);
            fields.squares("squares", unexplained.squares);
            // The field is called new_game, but its value is new_segment.
            fields.flag("new_game", unexplained.new_segment);
            fields.flag("set_aside", unexplained.set_aside);
            if (unexplained.set_aside) fields.text("problem", unexplained.problem);
            fields.flag("stopped", unexplained.stopped);
            fields.fen("fen", unexplained.after);
            break;
        }
        case Event::Kind::Bias: {
            const SquareFix& bias = event.get<BiasData>().square;
            fields.word("square", square_text(bias.square));
            // A view of the single character inside the event, without a terminating zero. A
            // consumer that keeps it longer than the event must copy it.
            fields.word("reads", std::string_view(&bias.seen, 1));
            fields.word("stands", std::string_view(&bias.expected, 1));
            break;
        }
        case Event::Kind::State: {
            const StateData& state = event.get<StateData>();
            fields.word("state", state_name(state.state));
            fields.squares("squares", state.squares);
            break;
        }
        case Event::Kind::GameEnd: {
            const GameRecord& record = event.get<GameEndData>().record;
            fields.word("result", record.result);
            fields.number("plies", static_cast<long>(record.moves.size()));
            fields.word("uci", uci_line(record));
            break;
        }
        case Event::Kind::Summary: {
            const SummaryData& summary = event.get<SummaryData>();
            fields.number("observations", summary.observations);
            fields.number("passed_over", summary.passed_over);
            fields.number("games", summary.games);
            fields.number("unexplained", summary.unexplained);
            break;
        }
    }
    if (const SettledNotes* notes = event.settled()) {
        // Written only when true, unlike the flags above, which appear with either value.
        if (notes->resumed) fields.flag("resumed", true);
        if (notes->side_differs)
            fields.word("side_named", notes->side_named == WHITE ? "white" : "black");
    }
    // Zero or less means no observation or line number, and the field is then left out.
    if (event.observation > 0) fields.number("observation", event.observation);
    if (event.line > 0) fields.number("line", event.line);
}

namespace {

// The fields as one JSON object, gathered in a buffer of its own and
// handed to the output in pieces.
class JsonFields : public EventFields {
public:
    // The constructor opens the object and the destructor closes it and flushes, so out has the
    // complete text only once this object is gone. Nothing else should append to out in the
    // meantime, or its text would land among the buffered pieces.
    explicit JsonFields(std::string& out) : out_(out) { put('{'); }
    // A copy would write its own closing brace and buffered text to the same output when
    // destroyed.
    JsonFields(const JsonFields&) = delete;
    JsonFields& operator=(const JsonFields&) = delete;
    ~JsonFields() override {
        put("}\n");
        flush();
    }

    void text(std::string_view name, std::string_view value) override {
        key(name);
        quoted(value);
    }
    // Skips the escaping that text does, so a value with a quote, a backslash or a control byte
    // would break the JSON. Free text such as a diagnosis has to go through text.
    void word(std::string_view name, std::string_view value) override {
        key(name);
        put('"');
        put(value);
        put('"');
    }
    // Replaces the base version, which builds a string, with a stack buffer; the count write_fen
    // returns bounds the view.
    void fen(std::string_view name, const Position& pos) override {
        std::array<char, FEN_MAX> text;  // only what write_fen writes is read
        word(name, std::string_view(text.data(), write_fen(pos, text)));
    }
    void number(std::string_view name, long value) override {
        key(name);
        std::array<char, 24> digits{};
        put(std::string_view(
            digits.data(),
            static_cast<std::size_t>(
                std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr -
                digits.data())));
    }
    void flag(std::string_view name, bool value) override {
        key(name);
        put(value ? "true" : "false");
    }
    void seconds(std::string_view name, double value) override {
        key(name);
        std::array<char, 32> digits{};
        put(seconds_text(value, digits));
    }
    void squares(std::string_view name, const std::vector<SquareFix>& squares) override {
        key(name);
        put('[');
        for (std::size_t i = 0; i < squares.size(); ++i) {
            if (i > 0) put(',');
            put("{\"square\":\"");
            // The square's name is put as two characters, with no string built for it. The seen
            // and expected letters below also go out unescaped.
            put(file_letter(file_of(squares[i].square)));
            put(rank_digit(rank_of(squares[i].square)));
            put("\",\"seen\":\"");
            put(squares[i].seen);
            put("\",\"expected\":\"");
            put(squares[i].expected);
            put("\"}");
        }
        put(']');
    }
    void texts(std::string_view name, const std::vector<std::string>& values) override {
        key(name);
        put('[');
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) put(',');
            quoted(values[i]);
        }
        put(']');
    }

private:
    // Names are the events' own, with nothing to escape.
    void key(std::string_view name) {
        if (!first_) put(',');
        first_ = false;
        put('"');
        put(name);
        put("\":");
    }
    // A JSON string: quotes, backslashes and control bytes escaped.
    void quoted(std::string_view text) {
        put('"');
        for (const char ch : text) {
            // Bytes from 0x80 up must compare as large values. With a signed char they would be
            // negative, be taken for control bytes and index kHex out of range. As it is they pass
            // through unchanged, which keeps UTF-8 text whole.
            const auto byte = static_cast<unsigned char>(ch);
            if (byte >= 0x20 && ch != '"' && ch != '\\') {
                put(ch);
            } else if (byte >= 0x20) {
                put('\\');
                put(ch);
            } else {
                static constexpr char kHex[] = "0123456789abcdef";
                put("\\u00");
                put(kHex[byte >> 4]);
                put(kHex[byte & 15]);
            }
        }
        put('"');
    }
    void put(char ch) {
        if (size_ == buffer_.size()) flush();
        buffer_[size_++] = ch;
    }
    void put(std::string_view text) {
        // Compares with the room left. With 500 of the 512 bytes used, a text of 20 does not fit
        // in 12, so the buffer is emptied and the text starts at 0. One longer than the whole
        // buffer goes straight to the output, and the flush just before it keeps the order right.
        if (text.size() > buffer_.size() - size_) {
            flush();
            if (text.size() > buffer_.size()) {
                out_ += text;
                return;
            }
        }
        std::copy(text.begin(), text.end(), buffer_.begin() + static_cast<long>(size_));
        size_ += text.size();
    }
    void flush() {
        out_.append(buffer_.data(), size_);
        size_ = 0;
    }

    std::string& out_;
    std::array<char, 512> buffer_;  // only what is put is read
    std::size_t size_ = 0;
    bool first_ = true;
};

}  // namespace

void append_json(std::string& out, const Event& event) {
    // The closing brace and the newline are added when fields goes out of scope at the end of this
    // function.
    JsonFields fields(out);
    visit_event(event, fields);
}

void PositionLines::append(std::string& out, const Line& line) const {
    out += "position ";
    out += line.start;
    // A game without moves, new or taken back to its start, gives the position alone, without the
    // word "moves".
    if (!line.moves.empty()) {
        out += " moves";
        for (const std::string& move : line.moves) {
            out += ' ';
            out += move;
        }
    }
    out += '\n';
}

bool PositionLines::apply(const Event& event, std::string& out) {
    auto start_of = [](const Position& pos) {
        // The short form is used only when the whole position equals the initial one; any other
        // start is spelled out as a FEN.
        return pos == initial_position() ? std::string("startpos") : "fen " + fen_text(pos);
    };
    Line* line = nullptr;
    switch (event.kind) {
        case Event::Kind::NewGame:
            // A game number already in use is started afresh: its start is overwritten and its
            // moves are cleared.
            line = &games_[event.game];
            line->start = start_of(event.get<NewGameData>().after);
            line->moves.clear();
            break;
        case Event::Kind::Move:
        case Event::Kind::Correction:
        case Event::Kind::Final: {
            // Confirming a move leaves the list as it is, so no line is given. In a stream passed
            // through to_final_view such events arrive as Move and do take effect.
            if (event.kind == Event::Kind::Final) return false;
            const MoveData& played = event.get<MoveData>();
            auto found = games_.find(event.game);
            if (found == games_.end()) {
                // The first game: its start is the position before its first move.
                line = &games_[event.game];
                line->start = start_of(played.before);
            } else {
                line = &found->second;
            }
            // Plies count from 1, so the move at ply p has p - 1 moves before it. A correction of
            // ply 5 when six moves are held cuts the list to four and adds the new one, dropping
            // the old fifth and sixth. The next move in order cuts nothing.
            const auto keep = static_cast<std::size_t>(played.ply - 1);
            if (line->moves.size() > keep) line->moves.resize(keep);
            line->moves.push_back(uci_text(played.move));
            break;
        }
        case Event::Kind::Takeback: {
            line = &games_[event.game];
            // Here ply is the last one that stands, so there is no minus one: a takeback to ply 8
            // keeps eight moves.
            const auto keep = static_cast<std::size_t>(event.get<TakebackData>().ply);
            if (line->moves.size() > keep) line->moves.resize(keep);
            break;
        }
        case Event::Kind::Resume:
            // The dropped game is forgotten and the resumed one goes on with the start and moves
            // it already had, which is why its entry must survive until its own GameEnd.
            games_.erase(event.get<ResumeData>().dropped);
            line = &games_[event.game];
            break;
        // An ended game needs no further line, and erasing it keeps the map from growing with each
        // game played.
        case Event::Kind::GameEnd: games_.erase(event.game); return false;
        default: return false;
    }
    append(out, *line);
    return true;
}

}  // namespace mh
