// The forms events are written in: the listing (a line per move or step,
// for people), JSON lines (an object per event, for programs), and engine
// position commands (the whole game after every change to it).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"

namespace mh {

// Appends the listing line of an event; kinds without one add nothing.
//   STEP MOVE SAN UCI[ NOTES]   e.g. "3 2. Nf3 g1f3"
//   STEP MOVE - - NOTES         e.g. "9 5... - - takeback to ply 8"
// MOVE is "12." or "12...": the move's own number, or for a line without a
// move the next move of the game.
void append_listing(std::string& out, const Event& event);
// What the listing says of a step beside its moves ("takeback to ply 8",
// "no legal move leads here; ..."): the text of an error message too.
void append_note(std::string& out, const Event& event);

// An event as a consumer that takes only final moves sees it: a move once
// final (a Final event becomes the move it makes final, a correction of a
// move not yet final a plain move); false for a move not final yet.
bool to_final_view(Event& event);

// The fields of an event by name, as every form for programs gives them
// (JSON here, the Python module's objects): what is set for its kind only.
class EventFields {
public:
    virtual ~EventFields() = default;
    virtual void text(std::string_view name, std::string_view value) = 0;
    // A text of the system's own (a name, a move, a FEN): nothing in it
    // needs escaping. The same as text unless a form makes use of that.
    virtual void word(std::string_view name, std::string_view value) { text(name, value); }
    // A position, as its FEN.
    virtual void fen(std::string_view name, const Position& pos);
    virtual void number(std::string_view name, long value) = 0;
    // Seconds, to the millisecond; the same as word with its digits unless a
    // form has numbers with a fraction.
    virtual void seconds(std::string_view name, double value);
    virtual void flag(std::string_view name, bool value) = 0;
    // Each square: "square" (its name), "seen" and "expected" (a letter).
    virtual void squares(std::string_view name, const std::vector<SquareFix>& squares) = 0;
    virtual void texts(std::string_view name, const std::vector<std::string>& values) = 0;
};
void visit_event(const Event& event, EventFields& fields);

// Appends an event as one JSON object and a newline.
void append_json(std::string& out, const Event& event);

// The games as an engine takes them: applies events in order and, after
// each that changes a game, gives "position startpos moves e2e4 ..." (or
// "position fen FEN moves ..." for a game that starts elsewhere).
class PositionLines {
public:
    // Whether the event changed a game; if so, appends its line to out.
    bool apply(const Event& event, std::string& out);

private:
    struct Line {
        std::string start;  // "startpos" or "fen FEN"
        std::vector<std::string> moves;
    };
    void append(std::string& out, const Line& line) const;

    std::map<int, Line> games_;
};

}  // namespace mh
