#include "decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "notation.h"

namespace mh {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr std::size_t kTables = 64;          // move tables kept
constexpr std::size_t kRecent = 256;         // observations kept for a reading of the board away
constexpr std::size_t kNodesKept = 1 << 12;  // nodes before unused ones are dropped
constexpr const char* kOccupancyOnly = "only which squares are occupied is known";

std::uint64_t position_key(const std::array<BMAP, 8>& bb, const Position& pos) {
    std::uint64_t key = static_cast<std::uint64_t>(pos.side) * 0x9e3779b97f4a7c15 ^
                        static_cast<std::uint64_t>(pos.castling) << 40 ^
                        static_cast<std::uint64_t>(pos.ep) << 48;
    for (std::size_t i = 0; i < bb.size(); ++i)
        key = std::rotl(key, 7) ^ scrambled(bb[i] + (i + 1) * 0xbf58476d1ce4e5b9);
    return key;
}

// Equal placements with the same side to move give equal keys.
std::uint64_t placement_key(const std::array<BMAP, 8>& bb, Tag side) {
    std::uint64_t key = static_cast<std::uint64_t>(side) * 0x9e3779b97f4a7c15;
    for (std::size_t i = 0; i < bb.size(); ++i)
        key = std::rotl(key, 7) ^ scrambled(bb[i] + (i + 1) * 0xbf58476d1ce4e5b9);
    return key;
}

std::uint32_t occupancy_key(BMAP occupied) {
    const std::uint64_t key = scrambled(occupied);
    return static_cast<std::uint32_t>(key ^ (key >> 32));
}

// The bitmaps after a move, from the bitmaps before it.
std::array<BMAP, 8> after_effect(const std::array<BMAP, 8>& bb, const MoveEffect& effect) {
    std::array<BMAP, 8> after;
    for (std::size_t i = 0; i < bb.size(); ++i)
        after[i] = (bb[i] & ~effect.changed) | effect.left[i];
    return after;
}

// The content index of a square (0..11 pieces, 12 empty).
int content_index(const std::array<BMAP, 8>& bb, Square sq) {
    const BMAP bit = square_bb(sq);
    if (!((bb[WHITE] | bb[BLACK]) & bit)) return 12;
    const int colour = (bb[BLACK] & bit) ? 6 : 0;
    for (Tag piece = KING; piece <= PAWN; ++piece)
        if (bb[piece] & bit) return colour + (piece - KING);
    return 12;
}

constexpr int kShownMoves = 3;

BMAP occupancy_after(BMAP occupied, const MoveEffect& effect) {
    return (occupied & ~effect.changed) | effect.left[WHITE] | effect.left[BLACK];
}

// "e4: expected occupied, found empty; ..."
void append_squares(std::string& text, BMAP expected, BMAP seen) {
    BMAP diff = expected ^ seen;
    for (int count = 0; diff; ++count) {
        const Square sq = pop_lowest(diff);
        if (count > 0) text += "; ";
        text += square_text(sq);
        text += has_square(expected, sq) ? ": expected occupied, found empty"
                                         : ": expected empty, found occupied";
    }
}

// The legal moves whose occupancy is closest to the one seen.
std::string diagnosis(const MoveTable& table, BMAP seen) {
    const BMAP occupied = table.position().occupied();
    if (table.effects().empty())
        return in_check(table.position()) ? "the game had ended (checkmate)"
                                          : "the game had ended (stalemate)";
    int best = 65;
    for (const MoveEffect& effect : table.effects())
        best = std::min(best, std::popcount(occupancy_after(occupied, effect) ^ seen));
    std::string text = "closest ";
    if (std::popcount(occupied ^ seen) < best) {
        text += "is the board unchanged (";
        append_squares(text, occupied, seen);
        return text + ')';
    }
    int shown = 0;
    int more = 0;
    BMAP listed_after = 0;
    for (const MoveEffect& effect : table.effects()) {
        const BMAP after = occupancy_after(occupied, effect);
        if (std::popcount(after ^ seen) != best) continue;
        // The promotions of one pawn look alike: named once.
        if (effect.move.is_promotion() && shown > 0 && after == listed_after) continue;
        if (shown == kShownMoves) {
            ++more;
            continue;
        }
        if (shown++ > 0) text += ", ";
        text += uci_text(effect.move);
        text += " (";
        append_squares(text, after, seen);
        text += ')';
        listed_after = after;
    }
    if (more > 0) text += ", and " + std::to_string(more) + " more as close";
    return text;
}

int code_index(std::uint8_t code) {
    if (code == EMPTY) return 12;
    return (code_colour(code) == BLACK ? 6 : 0) + (code_piece(code) - KING);
}

}  // namespace

