/*
 * Keeps each followed game as a segment: a start position, its main line and per-move lists beside
 * it, changed through push_ply, pop_ply and take_back so that they stay in step. Commands work on
 * the last segment, change it first and then add their events, since add copies the segment's
 * number and position into the event. PlyIndex is a hash table over the plies of one line, with a
 * chain of earlier plies for repeated boards. A provisional segment leaves fallback_ pointing at
 * the game before it, and release turns the segments that are settled into GameEnd events, placed
 * before the events that start later games.
 */
#include "game_log.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

#include "movegen.h"
#include "pgn.h"

namespace mh {

namespace {

// Plies a game's line is given room for at its first move: most games are
// longer than what doubling from one move would reach in a few steps.
constexpr std::size_t LINE_ROOM = 64;

}  // namespace

// Each bitmap is scrambled first: a piece lifted changes two bitmaps on one
// square, and a sum of plain products can then come out the same.
std::uint32_t board_key(const std::array<BMAP, 8>& bb) {
    std::uint64_t key = 0;
    // The offset by index makes the same bitmap count differently in two places of the array, and
    // the rotation makes the result depend on their order. An empty bitmap still adds its own
    // value.
    for (std::size_t i = 0; i < bb.size(); ++i)
        key = std::rotl(key, 8) ^ scrambled(bb[i] + (i + 1) * 0x9e3779b97f4a7c15);
    return static_cast<std::uint32_t>(key ^ (key >> 32));
}

// Parity goes into the hash, so one board at an even and at an odd ply normally starts its search
// in different slots. The mask works because the table size is a power of two (8, 128, 256 and so
// on); the table must not be empty here.
std::size_t PlyIndex::home(std::uint32_t key, int parity) const {
    const std::uint64_t mixed = (key ^ (parity ? 0x5bd1e9955bd1e995 : 0)) * 0x9e3779b97f4a7c15;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
}

// The slot holding `key` and `parity`, or the empty slot where it would go.
std::size_t PlyIndex::slot_of(std::uint32_t key, int parity) const {
    const std::size_t mask = slots_.size() - 1;
    // Linear probing ends because push keeps at least half of the slots empty. A slot holds only a
    // ply number, so its key is looked up in keys_; that ply must still be there when this runs.
    for (std::size_t i = home(key, parity);; i = (i + 1) & mask) {
        const int ply = slots_[i];
        if (ply < 0 || (keys_[static_cast<std::size_t>(ply)] == key && (ply & 1) == parity))
            return i;
    }
}

// A segment of one board keeps the first small table; past it a game's line
// gets room for LINE_ROOM plies at once rather than doubling from four.
void PlyIndex::grow() {
    // Sizes run 8, 128, 256 and on by doubling. With half the slots usable, 8 serve four distinct
    // entries and 128 serve 64, which is LINE_ROOM.
    const std::size_t size = slots_.empty() ? 8 : std::max(slots_.size() * 2, 2 * LINE_ROOM);
    std::vector<int> old(size, -1);
    old.swap(slots_);
    keys_.reserve(size / 2);
    earlier_.reserve(size / 2);
    // Slots depend on the table size, so each entry is placed anew. Only the latest ply of each
    // key and parity is in the table; the older ones hang on it through earlier_ and need no move.
    for (const int ply : old)
        if (ply >= 0) slots_[slot_of(key(ply), ply & 1)] = ply;
}

void PlyIndex::push(std::uint32_t key) {
    // used_ counts distinct pairs of key and parity, not plies, so a repeated board takes no new
    // slot. The check comes before the search, which needs an empty slot to stop at.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const int ply = static_cast<int>(keys_.size());
    keys_.push_back(key);
    const std::size_t i = slot_of(key, ply & 1);
    // The slot's former ply, or -1, becomes this ply's link to the one before it. With one board
    // at plies 4, 8 and 12 the slot holds 12, and earlier_ leads from 12 to 8, to 4, to -1.
    earlier_.push_back(slots_[i]);
    if (slots_[i] < 0) ++used_;
    slots_[i] = ply;
}

void PlyIndex::pop() {
    const int ply = static_cast<int>(keys_.size()) - 1;
    // The slot has to be found before keys_ shrinks, because the search compares against the key
    // of the very ply being removed. That ply is the last one, so it is also the latest of its key
    // and parity.
    std::size_t i = slot_of(keys_.back(), ply & 1);
    const int before = earlier_.back();
    keys_.pop_back();
    earlier_.pop_back();
    if (before >= 0) {
        slots_[i] = before;
        return;
    }
    // The last ply of its key and parity: the slot is emptied, and the
    // entries after it in the run move back where their search finds them.
    --used_;
    const std::size_t mask = slots_.size() - 1;
    // A hole left inside a run would end later searches too early. With the hole at 2, an entry at
    // 4 whose home is 3 stays, while one whose home is 2 moves into the hole, and slot 4 becomes
    // the new hole. Across the end of a table of 8, with the hole at 6, an entry at 0 stays if its
    // home is 7 and moves if it is 5.
    for (std::size_t j = (i + 1) & mask; slots_[j] >= 0; j = (j + 1) & mask) {
        const int moved = slots_[j];
        const std::size_t want = home(key(moved), moved & 1);
        // Stays unless its home lies cyclically after the emptied slot i
        // and up to j.
        const bool stays = i < j ? (want > i && want <= j) : (want > i || want <= j);
        if (stays) continue;
        slots_[i] = moved;
        i = j;
    }
    slots_[i] = -1;
}

int PlyIndex::latest(std::uint32_t key, int parity) const {
    // Before the first push there are no slots, and the mask of slot_of would wrap around.
    if (slots_.empty()) return -1;
    return slots_[slot_of(key, parity)];
}

// Sets up the segment with ply 0 already in place: the start is the first entry of plies and the
// first checkpoint, so both hold one entry more than the moves alone would give. The count only
// goes up, so the number of a dropped segment is not used again.
Segment GameLog::new_segment(const Position& start, double time, bool side_open) {
    Segment segment;
    segment.number = ++segment_count_;
    segment.start = start;
    segment.current = start;
    segment.side_open = side_open;
    segment.start_time = time;
    segment.plies.push(board_key(start.bb));
    segment.checkpoints.push_back(start);
    return segment;
}

Position GameLog::position_at(const Segment& segment, int ply) const {
    assert(ply >= 0 && ply <= static_cast<int>(segment.moves.size()));
    // Replays at most 255 moves. For ply 600 it takes checkpoint 2, the position after 512 moves,
    // and plays the 88 moves from index 512 on.
    const int checkpoint = ply / CHECKPOINT_EVERY;
    Position pos = segment.checkpoints[static_cast<std::size_t>(checkpoint)];
    for (int i = checkpoint * CHECKPOINT_EVERY; i < ply; ++i)
        pos = mh::play(pos, segment.moves[static_cast<std::size_t>(i)]);
    return pos;
}

// Appends one move to the line and to what is kept beside it. It leaves open_from and open_seen
// alone, so play and correct must set those themselves afterwards.
void GameLog::push_ply(Segment& segment, ChessMove move, const Position& after, double time,
                       double clock) {
    segment.current = after;
    if (segment.moves.capacity() == 0) segment.moves.reserve(LINE_ROOM);
    segment.moves.push_back(move);
    // The list stays empty until a time is known, then covers every move: if the third move is the
    // first with a time, it becomes -1, -1 and that time. So it is either empty or as long as
    // moves; clocks below follow the same rule.
    if (time >= 0 || !segment.times.empty()) {
        segment.times.resize(segment.moves.size(), -1);
        segment.times.back() = time;
    }
    if (clock >= 0 || !segment.clocks.empty()) {
        segment.clocks.resize(segment.moves.size(), -1);
        segment.clocks.back() = clock;
    }
    segment.plies.push(board_key(segment.current.bb));
    if (segment.moves.size() % CHECKPOINT_EVERY == 0)
        segment.checkpoints.push_back(segment.current);
}

// Undoes push_ply for the last move, except that segment.current is left as it was: the caller has
// to rebuild it, as correct does with position_at.
void GameLog::pop_ply(Segment& segment) {
    assert(!segment.moves.empty());
    ++revision_;
    // Tested before the move goes, as the checkpoint belongs to the full count: taking off move
    // 256 drops the position stored after it.
    if (segment.moves.size() % CHECKPOINT_EVERY == 0) segment.checkpoints.pop_back();
    segment.moves.pop_back();
    if (segment.times.size() > segment.moves.size()) segment.times.pop_back();
    if (segment.clocks.size() > segment.moves.size()) segment.clocks.pop_back();
    if (segment.alike.size() > segment.moves.size()) segment.alike.pop_back();
    segment.open_from = std::min(segment.open_from, static_cast<int>(segment.moves.size()));
    trim_open(segment);
    segment.plies.pop();
}

// Keeps where each move not final yet was seen, for as many as there are.
void GameLog::trim_open(Segment& segment) {
    // The subtraction is unsigned, so callers first lower open_from to the number of moves.
    // Entries are cut from the end, where the removed moves were.
    const auto open = segment.moves.size() - static_cast<std::size_t>(segment.open_from);
    if (segment.open_seen.size() > open) segment.open_seen.resize(open);
}

// The game number and, for data with an `after` field, the position come from the last segment as
// it stands now, so a command changes the segment before calling this. The returned reference
// holds only until the next event is added, as events_ may then be reallocated.
template <class Data>
Data& GameLog::add(Event::Kind kind, const Seen& at) {
    Event& event = events_.emplace_back(kind);
    event.game = segments_.empty() ? 1 : segments_.back().number;
    event.observation = at.observation;
    event.line = at.line;
    event.time = at.time;
    Data& data = event.get<Data>();
    if constexpr (requires { data.after; })
        if (!segments_.empty()) data.after = segments_.back().current;
    return data;
}

Event& GameLog::start(const Position& start, const Seen& at, bool side_open) {
    segments_.push_back(new_segment(start, at.time, side_open));
    add<NewGameData>(Event::Kind::NewGame, at).new_segment = true;
    events_.back().observation = 0;
    return events_.back();
}

void GameLog::read_clock(const ClockReading& reading, double time) {
    if (!reading.known()) return;
    clock_ = reading;
    // Keeps readings_ in order of time, which the binary search in clock_before relies on. A
    // reading that arrives with an earlier time still becomes the current clock_ but is not
    // listed.
    if (time >= 0 && (readings_.empty() || time >= readings_.back().time))
        readings_.push_back({time, reading});
    if (segments_.empty()) return;
    Segment& segment = segments_.back();
    if (segment.moves.empty() || segment.clocks.size() != segment.moves.size()) return;
    // The side now to move is the opponent of the one who made the last move, whose clock is
    // brought up to date here.
    const Tag mover = not_col(segment.current.side);
    if (clock_.of(mover) >= 0) segment.clocks.back() = clock_.of(mover);
}

// The side's time as last read before `time` (negative: not read).
double GameLog::clock_before(Tag side, double time) const {
    // Finds the first reading at or after `time`, then walks back from it, so a reading at exactly
    // `time` does not count. Readings that lack this side's time are skipped in favour of an older
    // one.
    auto after = std::lower_bound(
        readings_.begin(), readings_.end(), time,
        [](const TimedReading& reading, double when) { return reading.time < when; });
    while (after != readings_.begin()) {
        --after;
        if (after->reading.of(side) >= 0) return after->reading.of(side);
    }
    return -1;
}

// Needs an open segment and does not test the move's legality. A move also settles a provisional
// segment: with fallback_ cleared there is no way back to the game before it, which release may
// then hand out.
Event& GameLog::play(ChessMove move, const Seen& at, bool final) {
    Segment& segment = segments_.back();
    // A copy, because push_ply overwrites segment.current while the event still needs the earlier
    // position.
    const Position before = segment.current;
    const bool all_final = segment.open_from == static_cast<int>(segment.moves.size());
    // The mover's time as read when the move was made.
    const double clock =
        at.time >= 0 && !readings_.empty()
            ? clock_before(before.side,
                           std::nextafter(at.time, std::numeric_limits<double>::infinity()))
            : clock_.of(before.side);
    push_ply(segment, move, mh::play(before, move), at.time, clock);
    // Moves that are not final form the end of the line. If move 5 is still open, move 6 stays
    // open too even when the caller passes final, and waits for finalize.
    final = final && all_final;
    if (final)
        segment.open_from = static_cast<int>(segment.moves.size());
    else
        segment.open_seen.push_back(at);
    segment.provisional = false;
    segment.side_open = false;
    fallback_ = -1;
    MoveData& played = add<MoveData>(Event::Kind::Move, at);
    played.ply = static_cast<int>(segment.moves.size());
    played.before = before;
    played.move = move;
    played.clock = segment.clocks.empty() ? -1 : segment.clocks.back();
    played.final = final;
    return events_.back();
}

// Takes the line back to just before `ply`, then plays the new move and the later ones again
// through push_ply, so that plies, checkpoints and positions are rebuilt along the way.
Event& GameLog::correct(int ply, ChessMove move, const Seen& at, bool final) {
    assert(ply >= 1 && ply <= static_cast<int>(segments_.back().moves.size()));
    const auto index = static_cast<std::size_t>(ply - 1);
    // The moves after it that can no longer be played are taken back first.
    {
        const Segment& segment = segments_.back();
        Position pos = mh::play(position_at(segment, ply - 1), move);
        std::size_t playable = index + 1;
        // Tests the later moves against the corrected line. When move 10 of 14 is replaced and
        // move 13 is no longer legal, playable stops at 12, so moves 13 and 14 go and their
        // Takeback event precedes the Correction.
        for (; playable < segment.moves.size(); ++playable) {
            if (!is_legal(pos, segment.moves[playable])) break;
            pos = mh::play(pos, segment.moves[playable]);
        }
        if (playable < segment.moves.size()) take_back(static_cast<int>(playable), at);
    }
    Segment& segment = segments_.back();
    const ChessMove replaced = segment.moves[index];
    const bool replaced_final = ply <= segment.open_from;
    // The moves after it are played again after the new one, with what was
    // kept of each.
    const std::vector<ChessMove> moves = segment.moves;
    // Copied after a possible take_back, so the lists already have their shortened length, and
    // before the pops below, which cut the segment's own.
    const std::vector<double> times = segment.times;
    const std::vector<double> clocks = segment.clocks;
    const std::vector<std::vector<std::string>> alike = segment.alike;
    const std::vector<Seen> open_seen = segment.open_seen;
    const int open_from = segment.open_from;
    while (static_cast<int>(segment.moves.size()) >= ply) pop_ply(segment);
    // pop_ply does not move the current position back, so it is rebuilt here before the replay
    // starts from it.
    segment.current = position_at(segment, ply - 1);
    const Position before = segment.current;
    const double old_time = index < times.size() ? times[index] : -1;
    const double clock = index < clocks.size() ? clocks[index] : -1;
    push_ply(segment, move, mh::play(before, move), at.time >= 0 ? at.time : old_time, clock);
    for (std::size_t i = index + 1; i < moves.size(); ++i) {
        push_ply(segment, moves[i], mh::play(segment.current, moves[i]),
                 i < times.size() ? times[i] : -1, i < clocks.size() ? clocks[i] : -1);
        if (i < alike.size() && !alike[i].empty()) {
            segment.alike.resize(segment.moves.size());
            segment.alike.back() = alike[i];
        }
    }
    // A final correction moves the border only if nothing before it is open: from 5, correcting
    // ply 6 gives 6, but ply 8 leaves 5. A correction that is not final opens everything from it
    // on: from 5, ply 3 gives 2, and moves 4 and 5 are open again.
    segment.open_from =
        final && open_from >= ply - 1 ? std::max(open_from, ply) : std::min(open_from, ply - 1);
    // Where each open move was seen: the corrected one here, the others as before.
    segment.open_seen.clear();
    // old_index counts from the border before the correction. Moves that were final until now have
    // no entry there and take the place of this command.
    for (int p = segment.open_from + 1; p <= static_cast<int>(segment.moves.size()); ++p) {
        const int old_index = p - open_from - 1;
        const bool kept =
            p != ply && old_index >= 0 && old_index < static_cast<int>(open_seen.size());
        segment.open_seen.push_back(kept ? open_seen[static_cast<std::size_t>(old_index)] : at);
    }
    MoveData& corrected = add<MoveData>(Event::Kind::Correction, at);
    corrected.ply = ply;
    corrected.before = before;
    corrected.move = move;
    corrected.replaced = replaced;
    corrected.replaced_final = replaced_final;
    // add has filled in the end of the line, which differs when later moves were kept, so the
    // position right after the corrected move replaces it.
    corrected.after = mh::play(before, move);
    corrected.clock = clock;
    corrected.final = final;
    return events_.back();
}

Event& GameLog::take_back(int ply, const Seen& at) {
    Segment& segment = segments_.back();
    assert(ply >= 0 && ply <= static_cast<int>(segment.moves.size()));
    const auto kept = static_cast<std::size_t>(ply);
    ++revision_;
    segment.current = position_at(segment, ply);
    segment.moves.resize(kept);
    if (segment.times.size() > kept) segment.times.resize(kept);
    if (segment.clocks.size() > kept) segment.clocks.resize(kept);
    if (segment.alike.size() > kept) segment.alike.resize(kept);
    segment.open_from = std::min(segment.open_from, ply);
    trim_open(segment);
    // One more than the moves, because the start is ply 0. The checkpoints below follow suit:
    // keeping 256 moves leaves two, the start and the position after move 256.
    segment.plies.truncate(kept + 1);
    segment.checkpoints.resize(kept / CHECKPOINT_EVERY + 1);
    segment.provisional = false;
    fallback_ = -1;
    add<TakebackData>(Event::Kind::Takeback, at).ply = ply;
    return events_.back();
}

void GameLog::finalize(int ply, const Seen& at) {
    Segment& segment = segments_.back();
    ply = std::min(ply, static_cast<int>(segment.moves.size()));
    if (segment.open_from >= ply) return;
    // Walks forward from the first open move, so that each event gets the position before and
    // after its own move instead of the end of the line. open_from stays fixed until the loop is
    // done, as the indexes into open_seen count from it.
    Position pos = position_at(segment, segment.open_from);
    for (int p = segment.open_from + 1; p <= ply; ++p) {
        const ChessMove move = segment.moves[static_cast<std::size_t>(p - 1)];
        const auto open = static_cast<std::size_t>(p - segment.open_from - 1);
        MoveData& made_final = add<MoveData>(
            Event::Kind::Final, open < segment.open_seen.size() ? segment.open_seen[open] : at);
        made_final.ply = p;
        made_final.before = pos;
        made_final.move = move;
        pos = mh::play(pos, move);
        made_final.after = pos;
        const auto index = static_cast<std::size_t>(p - 1);
        events_.back().time = index < segment.times.size() ? segment.times[index] : -1;
    }
    const auto done = static_cast<std::size_t>(ply - segment.open_from);
    // Drops the entries of the moves just made final, so the first one left again belongs to ply
    // open_from + 1.
    segment.open_seen.erase(
        segment.open_seen.begin(),
        segment.open_seen.begin() + static_cast<long>(std::min(done, segment.open_seen.size())));
    segment.open_from = ply;
}

Event& GameLog::new_game(const Seen& at) {
    // The new segment is not provisional and fallback_ is cleared, so release may close every
    // segment before it.
    segments_.push_back(new_segment(initial_position(), at.time, false));
    fallback_ = -1;
    add<NewGameData>(Event::Kind::NewGame, at);
    return events_.back();
}

Event& GameLog::unchanged(const Seen& at) {
    add<UnchangedData>(Event::Kind::Unchanged, at);
    return events_.back();
}

Event& GameLog::report(Report report, const Seen& at) {
    ++unexplained_;
    // Only one outcome applies: stopping outranks setting aside, which outranks a new segment. The
    // flags written to the event below repeat this order.
    if (report.stop) {
        stopped_ = true;
    } else if (report.set_aside) {
    } else if (report.new_segment) {
        push_segment(report.start, at.time, report.side_open, report.provisional);
    }
    UnexplainedData& unexplained = add<UnexplainedData>(Event::Kind::Unexplained, at);
    unexplained.diagnosis = std::move(report.diagnosis);
    unexplained.squares = std::move(report.squares);
    unexplained.stopped = report.stop;
    unexplained.set_aside = report.set_aside && !report.stop;
    if (unexplained.set_aside) unexplained.problem = std::move(report.problem);
    unexplained.new_segment = report.new_segment && !report.stop && !report.set_aside;
    // Remembered as an index, since adding the NewGame event may move the events in memory; the
    // caller gets the Unexplained event, not the last one.
    const std::size_t index = events_.size() - 1;
    if (unexplained.new_segment) {
        add<NewGameData>(Event::Kind::NewGame, at).new_segment = true;
        events_.back().observation = 0;
    }
    return events_[index];
}

Event& GameLog::set_up(const Position& start, bool side_open, const Seen& at) {
    push_segment(start, at.time, side_open, true);
    NewGameData& started = add<NewGameData>(Event::Kind::NewGame, at);
    started.new_segment = true;
    started.set_up = true;
    return events_.back();
}

void GameLog::push_segment(const Position& start, double time, bool side_open, bool provisional) {
    // With a game at index 0, a first provisional segment goes to index 1 and fallback_ becomes 0.
    // A second one in a row replaces the one at index 1 and the fallback stays 0, so at most one
    // provisional segment stands after the game.
    if (!provisional)
        fallback_ = -1;
    else if (fallback_ < 0)
        fallback_ = static_cast<int>(segments_.size()) - 1;
    else
        segments_.pop_back();  // a provisional segment that led nowhere
    segments_.push_back(new_segment(start, time, side_open));
    segments_.back().provisional = provisional;
}

Event& GameLog::resume(const Seen& at) {
    assert(fallback_ >= 0);
    // Read before the resize destroys the segment. The event is added after it and so carries the
    // number of the game that goes on.
    const int dropped = segments_.back().number;
    segments_.resize(static_cast<std::size_t>(fallback_) + 1);
    fallback_ = -1;
    add<ResumeData>(Event::Kind::Resume, at).dropped = dropped;
    return events_.back();
}

void GameLog::drop_provisional() {
    if (fallback_ < 0) return;
    segments_.resize(static_cast<std::size_t>(fallback_) + 1);
    fallback_ = -1;
}

void GameLog::confirm() {
    segments_.back().provisional = false;
    fallback_ = -1;
}

Event& GameLog::bias(Square square, char reads, char stands, const Seen& at) {
    add<BiasData>(Event::Kind::Bias, at).square = {square, reads, stands};
    return events_.back();
}

void GameLog::set_alike(int ply, std::vector<std::string> moves) {
    Segment& segment = segments_.back();
    if (ply < 1 || ply > static_cast<int>(segment.moves.size())) return;
    // Clearing a ply past the end of the list needs no entry. Setting ply 7 on an empty list makes
    // seven entries, the first six empty.
    if (moves.empty() && segment.alike.size() < static_cast<std::size_t>(ply)) return;
    if (segment.alike.size() < static_cast<std::size_t>(ply))
        segment.alike.resize(static_cast<std::size_t>(ply));
    segment.alike[static_cast<std::size_t>(ply - 1)] = std::move(moves);
}

bool GameLog::turn_side() {
    Segment& segment = segments_.back();
    if (!segment.side_open || !segment.moves.empty()) return false;
    Position turned = segment.start;
    turned.side = not_col(turned.side);
    turned.ep = NO_SQUARE;
    if (!position_problem(turned).empty()) return false;
    segment.start = segment.current = turned;
    // position_at starts from the first checkpoint, so it has to change together with start and
    // current.
    segment.checkpoints.front() = turned;
    return true;
}

GameRecord GameLog::record_of(const Segment& segment) const {
    GameRecord record;
    record.number = segment.number;
    record.start = segment.start;
    record.moves = segment.moves;
    record.result = std::string(game_result(segment.current));
    record.times = segment.times;
    record.clocks = segment.clocks;
    // Where every move has its time, each mover's clock as it stood when
    // the next move was made (the latest reading, after the last).
    if (!readings_.empty() && !segment.clocks.empty() &&
        segment.times.size() == segment.moves.size()) {
        Position pos = segment.start;
        for (std::size_t i = 0; i < segment.moves.size(); ++i) {
            // The stored clock is replaced by the last reading before the next move. For moves at
            // 10 and 14 seconds, the first gets its mover's latest reading before 14; where the
            // next time is unknown or no reading fits, the stored value stays.
            const double next = i + 1 < segment.times.size()
                                    ? segment.times[i + 1]
                                    : std::numeric_limits<double>::infinity();
            const double clock = next >= 0 ? clock_before(pos.side, next) : -1;
            if (clock >= 0 && i < record.clocks.size()) record.clocks[i] = clock;
            pos = mh::play(pos, segment.moves[i]);
        }
    }
    record.start_time = segment.start_time;
    record.alike = segment.alike;
    return record;
}

void GameLog::emit_game_end(GameRecord record) {
    ++games_;
    if (keep_games_) kept_.push_back(record);
    // Built without add, which would give the event the number of the last segment instead of the
    // one being closed. The number is taken before the record is moved away.
    Event& event = events_.emplace_back(Event::Kind::GameEnd);
    event.game = record.number;
    event.get<GameEndData>().record = std::move(record);
}

// A segment with moves is a game; one without is, only when no segment has
// a move.
void GameLog::close_game(const Segment& segment) {
    GameRecord record = record_of(segment);
    if (!record.moves.empty()) {
        emit_game_end(std::move(record));
    } else if (!have_empty_) {
        have_empty_ = true;
        first_empty_ = std::move(record);
    }
}

void GameLog::release(bool at_end) {
    if (segments_.empty()) return;
    const std::size_t before = events_.size();
    // The last segment is still open and stays; with a fallback, everything from that game on
    // stays, since it may be resumed. At the end nothing is held back.
    std::size_t keep = segments_.size() - 1;
    if (fallback_ >= 0) keep = static_cast<std::size_t>(fallback_);
    if (at_end) keep = segments_.size();
    for (std::size_t i = 0; i < keep; ++i) close_game(segments_[i]);
    segments_.erase(segments_.begin(), segments_.begin() + static_cast<long>(keep));
    // Indexes shift by the number of erased segments. At the end all are erased, and the result is
    // negative, which counts as no fallback.
    if (fallback_ >= 0) fallback_ -= static_cast<int>(keep);
    if (at_end && games_ == 0 && have_empty_) {
        have_empty_ = false;
        emit_game_end(std::move(first_empty_));
    }
    // A game ends before the next one starts in the same observation.
    for (std::size_t i = before; i < events_.size(); ++i) {
        // Moves each new GameEnd in front of the first event that starts a later game: Move of
        // game 1, NewGame of game 2, GameEnd of game 1 becomes Move, GameEnd, NewGame. Without
        // such an event the rotation changes nothing.
        const int ended = events_[i].game;
        const auto starts = std::find_if(
            events_.begin(), events_.begin() + static_cast<long>(i), [ended](const Event& event) {
                return event.game > ended && (event.kind == Event::Kind::NewGame ||
                                              event.kind == Event::Kind::Unexplained);
            });
        std::rotate(starts, events_.begin() + static_cast<long>(i),
                    events_.begin() + static_cast<long>(i) + 1);
    }
}

}  // namespace mh
