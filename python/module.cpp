// The compiled part of the Python package move_handler (see docs/python.md):
// the library's Follower for a board driver that calls it in-process. Its
// events become objects of the package's Event class, their fields by name
// as visit_event gives them, so that they are those of replay --events.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "event_text.h"
#include "fen.h"
#include "follower.h"
#include "notation.h"

namespace py = pybind11;

namespace {

using namespace mh;

// A member of one of the package's enums (Kind, State), by its value.
struct EnumMember {
    // The text an event word is compared with in member_of, taken from the Python member's own
    // value attribute by enum_members.
    std::string value;
    // An owning reference, so the member outlives the iteration that found it.
    py::object member;
};

// The classes move_handler/__init__.py defines, handed in once at import, and
// the members of its enums. Kept for the life of the process (never
// destroyed after the interpreter).
struct PackageTypes {
    // Each py::object here owns a reference. A second call of _register replaces them one by one
    // in the same struct, so code that needs a class should fetch it through types() each time and
    // not keep a copy.
    py::object event;
    py::object square_fix;
    py::object follow_error;
    std::vector<EnumMember> kinds;
    std::vector<EnumMember> states;
};
// Null until _register has run. types() turns that state into an exception, while the exception
// translator tests the pointer itself because it has to work before registration too.
PackageTypes* package_types = nullptr;

const PackageTypes& types() {
    // The package's classes arrive only through _register, so an event cannot be built before that
    // call. pybind11 turns this std::runtime_error into a Python RuntimeError.
    if (!package_types)
        throw std::runtime_error("import move_handler, not move_handler._move_handler");
    return *package_types;
}

std::vector<EnumMember> enum_members(const py::object& enumeration) {
    std::vector<EnumMember> members;
    // Iterating over a Python Enum class gives its members in definition order. A member whose
    // value is not a string makes the cast throw, and the registration then fails instead of
    // leaving a member no word could match. The handle is only borrowed from the iterator, hence
    // the new reference taken for the list.
    for (const py::handle member : enumeration)
        members.push_back(
            {member.attr("value").cast<std::string>(), py::reinterpret_borrow<py::object>(member)});
    return members;
}

// The member whose value is the word (each word the library writes has one).
py::object member_of(const std::vector<EnumMember>& members, std::string_view word) {
    // A linear search is enough for lists as short as an enum. A word without a member is a
    // mismatch between the library and the Python package, so it raises a logic_error and does not
    // fall back to a plain string.
    for (const EnumMember& member : members)
        if (member.value == word) return member.member;
    throw std::logic_error("the package has no enum member \"" + std::string(word) + "\"");
}

// Python strings made once: field names, square names.
PyObject* interned(std::string_view text) {
    // With a transparent hash and std::equal_to<> the map can be searched by string_view, so a hit
    // builds no std::string.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    // The map is allocated and never deleted, so no static destructor touches Python objects after
    // the interpreter is gone. It owns one reference to each string, and callers get a borrowed
    // pointer: whoever stores it where a reference is stolen must first take one of their own.
    static auto* cache = new std::unordered_map<std::string, PyObject*, Hash, std::equal_to<>>();
    const auto found = cache->find(text);
    if (found != cache->end()) return found->second;
    PyObject* made = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (!made) throw py::error_already_set();
    // Interning may swap the pointer for an equal string Python already holds, so the pointer is
    // stored only after this call.
    PyUnicode_InternInPlace(&made);
    cache->emplace(std::string(text), made);
    return made;
}

// A field name (visit_event names fields with string literals): found by
// its address in a small table, its text checked, else interned.
PyObject* field_name(std::string_view name) {
    // One entry of the table. It keeps a copy of the text as well as the address, because an equal
    // address and length alone would not prove that the characters are still the same.
    struct Slot {
        const char* data = nullptr;
        // Names longer than 24 characters are never stored here. They go through interned() each
        // time, which gives the same object, only by a slower path.
        std::array<char, 24> text{};
        std::size_t size = 0;
        PyObject* object = nullptr;
    };
    static auto* slots = new std::array<Slot, 128>();
    // The address without its two lowest bits, modulo 128, picks the slot. Two names that fall on
    // one slot simply replace each other: the test below fails and the text is looked up again, so
    // a collision costs time but never gives a wrong name.
    Slot& slot = (*slots)[(reinterpret_cast<std::uintptr_t>(name.data()) >> 2) % slots->size()];
    // The size is compared before the text, and a stored size is at most 24, so std::equal cannot
    // read past the slot's array. An unused slot has a null address and size 0.
    if (slot.data == name.data() && slot.size == name.size() &&
        std::equal(name.begin(), name.end(), slot.text.begin()))
        return slot.object;
    PyObject* object = interned(name);
    if (name.size() <= slot.text.size()) {
        slot.data = name.data();
        slot.size = name.size();
        std::copy(name.begin(), name.end(), slot.text.begin());
        slot.object = object;
    }
    return object;
}

// Returns a borrowed reference to one of 64 strings made on the first call. The index is not
// checked, so the square must be from 0 to 63; square_fix_object sends other squares past its
// table, but they still reach this function through make_square_fix.
PyObject* square_name(Square square) {
    static auto* names = [] {
        auto* made = new std::array<PyObject*, 64>();
        for (Square sq = 0; sq < 64; ++sq)
            (*made)[static_cast<std::size_t>(sq)] = interned(square_text(sq));
        return made;
    }();
    return (*names)[static_cast<std::size_t>(square)];
}

// The result is a null object with a Python error set if the bytes are not valid UTF-8.
// AttributeFields::set tests for that before it stores a value.
py::str text_object(std::string_view text) {
    return py::reinterpret_steal<py::str>(
        PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// Takes ownership of a new reference from a C API call and turns a null result into the C++ form
// of the pending Python error. It must not be given a borrowed reference, since the returned
// object will release it.
py::object check(PyObject* made) {
    if (!made) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

// A SquareFix (a named tuple): made as tuple.__new__(SquareFix, (...)).
py::object make_square_fix(const SquareFix& fix) {
    py::object items = check(PyTuple_New(3));
    PyObject* square = square_name(fix.square);
    // PyTuple_SET_ITEM steals a reference, but square_name only lends one. Without this increment,
    // destroying the tuple would take away the reference the string cache holds.
    Py_INCREF(square);
    PyTuple_SET_ITEM(items.ptr(), 0, square);
    PyTuple_SET_ITEM(items.ptr(), 1, check(PyUnicode_FromOrdinal(fix.seen)).release().ptr());
    PyTuple_SET_ITEM(items.ptr(), 2, check(PyUnicode_FromOrdinal(fix.expected)).release().ptr());
    // tuple.__new__ takes one iterable argument, so the three items are wrapped in a tuple of one.
    // Calling tuple's own tp_new with the SquareFix type gives an instance of that type without
    // running the named tuple's Python-level __new__.
    py::object args = check(PyTuple_Pack(1, items.ptr()));
    auto* type = reinterpret_cast<PyTypeObject*>(types().square_fix.ptr());
    return check(PyTuple_Type.tp_new(type, args.ptr(), nullptr));
}

// Each SquareFix is made once (they are immutable, and few), for the
// SquareFix class registered last.
constexpr std::string_view kLetters = "-xPNBRQKpnbrqk";
using SquareFixes = std::array<PyObject*, 64 * kLetters.size() * kLetters.size()>;
// Made on first use and kept. Entries start as null and each one that is filled owns a reference.
SquareFixes* square_fixes = nullptr;

void forget_square_fixes() {
    // The table itself stays allocated; only its entries are released and set to null, so that
    // square_fix_object makes them again from the class now registered. Without this, fixes of an
    // earlier class would still be handed out.
    if (!square_fixes) return;
    for (PyObject*& made : *square_fixes) Py_CLEAR(made);
}

py::object square_fix_object(const SquareFix& fix) {
    // The position in kLetters is the index of the letter, for example 0 for '-' and 2 for 'P'. A
    // letter outside the 14, or a square off the board, has no place in the table, so such a fix
    // is made afresh and not cached.
    const std::size_t seen = kLetters.find(fix.seen);
    const std::size_t expected = kLetters.find(fix.expected);
    if (seen == std::string_view::npos || expected == std::string_view::npos ||
        !is_square(fix.square))
        return make_square_fix(fix);
    if (!square_fixes) square_fixes = new SquareFixes();
    SquareFixes* made = square_fixes;
    // The index counts in base 14: square, then seen, then expected. For square 12 with 'P' seen
    // and '-' expected it is (12 * 14 + 2) * 14 + 0 = 2380, below the table's 64 * 14 * 14 = 12544
    // entries. A change to kLetters changes the size and the index together.
    PyObject*& slot =
        (*made)[(static_cast<std::size_t>(fix.square) * kLetters.size() + seen) * kLetters.size() +
                expected];
    // release() hands the new reference to the table. The borrow below then adds one for the
    // caller, so a caller dropping its object does not empty the cache.
    if (!slot) slot = make_square_fix(fix).release().ptr();
    return py::reinterpret_borrow<py::object>(slot);
}

py::list square_list(const std::vector<SquareFix>& squares) {
    // The list is created at full length with empty slots, and PyList_SET_ITEM fills each one by
    // stealing the released reference. No Python code may see the list before the loop has ended.
    py::list list(squares.size());
    for (std::size_t i = 0; i < squares.size(); ++i)
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                        square_fix_object(squares[i]).release().ptr());
    return list;
}

// An event's fields as attributes of an object, by the names visit_event
// gives them.
class AttributeFields : public EventFields {
public:
    // Stores a borrowed pointer and takes no reference. The caller must keep the object alive
    // while visit_event runs, as event_object does with its local variable.
    explicit AttributeFields(PyObject* object) : object_(object) {}

    void text(std::string_view name, std::string_view value) override {
        set(name, text_object(value));
    }
    // The kind and a board's state as members of Kind and State.
    void word(std::string_view name, std::string_view value) override {
        // The choice goes by field name: only "event" and "state" become enum members, and another
        // word stays a string. A new enum field would need a branch here and a list in
        // PackageTypes.
        if (name == "event")
            set(name, member_of(types().kinds, value));
        else if (name == "state")
            set(name, member_of(types().states, value));
        else
            set(name, text_object(value));
    }
    void number(std::string_view name, long value) override {
        set(name, check(PyLong_FromLong(value)));
    }
    // Seconds as a float, to the millisecond as the other forms give them.
    void seconds(std::string_view name, double value) override {
        set(name, check(PyFloat_FromDouble(std::round(value * 1000) / 1000)));
    }
    // py::bool_ gives Python's True or False, not the numbers 1 and 0.
    void flag(std::string_view name, bool value) override { set(name, py::bool_(value)); }
    void squares(std::string_view name, const std::vector<SquareFix>& squares) override {
        set(name, square_list(squares));
    }
    void texts(std::string_view name, const std::vector<std::string>& values) override {
        // An empty vector gives an empty list, so the attribute is set even when there is nothing
        // in it.
        py::list list(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                            text_object(values[i]).release().ptr());
        set(name, list);
    }

private:
    void set(std::string_view name, const py::object& value) {
        // The generic setter writes the attribute directly and does not go through a __setattr__
        // the class may define. An empty value means that making it failed with a Python error
        // pending, and that error is raised here instead of storing null.
        if (!value || PyObject_GenericSetAttr(object_, field_name(name), value.ptr()) != 0)
            throw py::error_already_set();
    }

    // Borrowed, see the constructor.
    PyObject* object_;
};

// An Event made without calling its __init__, its fields set one by one
// (instances of a class share their attribute names: no dict each).
py::object event_object(const Event& event) {
    // The type is read on each call, so events follow the class registered last.
    auto* type = reinterpret_cast<PyTypeObject*>(types().event.ptr());
    static PyObject* no_arguments = PyTuple_New(0);
    // Only __new__ runs, with an empty argument tuple shared by all calls. The object therefore
    // starts with none of the values an __init__ would set, and has just the attributes
    // visit_event reports for this kind of event.
    py::object made = check(type->tp_new(type, no_arguments, nullptr));
    AttributeFields fields(made.ptr());
    visit_event(event, fields);
    return made;
}

py::list event_list(std::span<const Event> events) {
    // Filled in the order the follower gave the events. If making one throws, the list is
    // destroyed with its remaining slots still empty, which Python allows.
    py::list list(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                        event_object(events[i]).release().ptr());
    return list;
}

// A square number in python-chess's order (a1 = 0, b1 = 1, ..., h8 = 63:
// rank * 8 + file) as the library's (file * 8 + rank): a bit mask turned
// about the a1-h8 diagonal.
BMAP from_python_chess(std::uint64_t mask) {
    BMAP occupied = 0;
    // Each turn takes the lowest set bit and then clears it, so the loop runs once per occupied
    // square, and an empty mask gives an empty board. For e4 the index is 28: file 28 % 8 = 4 and
    // rank 28 / 8 = 3, which is the library's square 4 * 8 + 3 = 35.
    while (mask) {
        const int index = std::countr_zero(mask);
        mask &= mask - 1;
        occupied |= square_bb(make_square(index % 8, index / 8));
    }
    return occupied;
}

// Only the wording of the error message. What is accepted is decided by source_from_name, so the
// two have to be kept in step by hand.
const char* const kModes = "'snapshots', 'live', 'occupancy' and 'camera'";

// A closed or open game as the follower keeps it.
class Game {
public:
    // Takes over the record and shares the tags, so a Game held in Python stays usable after its
    // Follower is gone.
    Game(GameRecord record, std::shared_ptr<const std::vector<PgnTag>> tags)
        : record_(std::move(record)), tags_(std::move(tags)) {}

    [[nodiscard]] int number() const { return record_.number; }
    [[nodiscard]] std::string start() const { return fen_text(record_.start); }
    [[nodiscard]] const std::string& result() const { return record_.result; }
    // Counts half-moves: 1. e4 e5 2. Nf3 is 3.
    [[nodiscard]] std::size_t plies() const { return record_.moves.size(); }
    [[nodiscard]] std::vector<std::string> uci() const {
        std::vector<std::string> moves;
        moves.reserve(record_.moves.size());
        for (const ChessMove move : record_.moves) moves.push_back(uci_text(move));
        return moves;
    }
    [[nodiscard]] std::vector<std::string> san() const {
        std::vector<std::string> moves;
        moves.reserve(record_.moves.size());
        // SAN depends on the position before the move, for captures, checks and telling like
        // pieces apart. So the game is replayed from its start, and each move is written before it
        // is played; swapping the two steps would describe the move from the wrong board.
        Position pos = record_.start;
        for (const ChessMove move : record_.moves) {
            moves.push_back(san_text(pos, move));
            pos = play(pos, move);
        }
        return moves;
    }
    [[nodiscard]] std::string pgn() const { return game_pgn(record_, *tags_); }
    [[nodiscard]] std::string repr() const {
        return "Game(number=" + std::to_string(record_.number) +
               ", plies=" + std::to_string(record_.moves.size()) + ", result='" + record_.result +
               "')";
    }

private:
    GameRecord record_;
    // Shared with the PyFollower and its other games, and const, so no holder can change the tags
    // of another.
    std::shared_ptr<const std::vector<PgnTag>> tags_;
};

double seconds_option(const char* name, double seconds) {
    // The option's name is put into the message, so the same check serves each of the time
    // options.
    if (!wait_seconds_ok(seconds))
        throw py::value_error(std::string(name) + " must be a number of seconds from 0 to 86400");
    return seconds;
}

std::vector<PgnTag> tags_option(const py::object& tags) {
    std::vector<PgnTag> read;
    if (tags.is_none()) return read;
    // Iterating over a dict would give only its keys, so anything with an items() method is asked
    // for its pairs. Other values are taken as an iterable of pairs, which keeps their order and
    // allows a name to occur twice at this stage.
    py::object pairs = py::hasattr(tags, "items") ? tags.attr("items")() : tags;
    for (const py::handle pair : pairs) {
        const auto both = py::cast<std::pair<std::string, std::string>>(pair);
        std::string why;
        std::optional<PgnTag> tag = pgn_tag_from_pair(both.first, both.second, &why);
        // The first pair that cannot be a tag ends the reading with the library's reason; no
        // partial list is returned.
        if (!tag) throw py::value_error("tags: " + why);
        read.push_back(std::move(*tag));
    }
    return read;
}

// The times a follower waits: how long a board that fits nothing stands
// before it is reported, how long a live move rests before it is final, how
// long a reading must lead before its move is played (None: as soon as it
// leads clearly), and how many observations a second a live input without
// times stands for.
struct TimeOptions {
    double settle_seconds;
    double final_seconds;
    std::optional<double> commit_seconds;
    double fps;
};

FollowerOptions follower_options(const std::string& mode, const py::object& start, bool flip,
                                 const std::optional<std::string>& promote,
                                 const std::vector<PgnTag>& tags, bool strict, TimeOptions times,
                                 bool keep_games) {
    // Starts from the library's defaults. Options that are None in Python (start, promote,
    // commit_seconds) are left as they are here, the others are overwritten.
    FollowerOptions options;
    const std::optional<Source> source = source_from_name(mode);
    if (!source)
        throw py::value_error("mode must be one of " + std::string(kModes) + ", not '" + mode +
                              "'");
    options.source = *source;
    if (!start.is_none()) {
        // A str is taken as the FEN itself, before looking for a fen() method. Any other object
        // with fen is called, and the result must again be a str, so a fen that returns something
        // else ends in the type error below.
        const py::object fen = py::hasattr(start, "fen") && !py::isinstance<py::str>(start)
                                   ? start.attr("fen")()
                                   : start;
        if (!py::isinstance<py::str>(fen))
            throw py::type_error("start must be a FEN or an object with a fen() method");
        std::string why;
        options.start = position_from_fen_line(fen.cast<std::string>(), &why);
        if (!options.start) throw py::value_error("start: " + why);
    }
    options.flip = flip;
    if (promote) {
        const std::optional<Tag> piece = promotion_from_letter(*promote);
        if (!piece)
            throw py::value_error("promote must be 'q', 'r', 'b' or 'n', not '" + *promote + "'");
        options.promote = *piece;
    }
    options.tags = tags;
    options.strict = strict;
    options.settle_seconds = seconds_option("settle_seconds", times.settle_seconds);
    options.final_seconds = seconds_option("final_seconds", times.final_seconds);
    // Needs options.source, so the mode has to be read first. An explicit commit_seconds in
    // another mode is refused rather than ignored, even if its number would be valid.
    if (times.commit_seconds && options.source != Source::Camera &&
        options.source != Source::Occupancy)
        throw py::value_error("commit_seconds goes with mode 'camera' or 'occupancy'");
    if (times.commit_seconds)
        options.commit_seconds = seconds_option("commit_seconds", *times.commit_seconds);
    if (!fps_ok(times.fps))
        throw py::value_error("fps must be a number of observations a second from 0.1 to 1000");
    options.fps = times.fps;
    options.keep_games = keep_games;
    return options;
}

// The Python class Follower: it turns Python observations into what the library's Follower takes
// and the resulting events into Python lists. It keeps the follower and the tags, and the games it
// hands out are separate Game objects that share only the tags.
class PyFollower {
public:
    PyFollower(const std::string& mode, const py::object& start, bool flip,
               const std::optional<std::string>& promote, const py::object& tags, bool strict,
               double settle_seconds, double final_seconds, std::optional<double> commit_seconds,
               double fps, bool keep_games)
        : tags_(std::make_shared<const std::vector<PgnTag>>(tags_option(tags))),
          follower_(follower_options(mode, start, flip, promote, *tags_, strict,
                                     {settle_seconds, final_seconds, commit_seconds, fps},
                                     keep_games)) {}

    py::list push(const py::handle observation) {
        // Tested before the observation is looked at, so after finish() even an unusable object
        // gives this RuntimeError and not a type error.
        if (follower_.finished())
            throw std::runtime_error("following has finished: finish() was called");
        // The kinds are tried in a fixed order: str, bytes, an object with board_fen, then an
        // integer. An object that has board_fen and also acts as an integer is therefore read as a
        // board.
        if (PyUnicode_Check(observation.ptr())) {
            Py_ssize_t size = 0;
            // The buffer belongs to the str object and lives as long as it does, which covers the
            // call below. A null result means the text has no UTF-8 form, such as one with a lone
            // surrogate.
            const char* text = PyUnicode_AsUTF8AndSize(observation.ptr(), &size);
            if (!text) throw py::error_already_set();
            return event_list(
                follower_.push(std::string_view(text, static_cast<std::size_t>(size))));
        }
        // Bytes are handed over as they are, without decoding.
        if (PyBytes_Check(observation.ptr())) {
            return event_list(follower_.push(
                std::string_view(PyBytes_AS_STRING(observation.ptr()),
                                 static_cast<std::size_t>(PyBytes_GET_SIZE(observation.ptr())))));
        }
        static PyObject* board_fen_name = interned("board_fen");
        if (PyObject_HasAttr(observation.ptr(), board_fen_name)) {
            py::object text = observation.attr(board_fen_name)();
            if (!py::isinstance<py::str>(text))
                throw py::type_error("board_fen() must return a str");
            std::string placement = text.cast<std::string>();
            // The placement names squares as python-chess does, whatever
            // side text boards are written from.
            if (follower_.options().flip) {
                // With flip the follower reads text as written from Black's side, so the placement
                // is turned round first to cancel that. Only the part before a space is reversed.
                // As each empty run is a single digit, reversing the characters turns the board by
                // 180 degrees: "RNBQKBNR" as the last rank becomes "RNBKQBNR" as the first.
                const std::size_t end = std::min(placement.find(' '), placement.size());
                std::reverse(placement.begin(), placement.begin() + static_cast<long>(end));
            }
            return event_list(follower_.push(std::string_view(placement)));
        }
        // Python's bool is a kind of int, so True would otherwise pass as a mask with only a1
        // occupied. Other types are accepted through __index__, which leaves floats out.
        if (PyIndex_Check(observation.ptr()) && !PyBool_Check(observation.ptr())) {
            py::object index = check(PyNumber_Index(observation.ptr()));
            const unsigned long long mask = PyLong_AsUnsignedLongLong(index.ptr());
            // The error flag is what counts, not the returned number: the value that marks a
            // failure is also the valid mask with all 64 bits set. A negative or too large int
            // sets an OverflowError, which is replaced by the ValueError.
            if (PyErr_Occurred()) {
                PyErr_Clear();
                throw py::value_error("an occupancy mask is an int from 0 to 2**64 - 1");
            }
            // The range is checked before the mode, so a bad int gives the ValueError in every
            // mode. This refusal comes before the follower is called, so its state does not
            // change.
            if (follower_.options().source != Source::Occupancy)
                throw FollowError(0,
                                  "an int is a board of occupied squares alone: it needs "
                                  "mode='occupancy'");
            return event_list(follower_.push(snapshot_of_occupancy(from_python_chess(mask))));
        }
        throw py::type_error(
            "an observation is a str (a line a board reports), an object with a board_fen() "
            "method, or an int occupancy mask; not " +
            std::string(Py_TYPE(observation.ptr())->tp_name));
    }

    py::list tick(double seconds) {
        // Written as a negated comparison because NaN fails every comparison and would slip
        // through seconds < 0. Infinity passes that test and is caught by isfinite.
        if (!(seconds >= 0) || !std::isfinite(seconds))
            throw py::value_error("tick needs a number of seconds, 0 or more");
        return event_list(follower_.tick(seconds));
    }

    py::list finish() { return event_list(follower_.finish()); }

    // The state as plain text. repr uses it, so printing a follower does not need the registered
    // enums, while the state property goes through state_member and does.
    [[nodiscard]] std::string_view state() const { return state_name(follower_.state()); }
    [[nodiscard]] py::object state_member() const { return member_of(types().states, state()); }
    [[nodiscard]] py::list squares() const { return square_list(follower_.squares()); }
    [[nodiscard]] std::vector<Game> games() const {
        std::vector<Game> games;
        // Each record is moved into its Game, and the list is built anew on each access. A Game
        // obtained earlier does not grow with later moves; the property has to be read again.
        for (GameRecord& record : follower_.games()) games.emplace_back(std::move(record), tags_);
        return games;
    }
    [[nodiscard]] std::string pgn() const {
        std::string text;
        for (const GameRecord& record : follower_.games()) text += game_pgn(record, *tags_);
        return text;
    }
    [[nodiscard]] std::string position() const { return fen_text(follower_.position()); }
    [[nodiscard]] std::string_view mode() const { return source_name(follower_.options().source); }
    // Read access for the small properties bound as lambdas below.
    [[nodiscard]] const Follower& follower() const { return follower_; }
    [[nodiscard]] std::string repr() const {
        return "<move_handler.Follower mode='" + std::string(mode()) + "' state='" +
               std::string(state()) + "' observations=" + std::to_string(follower_.observations()) +
               ">";
    }

private:
    // Must stay declared before follower_: members are initialised in declaration order, and the
    // follower's options are built from *tags_.
    std::shared_ptr<const std::vector<PgnTag>> tags_;
    Follower follower_;
};

}  // namespace

PYBIND11_MODULE(_move_handler, m) {
    m.doc() = "The compiled part of move_handler; import move_handler instead.";
    m.attr("__version__") = MH_VERSION;

    m.def(
        "_register",
        [](py::object event, py::object square_fix, py::object follow_error, py::object kind,
           py::object state) {
            // Allocated on the first call and reused after it, so references returned by types()
            // stay valid when the package registers again.
            if (!package_types) package_types = new PackageTypes;
            // The cached fixes are instances of the earlier SquareFix class and have to go when a
            // new one comes in.
            forget_square_fixes();
            package_types->event = std::move(event);
            package_types->square_fix = std::move(square_fix);
            package_types->follow_error = std::move(follow_error);
            package_types->kinds = enum_members(kind);
            package_types->states = enum_members(state);
        },
        "Hands the package's Event, SquareFix and FollowError classes and its Kind and State "
        "enums to the module.");

    // Gives FollowError its Python form. Any other exception leaves the try block again through
    // the rethrow, and pybind11 then passes it on to the translators registered earlier, among
    // them its own for the standard exceptions.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const FollowError& error) {
            // Before registration there is no Python FollowError class to raise, so the error
            // becomes a plain ValueError with the same message.
            if (!package_types) {
                PyErr_SetString(PyExc_ValueError, error.what());
                return;
            }
            py::object made = package_types->follow_error(error.line(), error.what());
            PyErr_SetObject(package_types->follow_error.ptr(), made.ptr());
        }
    });

    // No constructor is bound, so Python code gets Game objects only from a Follower. All
    // properties are read-only, and uci, san and pgn are worked out anew on each access, so a loop
    // should keep the result.
    py::class_<Game>(m, "Game", "A game the follower found: closed, or the one still open.")
        .def_property_readonly("number", &Game::number,
                               "Its number: games and segments share one count, from 1.")
        .def_property_readonly("start", &Game::start, "The position it starts from, as a FEN.")
        .def_property_readonly("uci", &Game::uci, "Its moves in UCI (\"e2e4\"), a list.")
        .def_property_readonly("san", &Game::san, "Its moves in SAN (\"e4\"), a list.")
        .def_property_readonly("plies", &Game::plies, "How many moves (plies) it has.")
        .def_property_readonly("result", &Game::result,
                               "\"1-0\", \"0-1\" or \"1/2-1/2\" when the last position ends "
                               "it, else \"*\".")
        .def_property_readonly("pgn", &Game::pgn,
                               "The game as PGN, with the follower's tags, ended by an empty line.")
        .def("__repr__", &Game::repr);

    py::class_<PyFollower>(m, "Follower", R"(Follows a game from what a board reports.

mode: "snapshots" (each observation a settled board), "live" (a board that
reports every change), "occupancy" (a live board that sees only which
squares are occupied) or "camera" (a camera's frames, misread now and then,
a hand over them). The other options are those of replay: start (a FEN,
or an object with a fen() method, the position the game starts from),
flip (text boards are written from Black's side), promote ("q", "r", "b" or
"n": occupancy pawns promote to it; None: to any piece, told by the moves
after it), tags (PGN tags, a dict or pairs), strict (stop at the first board
that fits nothing), settle_seconds (how long a board that fits nothing must
stand before it may be reported), final_seconds (when a live move the board
rests on becomes final), commit_seconds (camera and occupancy: how long a
reading must lead before its move is played; None: as soon as it leads
clearly), fps (observations a second of a live input whose lines carry no
times), keep_games (keep every closed game in games).)")
        .def(py::init<const std::string&, const py::object&, bool,
                      const std::optional<std::string>&, const py::object&, bool, double, double,
                      std::optional<double>, double, bool>(),
             py::arg("mode") = "live", py::kw_only(), py::arg("start") = py::none(),
             py::arg("flip") = false, py::arg("promote") = py::none(), py::arg("tags") = py::none(),
             py::arg("strict") = false, py::arg("settle_seconds") = DEFAULT_SETTLE_SECONDS,
             py::arg("final_seconds") = DEFAULT_FINAL_SECONDS,
             py::arg("commit_seconds") = py::none(), py::arg("fps") = DEFAULT_FPS,
             py::arg("keep_games") = true)
        .def("push", &PyFollower::push, py::arg("observation"),
             R"(Takes one observation and returns the list of events it caused.

An observation is a str in any form replay reads (a FEN or its placement, an
occupancy line of 64 cells 0 or 1, a whole position text; a line may start
with the time it was seen, "@12.400 "; in camera mode a frame's placement
may be followed by what the recogniser knows of squares, "e4=?" or
"f3=N.80,B.15,-.05"), an object with a board_fen() method (a chess.Board),
or, in occupancy mode, an int mask of the occupied squares (a1 = bit 0,
b1 = bit 1, ..., h8 = bit 63). Raises FollowError (a ValueError) for a
board it cannot take; nothing changes then.)")
        .def("tick", &PyFollower::tick, py::arg("seconds"),
             "Says that seconds have passed since the last call: a board that has stood its "
             "settle time is reported, a move held long enough becomes final. Returns the "
             "events.")
        .def("finish", &PyFollower::finish,
             "Ends the input: whatever waits is settled, every game closes, and a summary event "
             "ends the list returned. Nothing is taken after it.")
        .def("pgn", &PyFollower::pgn, "Every game so far as PGN, one after another.")
        .def_property_readonly("state", &PyFollower::state_member,
                               "How the board stands, a State: in_step, move_under_way or "
                               "out_of_step.")
        .def_property_readonly("squares", &PyFollower::squares,
                               "The squares where the board differs from the game (out of "
                               "step: the squares to fix), as SquareFix tuples.")
        .def_property_readonly("games", &PyFollower::games,
                               "The games so far: the closed ones (with keep_games), then the "
                               "open one.")
        .def_property_readonly("position", &PyFollower::position,
                               "The open game's position, as a FEN.")
        .def_property_readonly("mode", &PyFollower::mode, "The mode it follows in.")
        .def_property_readonly(
            "wait_limit", [](const PyFollower& f) { return f.follower().wait_limit(); },
            "Seconds until tick would do something with no further observation; inf when "
            "nothing waits.")
        .def_property_readonly(
            "stopped", [](const PyFollower& f) { return f.follower().stopped(); },
            "Following ended (strict, or moves that were never told apart).")
        .def_property_readonly(
            "finished", [](const PyFollower& f) { return f.follower().finished(); },
            "finish() was called.")
        .def_property_readonly(
            "observations", [](const PyFollower& f) { return f.follower().observations(); },
            "How many boards were taken as observations.")
        .def_property_readonly(
            "unexplained", [](const PyFollower& f) { return f.follower().unexplained(); },
            "How many boards were reported as fitting nothing.")
        .def("__repr__", &PyFollower::repr);
}