DecoderModel camera_model() {
    DecoderModel model;
    model.move = 8;
    model.hand = 1.5;
    model.away = 30;
    model.touch = model.misread;
    model.commit_observations = 3;
    model.commit_seconds = 2.5;
    model.decisive = kInfinite;
    return model;
}

DecoderModel occupancy_model() {
    DecoderModel model;
    model.misread = 8;
    model.hand = 8;
    model.max_pending = 24;
    model.touched = 2;
    model.away_each = 4;
    model.commit_observations = 1 << 30;
    model.commit_seconds = kInfinite;
    return model;
}

Decoder::Decoder(const Snapshot& first, DecoderOptions options, bool strict)
    : options_(options),
      model_(options.model),
      live_(first, LiveOptions{options.settle_observations}, strict),
      strict_(strict) {
    // Strict: a board is taken as exact; the first that fits nothing stops.
    if (strict) model_.misread = model_.hand = 1000;
    root_ = live_.replay().current();
    Hypothesis start;
    start.pos = root_;
    start.key = placement_key(start.pos.bb, start.pos.side);
    beam_.push_back(start);
    steps_.reserve(8);
}

void Decoder::read_evidence(const Snapshot& snapshot) {
    Evidence& e = evidence_;
    e.occupied = snapshot.occupied;
    e.bb = snapshot.pos.bb;
    e.unseen = snapshot.unseen;
    e.annotated = 0;
    e.squares.clear();
    for (const SquareReading& reading : snapshot.readings) {
        Evidence::Square& square = e.squares.emplace_back();
        square.square = reading.square;
        float top = 0;
        for (int i = 0; i < reading.count; ++i)
            top = std::max(top, reading.chance[static_cast<std::size_t>(i)]);
        const double floor = std::max<double>(top, model_.unlisted);
        square.cost.fill(static_cast<float>(std::log(floor / model_.unlisted)));
        for (int i = 0; i < reading.count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const double chance = std::max<double>(reading.chance[at], model_.unlisted);
            square.cost[static_cast<std::size_t>(code_index(reading.content[at]))] =
                static_cast<float>(std::log(floor / chance));
        }
        e.annotated |= square_bb(reading.square);
    }
    e.annotated &= ~e.unseen;
}

// Where a hypothesis's board differs from what is seen, annotated and
// unseen squares aside.
BMAP Decoder::differing(const std::array<BMAP, 8>& bb) const {
    const Evidence& e = evidence_;
    BMAP diff = 0;
    if (options_.occupancy) {
        diff = (bb[WHITE] | bb[BLACK]) ^ e.occupied;
    } else {
        for (std::size_t i = 0; i < bb.size(); ++i) diff |= bb[i] ^ e.bb[i];
    }
    return diff & ~e.unseen & ~e.annotated;
}

// What it costs to see the evidence where the board holds bb, with a move
// under way (`moving`: its squares may show them as before, as after, or
// empty) or not; `fresh`: squares a move has just touched.
double Decoder::cost_of(const std::array<BMAP, 8>& bb, BMAP fresh, const MoveEffect* moving,
                        Tag side) const {
    BMAP diff = differing(bb);
    double cost = 0;
    std::array<BMAP, 8> after{};
    if (moving) {
        after = after_effect(bb, *moving);
        const BMAP seen_empty =
            ~(options_.occupancy ? evidence_.occupied : evidence_.bb[WHITE] | evidence_.bb[BLACK]);
        const BMAP inconsistent = diff & moving->changed & differing(after) & ~seen_empty;
        cost += model_.misread * count_squares(inconsistent);
        diff &= ~moving->changed;
        // A slider may be seen on the squares on its way (dragged).
        const Square from = moving->move.from();
        const int content = content_index(bb, from);
        const Tag piece = content == 12 ? NO_TAG : static_cast<Tag>(KING + content % 6);
        if (moving->move.kind() == ChessMove::NORMAL &&
            (piece == BISHOP || piece == ROOK || piece == QUEEN)) {
            const Tag colour = content < 6 ? WHITE : BLACK;
            const BMAP mover = options_.occupancy ? evidence_.occupied
                                                  : evidence_.bb[colour] & evidence_.bb[piece];
            diff &= ~(ATTACKS.between[static_cast<std::size_t>(from)]
                                     [static_cast<std::size_t>(moving->move.to())] &
                      mover);
        }
    }
    // Squares next to the move's (under way, or just made) may be under the
    // hand that makes it.
    BMAP near = 0;
    if (model_.hand < model_.misread) {
        for (BMAP squares = fresh | (moving ? moving->changed : 0); squares;)
            near |= king_attacks(pop_lowest(squares));
    }
    // One piece of the side to move off its square, touched (it need not
    // have a legal move).
    BMAP other = diff & ~fresh;
    cost += model_.hand * count_squares(other & near);
    other &= ~near;
    const BMAP seen_empty =
        ~(options_.occupancy ? evidence_.occupied : evidence_.bb[WHITE] | evidence_.bb[BLACK]);
    const bool touch = !moving && count_squares(other) == 1 && (other & bb[side] & seen_empty);
    cost += (touch ? model_.touch : model_.misread) * count_squares(other) +
            model_.touched * count_squares(diff & fresh);
    for (const Evidence::Square& square : evidence_.squares) {
        const auto& costs = square.cost;
        double here = costs[static_cast<std::size_t>(content_index(bb, square.square))];
        if (moving && (moving->changed & square_bb(square.square)))
            here = std::min(
                {here, static_cast<double>(costs[12]),
                 static_cast<double>(
                     costs[static_cast<std::size_t>(content_index(after, square.square))])});
        cost += here;
    }
    return cost;
}

const MoveTable& Decoder::table_of(const Position& pos) {
    const std::uint64_t key = position_key(pos.bb, pos);
    ++table_clock_;
    Table* oldest = nullptr;
    for (Table& table : tables_) {
        if (table.key == key && table.table.position() == pos) {
            table.used = table_clock_;
            return table.table;
        }
        if (!oldest || table.used < oldest->used) oldest = &table;
    }
    if (tables_.size() < kTables) oldest = &tables_.emplace_back();
    oldest->key = key;
    oldest->used = table_clock_;
    oldest->table.build(pos);
    return oldest->table;
}

int Decoder::add_node(Node node) {
    node.observation = number_;
    node.time = time_;
    node.seen = seen_;
    node.line = line_;
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
}

// A hypothesis for the next beam: `from` stays, makes the move `played`, or
// has the move `moving` under way. Hypotheses at the same position and state
// meet: the cheaper is kept.
void Decoder::offer(const Hypothesis& from, double cost, const MoveEffect* played, int node,
                    const MoveEffect* moving) {
    // Found by its placement, side and state before anything is built: most
    // offers meet a cheaper one.
    const Tag side = played ? not_col(from.pos.side) : from.pos.side;
    const std::uint64_t key =
        played ? placement_key(after_effect(from.pos.bb, *played), side) : from.key;
    const std::uint64_t state = key ^ (from.away ? 0x9e3779b97f4a7c15 : 0) ^
                                (moving ? (moving->move.bits() + 1ULL) * 0xbf58476d1ce4e5b9 : 0);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(scrambled(state)) & mask;
    for (; slot_stamps_[at] == stamp_; at = (at + 1) & mask) {
        Hypothesis& other = next_[static_cast<std::size_t>(slots_[at])];
        if (other.key != key || other.away != from.away || other.moving != (moving != nullptr) ||
            (moving && other.effect.move != moving->move))
            continue;
        if (cost >= other.cost) return;
        break;
    }
    Hypothesis h;
    if (played) {
        h.pos = play(from.pos, played->move);
        h.touched = played->changed;
        h.touched_at = number_;
        h.touched_time = time_;
    } else {
        h.pos = from.pos;
        h.touched = from.touched;
        h.touched_at = from.touched_at;
        h.touched_time = from.touched_time;
    }
    h.key = key;
    h.cost = cost;
    h.away = from.away;
    h.node = node;
    if (moving) {
        h.moving = true;
        h.effect = *moving;
        const BMAP seen_empty =
            ~(options_.occupancy ? evidence_.occupied : evidence_.bb[WHITE] | evidence_.bb[BLACK]);
        h.emptied = (from.moving && from.effect.move == moving->move ? from.emptied : 0) |
                    (seen_empty & moving->changed);
    }
    if (slot_stamps_[at] == stamp_) {
        Hypothesis& other = next_[static_cast<std::size_t>(slots_[at])];
        // The same placement with other rights (castling, en passant) is
        // another hypothesis, kept without a slot.
        if (other.pos == h.pos) {
            other = std::move(h);
            return;
        }
        next_.push_back(std::move(h));
        return;
    }
    if (next_.size() * 2 >= slots_.size()) {
        next_.push_back(std::move(h));  // the table is full enough: kept without a slot
        return;
    }
    slot_stamps_[at] = stamp_;
    slots_[at] = static_cast<int>(next_.size());
    next_.push_back(std::move(h));
}

// Whether the board shows a position: exactly, for occupancy; for a camera,
// on the squares of the move that made it (a misread elsewhere aside).
bool Decoder::shows(const std::array<BMAP, 8>& bb, BMAP changed) const {
    const BMAP diff = differing(bb);
    return options_.occupancy ? diff == 0 : (diff & changed) == 0;
}

void Decoder::mark_exact(int index) {
    if (index < 0) return;
    Node& node = nodes_[static_cast<std::size_t>(index)];
    if (node.shown) return;
    node.shown = true;
    if (node.exact >= 0) return;
    node.exact = number_;
    node.exact_time = time_;
    node.exact_seen = seen_;
    node.exact_line = line_;
}

double Decoder::step_beam() {
    next_.clear();
    ++stamp_;
    double best = kInfinite;
    for (const Hypothesis& h : beam_) best = std::min(best, h.cost);
    double limit = kInfinite;
    // A move made: its node, placed where the board shows its result.
    auto make = [&](const Hypothesis& h, const MoveEffect& effect, double cost) {
        if (options_.occupancy && h.pos.board[effect.move.to()] != EMPTY) {
            // A capture whose victim's square was never seen empty.
            const BMAP emptied =
                (h.moving && h.effect.move == effect.move ? h.emptied : 0) | ~evidence_.occupied;
            // A recapture (of the piece the last move put there) is the
            // more usual.
            if (!((emptied | h.touched) & square_bb(effect.move.to())))
                cost += model_.unseen_capture;
        }
        if (cost >= limit) return;
        limit = std::min(limit, cost + model_.margin);
        const int node = add_node({.kind = Node::Kind::Move,
                                   .move = effect.move,
                                   .parent = h.node,
                                   .changed = effect.changed});
        if (shows(after_effect(h.pos.bb, effect), effect.changed)) mark_exact(node);
        offer(h, cost, &effect, node, nullptr);
    };
    auto start = [&](const Hypothesis& h, const MoveEffect& effect, double cost) {
        // A move whose every square shows it done, a piece set down on a
        // square seen empty, is no longer under way.
        const std::array<BMAP, 8> after = after_effect(h.pos.bb, effect);
        const BMAP emptied = h.moving && h.effect.move == effect.move ? h.emptied : 0;
        const BMAP set_down =
            (after[WHITE] | after[BLACK]) & effect.changed & (emptied | ~h.pos.occupied());
        if ((differing(after) & effect.changed) == 0 && set_down != 0) cost += model_.released;
        if (cost >= limit) return;
        offer(h, cost, nullptr, h.node, &effect);
    };
    for (const Hypothesis& h : beam_) {
        if (h.cost > best + model_.margin) continue;
        const bool fresh_now = number_ - h.touched_at < model_.touched_observations ||
                               time_ - h.touched_time < model_.touched_seconds;
        const BMAP fresh = fresh_now ? h.touched : 0;
        if (h.away) {
            offer(h, h.cost + model_.away_each, nullptr, h.node, nullptr);
            Hypothesis back = h;
            back.away = false;
            const double cost = h.cost + cost_of(h.pos.bb, 0, nullptr, h.pos.side);
            if (cost < limit) {
                const int node = add_node({.kind = Node::Kind::Back, .parent = h.node});
                if (differing(h.pos.bb) == 0) mark_exact(node);
                offer(back, cost, nullptr, node, nullptr);
            }
            continue;
        }
        const double settled = cost_of(h.pos.bb, fresh, nullptr, h.pos.side);
        const BMAP diff = differing(h.pos.bb) | evidence_.annotated;
        // Another move than the one under way, or the first.
        const double change = h.moving ? model_.change_mind : model_.move;
        if (h.moving) {
            const MoveEffect& effect = h.effect;
            start(h, effect,
                  h.cost + model_.under_way + cost_of(h.pos.bb, fresh, &effect, h.pos.side));
            make(h, effect,
                 h.cost + cost_of(after_effect(h.pos.bb, effect), effect.changed, nullptr,
                                  not_col(h.pos.side)));
            Hypothesis back = h;
            back.moving = false;
            offer(back, h.cost + model_.change_mind + settled, nullptr, h.node, nullptr);
        } else {
            // The step is put where the board last came to show it exactly.
            if (shows(h.pos.bb, h.node >= 0 ? nodes_[static_cast<std::size_t>(h.node)].changed : 0))
                mark_exact(h.node);
            else if (h.node >= 0)
                nodes_[static_cast<std::size_t>(h.node)].shown = false;
            offer(h, h.cost + settled, nullptr, h.node, nullptr);
            limit = std::min(limit, h.cost + settled + model_.margin);
            Hypothesis away = h;
            away.away = true;
            offer(away, h.cost + model_.away + model_.away_each, nullptr,
                  add_node({.kind = Node::Kind::Away, .parent = h.node}), nullptr);
        }
        // Only the better hypotheses spawn moves.
        if (diff == 0 || h.cost > best + model_.expand_margin) continue;
        const MoveTable& table = table_of(h.pos);
        for (const MoveEffect& effect : table.effects()) {
            if (!(effect.changed & diff)) continue;
            if (h.moving && effect.move == h.effect.move) continue;
            if (options_.occupancy && effect.move.is_promotion() &&
                effect.move.promotion_piece() != options_.promote)
                continue;
            start(
                h, effect,
                h.cost + change + model_.under_way + cost_of(h.pos.bb, fresh, &effect, h.pos.side));
            make(h, effect,
                 h.cost + change +
                     cost_of(after_effect(h.pos.bb, effect), effect.changed, nullptr,
                             not_col(h.pos.side)));
        }
    }
    // Cheapest first, the beam's width at most; costs counted from the best.
    const auto width = std::min(next_.size(), static_cast<std::size_t>(model_.beam));
    std::partial_sort(next_.begin(), next_.begin() + static_cast<long>(width), next_.end(),
                      cheaper);
    next_.resize(width);
    const double floor = next_.front().cost;
    std::size_t keep = 0;
    while (keep < next_.size() && keep < static_cast<std::size_t>(model_.beam) &&
           next_[keep].cost <= floor + model_.margin)
        ++keep;
    next_.resize(keep);
    for (Hypothesis& h : next_) h.cost -= floor;
    std::swap(beam_, next_);
    return floor;
}

// Occupancy: the board set back to an earlier position of the game, or to
// the initial position.
// `from`: the node the best hypothesis before this observation had, which
// the jump follows.
void Decoder::add_jumps(double before, int from) {
    if (!options_.occupancy || differing(beam_.front().pos.bb) == 0) return;
    const Replay& replay = live_.replay();
    const Segment& segment = replay.segments().back();
    const int plies = static_cast<int>(segment.moves.size());
    auto jump = [&](const Position& pos, Node node, double cost) {
        Hypothesis h;
        h.pos = pos;
        h.key = placement_key(pos.bb, pos.side);
        h.cost = cost;
        node.parent = from;
        h.node = add_node(node);
        for (const Hypothesis& other : beam_)
            if (other.key == h.key && !other.away && other.cost <= cost) return;
        beam_.push_back(h);
    };
    const BMAP seen = evidence_.occupied;
    static const Position initial = initial_position();
    if (plies > 0 && seen == initial.occupied())
        jump(initial, {.kind = Node::Kind::NewGame}, before + model_.new_game);
    sync_plies();
    for (int parity = 0; parity < 2; ++parity) {
        for (int ply = plies_.latest(occupancy_key(seen), parity); ply >= 0;
             ply = plies_.earlier(ply)) {
            if (ply >= plies || occupancies_[static_cast<std::size_t>(ply)] != seen) continue;
            jump(replay.position_at(segment, ply), {.kind = Node::Kind::Takeback, .ply = ply},
                 before + model_.takeback);
            break;
        }
    }
    std::sort(beam_.begin(), beam_.end(), cheaper);
}

// Keeps the occupancy of each ply of the current segment, for takebacks.
void Decoder::sync_plies() {
    const Replay& replay = live_.replay();
    const Segment& segment = replay.segments().back();
    const auto plies = segment.moves.size() + 1;
    if (segment.number != plies_segment_) {
        plies_segment_ = segment.number;
        plies_.truncate(0);
        occupancies_.clear();
    }
    // Taken back or corrected: rebuilt from the first ply that changed.
    std::size_t keep = std::min(occupancies_.size(), plies);
    if (keep > 0 && keep == plies && occupancies_[keep - 1] != segment.current.occupied()) --keep;
    while (occupancies_.size() > keep) {
        occupancies_.pop_back();
        plies_.pop();
    }
    for (std::size_t ply = occupancies_.size(); ply < plies; ++ply) {
        const BMAP occupied = ply + 1 == plies
                                  ? segment.current.occupied()
                                  : replay.position_at(segment, static_cast<int>(ply)).occupied();
        occupancies_.push_back(occupied);
        plies_.push(occupancy_key(occupied));
    }
}

bool Decoder::descends(int node, int ancestor) const {
    for (int at = node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent)
        if (at == ancestor) return true;
    return false;
}

// Hands a committed position to the live rules, as the board seen at the
// observation the reading puts it.
void Decoder::feed(const Snapshot& board, int number) {
    const std::span<const Step> steps = live_.observe(board, number);
    steps_.insert(steps_.end(), steps.begin(), steps.end());
}

void Decoder::commit(int index, const std::vector<std::string>& alternatives) {
    Node node = nodes_[static_cast<std::size_t>(index)];
    if (node.exact >= 0) {
        node.observation = node.exact;
        node.time = node.exact_time;
        node.seen = node.exact_seen;
        node.line = node.exact_line;
    }
    // The hypotheses that disagree are dropped; the node is the new root.
    std::erase_if(beam_, [&](const Hypothesis& h) { return !descends(h.node, index); });
    for (Node& other : nodes_)
        if (other.parent == index) other.parent = -1;
    for (Hypothesis& h : beam_)
        if (h.node == index) h.node = -1;
    switch (node.kind) {
        case Node::Kind::Away:
            away_ = true;
            away_count_ = 0;
            away_reported_ = false;
            for (const auto& [number, frame] : recent_) {
                if (number < node.observation) continue;
                if (options_.occupancy) {
                    // The first board away is the one reported.
                    if (away_count_++ == 0) {
                        away_board_ = frame;
                        away_number_ = number;
                    }
                } else {
                    // The live rules see the frames as they are.
                    feed(frame, number);
                }
            }
            return;
        case Node::Kind::Back:
            if (away_ && !away_reported_) passed_over_ += away_count_;
            away_ = false;
            board_ = snapshot_of_board(root_, node.line);
            break;
        case Node::Kind::Move:
            root_ = play(root_, node.move);
            board_ = snapshot_of_board(root_, node.line);
            break;
        case Node::Kind::Takeback: {
            const Segment& segment = live_.replay().segments().back();
            root_ = live_.replay().position_at(segment, node.ply);
            board_ = snapshot_of_board(root_, node.line);
            break;
        }
        case Node::Kind::NewGame:
            root_ = initial_position();
            board_ = snapshot_of_board(root_, node.line);
            break;
    }
    board_.time = node.seen;
    const std::size_t before = steps_.size();
    feed(board_, node.observation);
    if (!alternatives.empty()) {
        for (std::size_t i = before; i < steps_.size(); ++i) {
            const Step& step = steps_[i];
            if (step.kind == Step::Kind::Move || step.kind == Step::Kind::Correction)
                alike_.push_back({step.segment, step.plies, alternatives});
        }
    }
    resync();
}

// The live rules decided something the beam did not (from frames seen while
// the board was away, a first board's side): the beam starts again from the
// game's position.
void Decoder::resync() {
    const Position& current = live_.replay().current();
    if (current == root_ || (away_ && live_.holding())) return;
    root_ = current;
    beam_.clear();
    nodes_.clear();
    Hypothesis h;
    h.pos = current;
    h.key = placement_key(current.bb, current.side);
    beam_.push_back(h);
    away_ = false;
}

// Commits the leader's steps that have led long enough, or that nothing
// else comes near; all: every one.
void Decoder::commit_ready(bool all) {
    for (;;) {
        if (beam_.empty()) return;
        const Hypothesis& leader = beam_.front();
        // The leader's oldest uncommitted step.
        int first = leader.node;
        int depth = 0;
        if (first < 0) return;
        while (nodes_[static_cast<std::size_t>(first)].parent >= 0) {
            first = nodes_[static_cast<std::size_t>(first)].parent;
            ++depth;
        }
        const Node& node = nodes_[static_cast<std::size_t>(first)];
        double rival = kInfinite;
        for (std::size_t i = 1; i < beam_.size(); ++i) {
            if (beam_[i].cost >= rival) continue;
            if (!descends(beam_[i].node, first)) {
                rival = beam_[i].cost;
            }
        }
        // A camera's move not yet shown as its reading went: the frames kept
        // may have shown it all the same.
        if (node.kind == Node::Kind::Move && node.exact < 0 && !options_.occupancy) {
            const Position after = play(root_, node.move);
            for (const auto& [number, frame] : recent_) {
                if (number < node.observation) continue;
                BMAP diff = 0;
                for (std::size_t i = 0; i < after.bb.size(); ++i)
                    diff |= after.bb[i] ^ frame.pos.bb[i];
                if (diff & node.changed & ~frame.unseen) continue;
                Node& shown = nodes_[static_cast<std::size_t>(first)];
                shown.exact = number;
                shown.exact_time = frame.time >= 0 ? frame.time : node.time;
                shown.exact_seen = frame.time;
                shown.exact_line = frame.line;
                break;
            }
        }
        // A move waits until the board has shown it.
        const bool waited = number_ - node.observation >= model_.commit_observations &&
                            time_ - node.time >= model_.commit_seconds &&
                            (node.kind != Node::Kind::Move || node.exact >= 0);
        // Decided by the cost alone only once the board has shown it.
        // A move that could still be carried on (a slider dragged on, a king
        // or rook into castling) waits for the next step.
        const bool extendable =
            node.kind == Node::Kind::Move && depth == 0 && extension_squares(root_, node.move) != 0;
        const bool decisive =
            (std::isinf(rival) || rival - leader.cost >= model_.decisive) && !extendable &&
            (node.kind == Node::Kind::Away || (depth == 0 ? node.shown : node.exact >= 0));
        if (!all && !waited && !decisive && depth < model_.max_pending) return;
        // Readings that stayed alike are named with the move kept.
        std::vector<std::string> alternatives;
        if (node.kind == Node::Kind::Move && rival - leader.cost < model_.tie) {
            for (const Hypothesis& h : beam_) {
                if (h.cost - leader.cost >= model_.tie || descends(h.node, first)) continue;
                int at = h.node;
                while (at >= 0 && nodes_[static_cast<std::size_t>(at)].parent >= 0)
                    at = nodes_[static_cast<std::size_t>(at)].parent;
                if (at < 0 || nodes_[static_cast<std::size_t>(at)].kind != Node::Kind::Move)
                    continue;
                const std::string uci = uci_text(nodes_[static_cast<std::size_t>(at)].move);
                if (uci != uci_text(node.move) &&
                    std::find(alternatives.begin(), alternatives.end(), uci) == alternatives.end())
                    alternatives.push_back(uci);
            }
        }
        commit(first, alternatives);
    }
}

void Decoder::report_away() {
    if (!away_ || away_reported_ || !options_.occupancy) return;
    Snapshot shown = away_board_;
    shown.playable = false;
    shown.problem = kOccupancyOnly;
    Replay& replay = live_.replay();
    Step& step = replay.begin_step(shown, away_number_);
    replay.no_match(shown, false);
    step.diagnosis = occupancy_diagnosis(table_of(replay.current()), shown.occupied);
    steps_.push_back(replay.finish_step(shown));
    steps_.back().side_differs = false;
    away_reported_ = true;
}

void Decoder::collect_nodes() {
    if (nodes_.size() < kNodesKept) return;
    std::vector<int> renumber(nodes_.size(), -1);
    std::vector<Node> kept;
    // Each hypothesis's path, oldest first.
    for (Hypothesis& h : beam_) {
        std::vector<int> path;
        for (int at = h.node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent)
            path.push_back(at);
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            int& to = renumber[static_cast<std::size_t>(*it)];
            if (to >= 0) continue;
            Node node = nodes_[static_cast<std::size_t>(*it)];
            if (node.parent >= 0) node.parent = renumber[static_cast<std::size_t>(node.parent)];
            to = static_cast<int>(kept.size());
            kept.push_back(node);
        }
        if (h.node >= 0) h.node = renumber[static_cast<std::size_t>(h.node)];
    }
    nodes_ = std::move(kept);
}

std::span<const Step> Decoder::observe(const Snapshot& snapshot, double time) {
    ++number_;
    time_ = std::max(time_, time);
    line_ = snapshot.line;
    seen_ = snapshot.time;
    steps_.clear();
    if (live_.replay().stopped()) return steps_;
    read_evidence(snapshot);
    // The jumps start from the best before this observation.
    const int prior = beam_.empty() ? -1 : beam_.front().node;
    add_jumps(-step_beam(), prior);
    // A board the leading reading takes for a misread was passed over.
    if (!away_ && !beam_.front().away && !beam_.front().moving) {
        const Hypothesis& leader = beam_.front();
        const bool fresh = number_ - leader.touched_at < model_.touched_observations ||
                           time_ - leader.touched_time < model_.touched_seconds;
        if (cost_of(leader.pos.bb, fresh ? leader.touched : 0, nullptr, leader.pos.side) >=
            model_.misread)
            ++misread_;
    }
    if (away_ && !options_.occupancy) {
        feed(snapshot, number_);
        resync();
    } else if (away_) {
        if (away_count_++ == 0) {
            away_board_ = snapshot;
            away_number_ = number_;
        }
    } else {
        // The latest observations, for a reading that puts the board away
        // from some time back.
        recent_.emplace_back(number_, snapshot);
        if (recent_.size() > kRecent) recent_.pop_front();
    }
    commit_ready(false);
    if (away_ && options_.occupancy && (away_count_ >= options_.settle_observations || strict_))
        report_away();
    collect_nodes();
    return steps_;
}

std::span<const Step> Decoder::advance(double time) {
    steps_.clear();
    time_ = std::max(time_, time);
    commit_ready(false);
    return steps_;
}

std::span<const Step> Decoder::settle() {
    steps_.clear();
    // A board at rest is a position, not a move under way.
    // A board at rest is a position, not a move under way: what differs
    // from it is misread, whatever touched it just before.
    for (Hypothesis& h : beam_) {
        if (h.away || number_ == 0) continue;
        const bool fresh_now = number_ - h.touched_at < model_.touched_observations ||
                               time_ - h.touched_time < model_.touched_seconds;
        const BMAP fresh = fresh_now ? h.touched : 0;
        const double paid = h.moving
                                ? model_.under_way + cost_of(h.pos.bb, fresh, &h.effect, h.pos.side)
                                : cost_of(h.pos.bb, fresh, nullptr, h.pos.side);
        const double resting =
            model_.misread * (count_squares(differing(h.pos.bb)) + (h.moving ? 1 : 0));
        h.cost += std::max(0.0, resting - paid);
    }
    std::sort(beam_.begin(), beam_.end(), cheaper);
    commit_ready(true);
    report_away();
    const std::span<const Step> steps = live_.settle();
    steps_.insert(steps_.end(), steps.begin(), steps.end());
    resync();
    return steps_;
}

double Decoder::wait_limit() const {
    if (beam_.empty() || !std::isfinite(model_.commit_seconds)) return kInfinite;
    int first = beam_.front().node;
    if (first < 0) return kInfinite;
    while (nodes_[static_cast<std::size_t>(first)].parent >= 0)
        first = nodes_[static_cast<std::size_t>(first)].parent;
    const Node& node = nodes_[static_cast<std::size_t>(first)];
    const double since = node.exact >= 0 ? node.exact_time : node.time;
    return std::max(0.0, since + model_.commit_seconds - time_);
}

bool Decoder::holding() const {
    if (live_.holding() || (away_ && !away_reported_ && options_.occupancy)) return true;
    return !beam_.empty() && beam_.front().node >= 0;
}

const std::vector<std::string>* Decoder::alike(int segment, int ply) const {
    for (const Alike& entry : alike_)
        if (entry.segment == segment && entry.ply == ply) return &entry.moves;
    return nullptr;
}

std::string occupancy_diagnosis(const MoveTable& table, BMAP seen) {
    return diagnosis(table, seen);
}

}  // namespace mh
