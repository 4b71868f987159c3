#include "decoder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

#include "board_match.h"
#include "movegen.h"
#include "notation.h"
#include "replay.h"

namespace mh {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr std::size_t kNodesKept = 1 << 12;  // nodes before unused ones are dropped
constexpr int kEmpty = 12;                   // content index of an empty square
constexpr int kOccupied = 0;                 // an occupancy board's occupied square
constexpr float kNever = 1e30F;              // a mode no account of the readings ends in
constexpr const char* kOccupancyOnly = "only which squares are occupied is known";
constexpr std::size_t kTakenBackKept = 512;  // moves a reset may put back

// Equal positions (placement, side, rights) give equal keys.
std::uint64_t position_key(const Position& pos) {
    std::uint64_t key = static_cast<std::uint64_t>(pos.side) * 0x9e3779b97f4a7c15 ^
                        static_cast<std::uint64_t>(pos.castling) << 40 ^
                        static_cast<std::uint64_t>(pos.ep) << 48;
    for (std::size_t i = 0; i < pos.bb.size(); ++i)
        key = std::rotl(key, 7) ^ scrambled(pos.bb[i] + (i + 1) * 0xbf58476d1ce4e5b9);
    return key;
}

// The content index of a code (0..11 pieces, 12 empty).
int content_index(std::uint8_t code) {
    if (code == EMPTY) return kEmpty;
    return (code_colour(code) == BLACK ? 6 : 0) + (code_piece(code) - KING);
}

// The content a move leaves on a square it changes.
std::uint8_t left_on(const MoveEffect& effect, Square sq) {
    const BMAP bit = square_bb(sq);
    if (!((effect.left[WHITE] | effect.left[BLACK]) & bit)) return EMPTY;
    const Tag colour = (effect.left[BLACK] & bit) ? BLACK : WHITE;
    for (Tag piece = KING; piece <= PAWN; ++piece)
        if (effect.left[piece] & bit) return piece_code(colour, piece);
    return EMPTY;
}

char content_letter(std::uint8_t code) { return code == EMPTY ? '-' : tag_to_letter(code); }

// The squares a piece (its code) on `sq` could move to next, `occupied`
// standing.
BMAP onward_squares(std::uint8_t code, Square sq, BMAP occupied) {
    switch (code_piece(code)) {
        case KNIGHT: return knight_attacks(sq);
        case BISHOP: return bishop_attacks(sq, occupied);
        case ROOK: return rook_attacks(sq, occupied);
        case QUEEN: return queen_attacks(sq, occupied);
        case KING: return king_attacks(sq);
        default: return 0;  // a pawn's next step is told apart by its own rules
    }
}

BMAP neighbourhood(BMAP squares) {
    BMAP near = 0;
    while (squares) near |= king_attacks(pop_lowest(squares));
    return near;
}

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
std::string occupancy_diagnosis(const MoveTable& table, BMAP seen) {
    constexpr int kShownMoves = 3;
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

// Strict: a board is taken as exact; no observation is bad as a whole.
SourceModel strict_model(const DecoderOptions& options) {
    SourceModel model = options.model;
    if (options.strict) model.bad = 1e-30;
    return model;
}

}  // namespace

Decoder::Decoder(GameLog& log, DecoderOptions options)
    : log_(log), options_(options), model_(strict_model(options)), costs_(model_) {
    beam_.reserve(static_cast<std::size_t>(model_.beam));
}

void Decoder::start(const Position& start, const Seen& at, bool side_open) {
    log_.start(start, at, side_open);
    // What changes is counted from the start.
    evidence_.bb = start.bb;
    evidence_.occupied = start.occupied();
    evidence_.code = start.board;
    read_any_ = true;
    started_ = true;
    side_open_ = side_open;
    root_ = start;
    root_ply_ = 0;
    committed_.clear();
    nodes_.clear();
    beam_.clear();
    Hypothesis h;
    h.pos = start;
    h.key = position_key(start);
    h.fresh_time = time_;
    beam_.push_back(h);
    if (side_open) {
        // The other side may be to move: a little less likely.
        Position turned = start;
        turned.side = not_col(turned.side);
        turned.ep = NO_SQUARE;
        if (position_problem(turned).empty()) {
            Hypothesis other = h;
            other.pos = turned;
            other.key = position_key(turned);
            other.cost = 0.5;
            beam_.push_back(other);
        }
    }
}

bool Decoder::start_from(const Snapshot& first, double time) {
    if (!first.playable) return false;
    time_ = time;
    const Position begin = segment_start(first);
    start(begin, {0, first.line, first.time},
          mh::side_open(first) && !(begin == initial_position()));
    return true;
}

// ---------------------------------------------------------------------------
// Scoring

void Decoder::read(const Snapshot& board, double time) {
    Evidence& e = evidence_;
    // What changed since the last observation, and when each square last did.
    changed_ = board.occupied ^ e.occupied;
    for (std::size_t i = 0; i < e.bb.size(); ++i) changed_ |= board.pos.bb[i] ^ e.bb[i];
    if (!read_any_) changed_ = 0;
    read_any_ = true;
    for (BMAP b = changed_; b;) changed_at_[static_cast<std::size_t>(pop_lowest(b))] = time;
    const bool sampled = model_.kind == SourceModel::Kind::Camera;
    const double since = last_time_ < 0 ? model_.frame_seconds : time - last_time_;
    // A camera's frames each stand for their time; a board's reports count
    // once each, and what they show stands until the next.
    e.weight = sampled ? std::clamp(since, 0.0, model_.max_frame) / model_.frame_seconds : 1.0;
    // A board's report is a scan of its own: what it shows stood for some
    // time however soon it follows the one before (less what waiting for it
    // has paid already).
    constexpr double kLongestStep = 60;
    constexpr double kLeastReport = 0.05;
    const double held = last_time_ < 0 ? 0.0 : std::max(since, kLeastReport) - waited_;
    waited_ = 0;
    e.seconds = std::clamp(sampled ? since : held, 0.0, kLongestStep);
    e.since = since;
    accrued_until_ = std::max(accrued_until_, time);
    last_time_ = time;
    time_ = std::max(time_, time);
    e.occupied = board.occupied;
    e.bb = board.pos.bb;
    e.code = board.pos.board;
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    for (Square sq = 0; sq < 64; ++sq)
        e.index[sq] =
            static_cast<std::uint8_t>(occupancy ? (has_square(e.occupied, sq) ? kOccupied : kEmpty)
                                                : content_index(e.code[sq]));
    e.unseen = board.unseen;
    e.annotated = 0;
    for (const SquareReading& reading : board.readings) {
        auto& cost = e.cost[reading.square];
        float top = 0;
        for (int i = 0; i < reading.count; ++i)
            top = std::max(top, reading.chance[static_cast<std::size_t>(i)]);
        // A content not listed has what chance is left, shared out.
        const double unlisted = 0.01;
        const double floor = std::max<double>(top, unlisted);
        cost.fill(static_cast<float>(std::log(floor / unlisted)));
        for (int i = 0; i < reading.count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const double chance = std::max<double>(reading.chance[at], unlisted);
            cost[static_cast<std::size_t>(content_index(reading.content[at]))] =
                static_cast<float>(std::log(floor / chance));
        }
        e.annotated |= square_bb(reading.square);
    }
    e.annotated &= ~e.unseen;
    // A recogniser that says where it is unsure, or cannot see, does not
    // read a hand as pieces.
    marks_doubt_ = marks_doubt_ || e.annotated != 0 || e.unseen != 0;
}

// Where a position differs from what is seen (its best guess, on annotated
// squares), unseen squares aside.
BMAP Decoder::differing(const Position& pos) const {
    const Evidence& e = evidence_;
    BMAP diff = 0;
    if (model_.kind == SourceModel::Kind::Occupancy) {
        diff = pos.occupied() ^ e.occupied;
    } else {
        for (std::size_t i = 0; i < pos.bb.size(); ++i) diff |= pos.bb[i] ^ e.bb[i];
    }
    return diff & ~e.unseen;
}

// The reading of a square as the source gives it (occupancy: 0 or 1).
std::uint8_t Decoder::reading(Square sq) const {
    return model_.kind == SourceModel::Kind::Occupancy
               ? static_cast<std::uint8_t>(has_square(evidence_.occupied, sq))
               : evidence_.code[sq];
}

namespace {

// The steps from a square to the one behind it, as seen from each side of
// the board (a camera sees squares behind a tall piece hidden by it).
constexpr std::array<std::array<int, 2>, 4> kBehind{{{0, 1}, {0, -1}, {1, 0}, {-1, 0}}};

// The square in front of sq, seen along `way`; NO_SQUARE off the board.
Square in_front(Square sq, int way) {
    const int file = file_of(sq) - kBehind[static_cast<std::size_t>(way)][0];
    const int rank = rank_of(sq) - kBehind[static_cast<std::size_t>(way)][1];
    return on_board(file, rank) ? make_square(file, rank) : NO_SQUARE;
}

}  // namespace

// The square's chain takes one more reading. Before it, time passes in
// each mode (a sensor's wrong report standing, a hand staying, a square
// staying stuck); then the reading costs nothing covered, its misread's
// cost reading (by the square's situation), nothing stuck on it.
double Decoder::step_chain(Chain& chain, Square sq, unsigned contents, bool near, bool fresh,
                           bool unshown, bool beside_covered, bool wrong_before) const {
    const Evidence& e = evidence_;
    const double seconds = e.seconds;
    const bool unseen = has_square(e.unseen, sq);
    const unsigned read = e.index[sq];
    const double reads = chain.reads + (wrong_before ? costs_.misread_stays * seconds : 0.0);
    // A hand is one: a square left covered alone, away from any move, is
    // not a hand staying.
    const double alone = beside_covered || near || fresh ? 0.0 : costs_.cover_alone * seconds;
    const double covered = chain.covered >= kNever
                               ? kNever
                               : chain.covered + cover_stays(chain.covered_since, seconds) + alone;
    const double stuck =
        chain.stuck >= kNever ? kNever : chain.stuck + stuck_stays(chain.stuck_since, seconds);
    const double best = std::min({reads, covered, stuck});
    const double misread = (fresh ? costs_.fresh : near ? costs_.near : costs_.misread) * e.weight;
    const bool fits = (contents >> read & 1U) != 0;
    double emitted = 0;
    if (unseen) {
        emitted = 0;
    } else if (has_square(e.annotated, sq)) {
        double least = kInfinite;
        for (unsigned left = contents; left; left &= left - 1)
            least = std::min<double>(least,
                                     e.cost[sq][static_cast<std::size_t>(std::countr_zero(left))]);
        emitted = least * e.weight;
    } else if (!fits) {
        emitted = misread;
    }
    const double now_reads = best + emitted;
    const double enter_cover = fresh || near    ? costs_.cover_near
                               : beside_covered ? costs_.cover_spread
                                                : costs_.cover;
    // Covered, the reading is the hand's: drawn anew when it changes.
    const double drawn = unseen           ? 0.0
                         : read == kEmpty ? costs_.cover_reads_empty
                                          : costs_.cover_reads_piece;
    double now_covered = covered + (has_square(changed_, sq) ? drawn : 0.0);
    if (best + enter_cover + drawn < now_covered) {
        now_covered = best + enter_cover + drawn;
        chain.covered_since = time_;
    }
    // Stuck: on the content read (nothing), on another (a misread over it),
    // or stuck anew on the one read when it does not fit (a known bias
    // reading its content sticks at little cost). Reading what stands
    // there, a stuck square is no longer seen to be: it fades.
    double now_stuck = stuck + (unseen || read == chain.stuck_on ? 0.0 : misread);
    if (fits && read == chain.stuck_on) now_stuck += costs_.stuck_fades * seconds;
    if (!unseen && !fits) {
        const bool biased = has_square(bias_.squares, sq) && bias_.reads[sq] == reading(sq);
        // On a square the latest move changed, a sensor's set-down not
        // sensed yet reads it empty. A board that tells the pieces apart,
        // once it has sensed one there, reads it gone only when it was
        // lifted; an occupancy contact the set-down closed may open again.
        const bool missed =
            fresh && (model_.kind == SourceModel::Kind::Camera ||
                      (read == kEmpty && (unshown || model_.kind == SourceModel::Kind::Occupancy)));
        double enter = biased ? costs_.bias : missed ? costs_.stick_fresh : costs_.stick;
        // Hidden behind a piece in front of it, read as that piece (one
        // seen to hide so, or any).
        if (has_square(shadows_, sq)) {
            // The square reads the piece standing in front of it.
            const bool seen_to = (occlusion_.pieces >> code_piece(evidence_.code[sq]) & 1U) != 0;
            enter = std::min(enter, seen_to ? costs_.shadow : costs_.shadow_any);
        }
        // A recogniser unsure of the square, what stands there among its
        // guesses, may keep its top guess: it sticks at what that guess cost.
        if (has_square(e.annotated, sq))
            enter = std::min(enter, emitted / std::max(e.weight, 1e-9));
        const double anew = best + enter;
        if (anew < now_stuck) {
            now_stuck = anew;
            if (read != chain.stuck_on || chain.stuck >= kNever) {
                chain.stuck_on = static_cast<std::uint8_t>(read);
                chain.stuck_since = time_;
                chain.stuck_over = 0;
            }
        }
    }
    if (now_stuck < kNever) chain.stuck_over |= static_cast<std::uint16_t>(contents);
    const double step = std::min({now_reads, now_covered, now_stuck});
    auto relative = [step](double cost) {
        return cost >= kNever ? kNever : static_cast<float>(cost - step);
    };
    chain.reads = relative(now_reads);
    chain.covered = relative(now_covered);
    chain.stuck = relative(now_stuck);
    return step;
}

namespace {

// What a state begun `lasted` seconds ago costs to have lasted its last
// `seconds`, when it lasts beyond t with chance (1 + t / scale) ^ -tail.
double lasting_cost(double lasted, double seconds, double scale, double tail) {
    lasted = std::max(lasted, 0.0);
    const double before = std::max(lasted - seconds, 0.0);
    const double x = (lasted - before) / (scale + before);
    // log1p, cheaply where x is small (a frame or a report at a time).
    const double log1p = x < 0.05 ? x * (1 - x * (0.5 - x * (1.0 / 3))) : std::log1p(x);
    return tail * log1p;
}

}  // namespace

// What a square stuck since `since` costs to stay so for the last `seconds`.
double Decoder::stuck_stays(double since, double seconds) const {
    return lasting_cost(time_ - since, seconds, model_.stuck_lasts, model_.stuck_tail);
}

// What a square covered since `since` costs to stay so for the last `seconds`.
double Decoder::cover_stays(double since, double seconds) const {
    return lasting_cost(time_ - since, seconds, model_.cover_lasts, model_.cover_tail);
}

void Decoder::Chains::put(Square sq, const Chain& chain) {
    if (has_square(squares_, sq)) {
        for (int i = 0; i < count_; ++i)
            if (square_[static_cast<std::size_t>(i)] == sq)
                chain_[static_cast<std::size_t>(i)] = chain;
        return;
    }
    if (count_ == kKept) {
        // Full: the square whose reading now costs least goes.
        int least = 0;
        for (int i = 1; i < count_; ++i)
            if (chain_[static_cast<std::size_t>(i)].reads <
                chain_[static_cast<std::size_t>(least)].reads)
                least = i;
        squares_ &= ~square_bb(square_[static_cast<std::size_t>(least)]);
        square_[static_cast<std::size_t>(least)] = static_cast<std::uint8_t>(sq);
        chain_[static_cast<std::size_t>(least)] = chain;
        squares_ |= square_bb(sq);
        return;
    }
    square_[static_cast<std::size_t>(count_)] = static_cast<std::uint8_t>(sq);
    chain_[static_cast<std::size_t>(count_)] = chain;
    ++count_;
    squares_ |= square_bb(sq);
}

void Decoder::Chains::erase(Square sq) {
    if (!has_square(squares_, sq)) return;
    for (int i = 0; i < count_; ++i) {
        if (square_[static_cast<std::size_t>(i)] != sq) continue;
        --count_;
        square_[static_cast<std::size_t>(i)] = square_[static_cast<std::size_t>(count_)];
        chain_[static_cast<std::size_t>(i)] = chain_[static_cast<std::size_t>(count_)];
        break;
    }
    squares_ &= ~square_bb(sq);
}

// The chains of `touched` go into h: which squares are odd, covered or stuck.
void Decoder::take_chains(Hypothesis& h, const std::array<Chain, 64>& chains, BMAP touched,
                          BMAP diff) const {
    const double settled_cover = std::min({costs_.cover_near, costs_.cover_spread, costs_.cover});
    const double settled_stick = std::min(costs_.stick, costs_.stick_fresh);
    for (BMAP left = touched; left;) {
        const Square sq = pop_lowest(left);
        const BMAP bit = square_bb(sq);
        Chain chain = chains[sq];
        h.covered &= ~bit;
        h.stuck &= ~bit;
        // As good as a square that always read right: forgotten.
        if (chain.reads == 0 && chain.covered >= settled_cover && chain.stuck >= settled_stick) {
            h.chains.erase(sq);
            continue;
        }
        h.chains.put(sq, chain);
        if (chain.reads > 0 && chain.covered == 0) {
            h.covered |= bit;
        } else if (chain.reads > 0 && chain.stuck == 0) {
            h.stuck |= bit;
        }
    }
    h.wrong = diff;
}

// The squares h has read wrong the same way for a while (stuck).
BMAP Decoder::lasting(const Hypothesis& h) const {
    BMAP found = 0;
    for (BMAP left = h.wrong & h.stuck; left;) {
        const Square sq = pop_lowest(left);
        if (time_ - h.chains.at(sq).stuck_since >= model_.lasting_seconds) found |= square_bb(sq);
    }
    return found;
}

// Time passes with the board's report standing: its wrong squares, hands
// and stuck squares cost by the time they last.
void Decoder::elapse(Hypothesis& h, double seconds) const {
    double added = 0;
    for (BMAP left = h.chains.squares() | h.wrong; left;) {
        const Square sq = pop_lowest(left);
        Chain chain = h.chains.at(sq);
        const double reads =
            chain.reads + (has_square(h.wrong, sq) ? costs_.misread_stays * seconds : 0.0);
        const double covered = chain.covered >= kNever
                                   ? kNever
                                   : chain.covered + cover_stays(chain.covered_since, seconds);
        const double stuck =
            chain.stuck >= kNever ? kNever : chain.stuck + stuck_stays(chain.stuck_since, seconds);
        const double least = std::min({reads, covered, stuck});
        chain.reads = static_cast<float>(reads - least);
        chain.covered = covered >= kNever ? kNever : static_cast<float>(covered - least);
        chain.stuck = stuck >= kNever ? kNever : static_cast<float>(stuck - least);
        added += least;
        if (chain.reads != 0 || chain.covered < kNever || chain.stuck < kNever)
            h.chains.put(sq, chain);
    }
    h.cost += added;
}

// Move tables of recent positions, in a cache of slots by the position's key.
const MoveTable& Decoder::table_of(const Position& pos) { return table_of(pos, position_key(pos)); }

const MoveTable& Decoder::table_of(const Position& pos, std::uint64_t key) {
    Table& table = tables_[static_cast<std::size_t>(scrambled(key)) & (tables_.size() - 1)];
    if (!table.built || table.key != key || !(table.table.position() == pos)) {
        table.key = key;
        table.built = true;
        table.table.build(pos);
    }
    return table.table;
}

// The observation's cost for a position, from hypothesis h's chains: at
// rest, and with a move of the side to move under way (its squares may show
// them as before, as after or empty, a bishop, rook or queen may show on a
// square on its way, and a hand may cover the squares beside them).
Decoder::Explanation Decoder::explain(const Hypothesis& h, const Position& pos,
                                      const Context& context, std::uint64_t key) {
    const bool camera = model_.kind == SourceModel::Kind::Camera;
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    const Evidence& e = evidence_;
    Explanation ex;
    ex.diff = differing(pos);
    auto content_bit = [occupancy](std::uint8_t code) {
        return 1U << (occupancy ? (code == EMPTY ? kEmpty : kOccupied) : content_index(code));
    };
    const BMAP near = camera ? neighbourhood(context.fresh) : context.near;
    const BMAP beside_covered = neighbourhood(h.covered);
    // A set-down may be missed on the latest move's squares and where a
    // piece in the hand was put back.
    const BMAP missable = context.fresh | context.put_back;
    const BMAP unshown = context.unshown | context.put_back;
    // The squares whose chains move: those read wrong, those not settled,
    // and a sensor board's squares read wrong before (their report stood).
    const BMAP todo = ex.diff | h.chains.squares() | (camera ? 0 : h.wrong);
    shadows_ = camera ? shadows(pos, ex.diff) : 0;
    std::array<float, 64> rest_cost{};
    double rest = 0;
    for (BMAP left = todo; left;) {
        const Square sq = pop_lowest(left);
        Chain chain = h.chains.at(sq);
        const double step = step_chain(chain, sq, content_bit(pos.board[sq]), has_square(near, sq),
                                       has_square(missable, sq), has_square(unshown, sq),
                                       has_square(beside_covered, sq), has_square(h.wrong, sq));
        rest_chains_[sq] = chain;
        rest_cost[sq] = static_cast<float>(step);
        rest += step;
    }
    ex.touched = todo;
    ex.rest = rest;

    ex.moving = kInfinite;
    if (ex.diff == 0) {
        // A move under way may stay so on a board that shows it not begun
        // (a contact bouncing back, the piece set down and lifted again, a
        // frame before the hand lifts it); a board that reports every
        // piece shows it put back.
        if (h.moving && model_.kind != SourceModel::Kind::Board) {
            ex.moving = ex.rest;
            ex.moving_touched = ex.touched;
            for (BMAP b = todo; b;) {
                const Square sq = pop_lowest(b);
                moving_chains_[sq] = rest_chains_[sq];
            }
        }
        return ex;
    }
    const MoveTable& table = key ? table_of(pos, key) : table_of(pos);
    const BMAP seen_occupied = occupancy ? e.occupied : (e.bb[WHITE] | e.bb[BLACK]);
    // What a move under way leaves possible on a square it touches.
    struct Touch {
        BMAP own = 0;     // its squares: before, after or empty
        BMAP way = 0;     // squares on a slider's way showing it
        BMAP beside = 0;  // beside them (a hand)
    };
    auto moving_contents = [&](const MoveEffect& effect, const Touch& touch, Square sq) {
        unsigned contents = content_bit(pos.board[sq]);
        if (has_square(touch.own, sq)) {
            contents |= content_bit(left_on(effect, sq)) | content_bit(EMPTY);
        } else if (has_square(touch.way, sq)) {
            contents |= content_bit(pos.board[effect.move.from()]);
        }
        return contents;
    };
    // A square's step with a move under way depends only on what may stand
    // there: worked out once for each.
    BMAP cached = 0;
    auto moving_step = [&](const MoveEffect& effect, const Touch& touch, Square sq, Chain& chain) {
        const unsigned contents = moving_contents(effect, touch, sq);
        MovingStep& hit = moving_steps_[sq];
        if (has_square(cached, sq) && hit.contents == contents) {
            chain = hit.chain;
            return static_cast<double>(hit.cost);
        }
        const double step = step_chain(chain, sq, contents, camera, has_square(missable, sq),
                                       has_square(unshown, sq), has_square(beside_covered, sq),
                                       has_square(h.wrong, sq));
        hit = {contents, static_cast<float>(step), chain};
        cached |= square_bb(sq);
        return step;
    };
    MoveEffect best{};
    bool found = false;
    Touch best_touch;
    // A move begins where the board shows something its reading at rest
    // does not already account for cheaply (a square long stuck, say, is
    // no move begun); a move under way goes on wherever it shows.
    constexpr double kAccounted = 0.3;
    BMAP news = ex.diff;
    if (!h.moving)
        for (BMAP b = ex.diff; b;) {
            const Square sq = pop_lowest(b);
            if (rest_cost[sq] <= kAccounted) news &= ~square_bb(sq);
        }
    if (news == 0) return ex;
    auto consider = [&](const MoveEffect& effect, double extra) {
        const BMAP on_move = effect.changed & ~e.unseen;
        if ((news & on_move) == 0) return;
        // Whether every square of the move shows it done.
        BMAP unlike = 0;
        if (occupancy) {
            unlike = (effect.left[WHITE] | effect.left[BLACK]) ^ seen_occupied;
        } else {
            for (std::size_t i = 0; i < effect.left.size(); ++i) unlike |= effect.left[i] ^ e.bb[i];
        }
        // (A piece held, with no move to make, is never done.)
        const bool held = effect.move.from() == effect.move.to();
        const bool done = !held && on_move == effect.changed && (unlike & on_move) == 0;
        // The move made, not under way; but on an occupancy board a capture
        // made looks like its mover lifted, the victim standing.
        const bool capture_unseen = occupancy && pos.board[effect.move.to()] != EMPTY;
        if (done && !capture_unseen) return;
        Touch touch;
        // A square the last move filled that never showed it is a set-down
        // missed, whatever the move under way does there.
        touch.own = effect.changed & todo & ~(ex.diff & context.unshown);
        const Square from = effect.move.from();
        const Tag piece = code_piece(pos.board[from]);
        // A piece slid along its line (a pawn's double step too) may show
        // on a square on its way.
        if (effect.move.kind() == ChessMove::NORMAL &&
            (piece == BISHOP || piece == ROOK || piece == QUEEN || piece == PAWN))
            touch.way = between_bb(from, effect.move.to()) & ex.diff & ~effect.changed;
        if (camera) touch.beside = neighbourhood(effect.changed) & todo & ~touch.own & ~touch.way;
        const BMAP touched = touch.own | touch.way | touch.beside;
        double cost = rest + extra;
        for (BMAP b = touched; b;) cost -= rest_cost[pop_lowest(b)];
        if (cost >= ex.moving) return;
        for (BMAP b = touched; b;) {
            const Square sq = pop_lowest(b);
            Chain chain = h.chains.at(sq);
            cost += moving_step(effect, touch, sq, chain);
        }
        // A piece shown on its way is dragged, less often than set down.
        for (BMAP b = touch.way; b;) {
            const Square sq = pop_lowest(b);
            if (e.code[sq] == pos.board[from] || (occupancy && has_square(e.occupied, sq)))
                cost += costs_.dragged * e.weight;
        }
        if (cost < ex.moving) {
            ex.moving = cost;
            best = effect;
            found = true;
            best_touch = touch;
        }
    };
    BMAP movers = 0;
    for (const MoveEffect& effect : table.effects()) {
        movers |= square_bb(effect.move.from());
        // (Most moves touch nothing new: passed over without a call.)
        if ((news & effect.changed & ~e.unseen) != 0) consider(effect, 0);
    }
    // A sensor board's piece of the side to move lifted that has no move
    // here (touched, or lifted in error): held, to be put back. (A game
    // over has no move to hold a piece for; a piece with a move is held as
    // that move under way.)
    if (!camera && !table.effects().empty()) {
        for (BMAP lifted = pos.bb[pos.side] & ex.diff & ~seen_occupied & ~movers; lifted;) {
            const Square sq = pop_lowest(lifted);
            MoveEffect held;
            held.move = ChessMove(sq, sq);
            held.changed = square_bb(sq);
            consider(held, costs_.touched);
        }
    }
    if (!found) return ex;
    // The chains as the best move under way leaves them.
    const BMAP touched = best_touch.own | best_touch.way | best_touch.beside;
    for (BMAP b = todo & ~touched; b;) {
        const Square sq = pop_lowest(b);
        moving_chains_[sq] = rest_chains_[sq];
    }
    ex.moving_diff = ex.diff & ~touched;
    for (BMAP b = touched; b;) {
        const Square sq = pop_lowest(b);
        Chain chain = h.chains.at(sq);
        moving_step(best, best_touch, sq, chain);
        moving_chains_[sq] = chain;
        // Read as none of what may stand there: wrong.
        const unsigned contents = moving_contents(best, best_touch, sq);
        if (!(contents >> e.index[sq] & 1U) && has_square(ex.diff, sq))
            ex.moving_diff |= square_bb(sq);
    }
    ex.moving_touched = todo;
    return ex;
}

// ---------------------------------------------------------------------------
// The beam

Decoder::Context Decoder::context_of(const Hypothesis& h) const {
    Context context;
    if (time_ - h.fresh_time < model_.fresh_seconds) {
        context.fresh = h.fresh;
        context.unshown = h.fresh & ~h.fresh_shown;
    }
    return context;
}

// A step not yet in the record is put where the board last came to rest on
// its position (on the squares it changed).
void Decoder::note_shown(const Hypothesis& h, BMAP diff) {
    if (h.node < 0) return;
    Node& node = nodes_[static_cast<std::size_t>(h.node)];
    if (node.kind != Node::Kind::Move) return;  // dated where it was seen
    const bool shows = (diff & node.changed) == 0;
    if (shows && !node.showing && !node.committed) node.seen = seen_;
    node.showing = shows;
}

int Decoder::add_node(Node node) {
    assert(node.parent < static_cast<int>(nodes_.size()));  // a node comes after its parent
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
}

// h after an observation that cost it `seen`, its chains as read. A bad
// frame costs no more than its bound: then h is also offered with its
// chains as they were (the frame told nothing), beside h having learnt
// from it (what lasts is learnt once it has cost its due).
void Decoder::offer_read(Hypothesis h, double seen, const std::array<Chain, 64>& chains,
                         BMAP touched, BMAP diff) {
    const double before = h.cost;
    if (seen > costs_.bad) {
        Hypothesis frozen = h;
        frozen.cost = before + costs_.bad;
        frozen.seen_cost = costs_.bad;
        frozen.bad_run = true;
        offer(frozen);
    }
    h.cost = before + seen;
    h.seen_cost = seen;
    h.bad_run = false;
    take_chains(h, chains, touched, diff);
    offer(h);
}

// A hypothesis for the next beam. Hypotheses in the same state meet: the
// cheaper is kept.
void Decoder::offer(const Hypothesis& h) {
    const std::uint64_t state = h.key ^ (h.moving ? 0x9e3779b97f4a7c15 : 0) ^
                                (h.fallback ? 0xbf58476d1ce4e5b9 : 0) ^
                                (h.set_up ? 0x94d049bb : 0) ^ (h.bad_run ? 0x2545f491 : 0);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(scrambled(state)) & mask;
    for (; slot_stamps_[at] == stamp_; at = (at + 1) & mask) {
        Hypothesis& other = next_[static_cast<std::size_t>(slots_[at])];
        if (other.key != h.key || other.moving != h.moving || other.fallback != h.fallback ||
            other.set_up != h.set_up || other.bad_run != h.bad_run || !(other.pos == h.pos))
            continue;
        // Of two readings as likely, the one whose move came first: a move
        // shown at once is dated by the observation that showed it.
        const bool tie = std::abs(h.cost - other.cost) < 1e-6;
        if (tie ? h.node >= 0 && h.node < other.node : h.cost < other.cost) other = h;
        return;
    }
    if (next_.size() * 2 >= slots_.size()) {
        next_.push_back(h);  // the table is full enough: kept without a slot
        return;
    }
    slot_stamps_[at] = stamp_;
    slots_[at] = static_cast<int>(next_.size());
    next_.push_back(h);
}

// The moves from a hypothesis that explain some of what differs, each
// offered at rest and with the next side's move under way; and, while they
// explain more, the moves after them.
void Decoder::expand(const Hypothesis& from, int depth, double best) {
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    const Evidence& e = evidence_;
    const BMAP diff = differing(from.pos);
    if (diff == 0) return;
    const BMAP seen_empty = ~(occupancy ? e.occupied : (e.bb[WHITE] | e.bb[BLACK])) & ~e.unseen;
    const int wrong_before = count_squares(diff);
    // The moves worth making: each one's piece has left its square, and it
    // puts right as much as it spoils (a set-down may not show yet). Worked
    // out on the move's own squares before anything is played; kept apart,
    // as table_of may rebuild the table for the positions below.
    struct Candidate {
        const MoveEffect* effect;
        BMAP after_diff;
        bool onward;  // its piece shows where it may go on to
    };
    std::array<Candidate, 64> candidates;  // (the first `count` are set)
    std::size_t count = 0;
    // A move from the hypothesis's position shows in squares read otherwise
    // since it was reached.
    // (Worked out once an observation for each time: readings share them.)
    if (since_.stamp != stamp_ || since_.time != from.fresh_time) {
        since_ = {stamp_, from.fresh_time, 0};
        for (Square sq = 0; sq < 64; ++sq)
            if (changed_at_[static_cast<std::size_t>(sq)] >= from.fresh_time)
                since_.squares |= square_bb(sq);
    }
    const BMAP since = since_.squares;
    const MoveTable& table = table_of(from.pos, from.key);
    for (const MoveEffect& effect : table.effects()) {
        const BMAP changed = effect.changed;
        const Square moved_from = effect.move.from();
        const Square moved_to = effect.move.to();
        // Its piece shows where it went, though its square may still read it
        // (hidden behind another piece, a dead sensor).
        const bool arrived = has_square(diff, moved_to) &&
                             (occupancy ? has_square(e.occupied, moved_to)
                                        : e.code[moved_to] == left_on(effect, moved_to));
        if ((changed & diff) == 0 || (!has_square(diff, moved_from) && !arrived)) continue;
        if ((changed & since) == 0) continue;
        // A move after another in one observation shows in what changed
        // since the last one (reports lost, frames missing).
        if (depth > 1 && (changed & changed_) == 0) continue;
        const Tag promoted = effect.move.promotion_piece();
        if (occupancy && promoted != NO_TAG && options_.promote != NO_TAG &&
            promoted != options_.promote)
            continue;
        BMAP on_move = 0;
        if (occupancy) {
            on_move = (effect.left[WHITE] | effect.left[BLACK]) ^ e.occupied;
        } else {
            for (std::size_t i = 0; i < effect.left.size(); ++i)
                on_move |= effect.left[i] ^ e.bb[i];
        }
        // A square whose readings are not to be trusted (covered, stuck)
        // neither shows the move nor spoils it.
        const BMAP unsure = from.covered | from.stuck | (arrived ? square_bb(moved_from) : 0);
        on_move &= changed & ~e.unseen & ~unsure;
        // As much spoilt as put right: a set-down not seen, inferred only
        // once the other side's play has begun: pieces of theirs lifted, and
        // on a sensor board perhaps one victim of theirs lifted first.
        const int spoilt = count_squares(on_move);
        const int righted = count_squares(diff & changed);
        if (has_square(on_move, moved_from) || spoilt > righted) continue;
        bool onward = false;
        if (spoilt == righted) {
            const Tag them = not_col(from.pos.side);
            const BMAP rest = diff & ~changed;
            const BMAP odd = rest & ~from.pos.bb[them];
            const BMAP after = (from.pos.occupied() & ~square_bb(moved_from)) | square_bb(moved_to);
            const bool victim = model_.kind != SourceModel::Kind::Camera &&
                                count_squares(odd) == 1 && count_squares(rest) <= 2 &&
                                (odd & seen_empty & from.pos.bb[from.pos.side]) == odd &&
                                is_attacked(from.pos, lowest_square(odd), them, after);
            // A camera's piece seen, after frames missing, where it could go
            // on to from there: it moved twice meanwhile (a knight through
            // c3 to e4).
            constexpr double kMissing = 1.0;
            onward = model_.kind == SourceModel::Kind::Camera && e.since >= kMissing &&
                     depth < model_.max_plies && has_square(diff, moved_from) &&
                     (onward_squares(from.pos.board[moved_from], moved_to, after) & rest &
                      e.bb[code_colour(from.pos.board[moved_from])] &
                      e.bb[code_piece(from.pos.board[moved_from])]) != 0;
            if (rest == 0 || (odd != 0 && !victim && !onward)) continue;
        }
        if (count == candidates.size()) break;
        candidates[count++] = {&effect, (diff & ~changed) | on_move, onward};
    }
    if (count == 0) return;
    // (Kept for each depth, a look below using its own; a deque keeps them
    // in place as it grows.)
    if (static_cast<std::size_t>(depth) >= expand_moves_.size())
        expand_moves_.resize(static_cast<std::size_t>(depth) + 1);
    std::vector<MoveEffect>& moves = expand_moves_[static_cast<std::size_t>(depth)];
    moves.clear();
    for (std::size_t i = 0; i < count; ++i) moves.push_back(*candidates[i].effect);
    for (std::size_t i = 0; i < count; ++i) {
        const MoveEffect& effect = moves[i];
        const BMAP after_diff = candidates[i].after_diff;
        const Tag promoted = effect.move.promotion_piece();
        const Square moved_from = effect.move.from();
        Hypothesis child;
        child.pos = play(from.pos, effect.move);
        // The move under way made, if its piece is the one seen lifted;
        // else that move was given up and this one made.
        const bool carried_on = from.moving && depth == 1 && has_square(from.emptied, moved_from);
        double cost = from.cost + (carried_on                  ? 0
                                   : from.moving && depth == 1 ? costs_.give_up + costs_.move
                                                               : costs_.move);
        if (occupancy) {
            if (promoted != NO_TAG && promoted != QUEEN && options_.promote == NO_TAG)
                cost += costs_.under_promotion;
            // A capture whose victim's square was never seen empty, unless
            // it takes on a square the last move changed (a recapture).
            const Square to = effect.move.to();
            if (from.pos.board[to] != EMPTY && !has_square(from.emptied | seen_empty, to))
                cost += costs_.unseen_capture;
        }
        if (cost > best + model_.drop_margin) continue;
        child.key = position_key(child.pos);
        child.fallback = from.fallback;
        child.set_up = from.set_up;
        // The squares a set-down may not show yet (a sensor board), or a
        // hand may still cover (a camera).
        child.fresh = model_.kind == SourceModel::Kind::Camera
                          ? effect.changed
                          : effect.changed & (effect.left[WHITE] | effect.left[BLACK]);
        child.fresh_time = time_;
        child.emptied = 0;
        Node node;
        node.kind = Node::Kind::Move;
        node.move = effect.move;
        node.changed = effect.changed;
        node.showing = (after_diff & effect.changed) == 0;
        node.parent = from.node;
        node.seen = seen_;
        node.clock = time_;
        node.shown = after_diff == 0 && model_.kind != SourceModel::Kind::Camera;
        node.inferred = depth > 1;
        node.depth = depth;
        child.node = add_node(node);
        // A chain of moves that explains the board whole: each inferred.
        if (depth > 1 && after_diff == 0)
            for (int at = from.node;
                 at >= 0 &&
                 nodes_[static_cast<std::size_t>(at)].seen.observation == seen_.observation;
                 at = nodes_[static_cast<std::size_t>(at)].parent)
                nodes_[static_cast<std::size_t>(at)].inferred = true;
        child.fresh_shown = child.fresh & ~after_diff;
        // Each square's chain goes on as it was: its readings are the
        // camera's or the sensor's, whatever stands there.
        child.chains = from.chains;
        child.covered = from.covered;
        child.stuck = from.stuck;
        child.wrong = from.wrong & ~effect.changed;
        Context context = context_of(child);
        context.unshown = child.fresh & after_diff;
        const Explanation ex = explain(child, child.pos, context, child.key);
        Hypothesis at_rest = child;
        at_rest.cost = cost;
        offer_read(at_rest, ex.rest, rest_chains_, ex.touched, ex.diff);
        if (std::isfinite(ex.moving)) {
            Hypothesis moving = child;
            moving.moving = true;
            moving.moving_since = time_;
            moving.cost = cost + costs_.move;
            offer_read(moving, ex.moving, moving_chains_, ex.moving_touched, ex.moving_diff);
        }
        child.cost = cost;
        const int wrong_after = count_squares(after_diff);
        if (depth < model_.max_plies && after_diff != 0 &&
            (wrong_after < wrong_before || (candidates[i].onward && wrong_after == wrong_before)) &&
            wrong_after <= 8)
            expand(child, depth + 1, best);
    }
}

// A position set up on the board: a new segment from it is a reading, once
// the leading one has squares reading wrong and the board stands (a camera:
// read whole and alike for a frame's time).
void Decoder::add_set_up(const Snapshot& board, bool stood) {
    if (beam_.empty() || options_.strict || model_.kind == SourceModel::Kind::Occupancy) return;
    const Evidence& e = evidence_;
    const Hypothesis& leader = beam_.front();
    // A camera's board stands once read the same for a frame's time (at 30
    // frames a second a hand may read alike in two frames).
    const bool stands = model_.kind != SourceModel::Kind::Camera ||
                        (board.pos.bb == previous_board_ && !e.unseen && !e.annotated &&
                         time_ - last_change_ >= model_.frame_seconds - 1e-6);
    // Only when the leader cannot explain the board as read; for a camera,
    // only when squares have just gone wrong together (a few squares a
    // recogniser keeps misreading are no position set up).
    const double weight = std::max(e.weight, 1e-9);
    if (!board.playable || (!stood && leader.seen_cost / weight < costs_.misread - 1e-4) ||
        leader.fallback || !stands)
        return;
    if (model_.kind == SourceModel::Kind::Camera &&
        count_squares(leader.wrong & ~lasting(leader)) < model_.set_up_squares)
        return;
    // The same board as the set-up offered last, and still looked at from
    // there: nothing new.
    if (!starts_.empty() && starts_.back().board.pos.bb == board.pos.bb) {
        const int last = static_cast<int>(starts_.size()) - 1;
        for (const Hypothesis& h : beam_) {
            if (!h.set_up) continue;
            int at = h.node;
            while (at >= 0 && nodes_[static_cast<std::size_t>(at)].kind != Node::Kind::NewSegment)
                at = nodes_[static_cast<std::size_t>(at)].parent;
            if (at >= 0 && nodes_[static_cast<std::size_t>(at)].ply == last) return;
        }
    }
    const Position start = segment_start(board);
    const bool open = mh::side_open(board) && !(start == initial_position());
    const double base = leader.cost;
    // Set up after what the leader had played before the board went away.
    int parent = leader.node;
    // (Moves played since but not final are taken back by the record.)
    while (parent >= 0 && away_.active &&
           nodes_[static_cast<std::size_t>(parent)].seen.observation >= away_.first_number)
        parent = nodes_[static_cast<std::size_t>(parent)].parent;
    // A set-up not yet confirmed was a step of this one, set up instead,
    // with the moves after it the board never showed whole.
    for (int at = parent; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent) {
        const Node& node = nodes_[static_cast<std::size_t>(at)];
        if (node.committed || (node.kind == Node::Kind::Move && node.shown)) break;
        if (node.kind == Node::Kind::NewSegment) parent = node.parent;
    }
    starts_.push_back({board, open});
    // Room for it: the least likely readings from earlier set-ups give way
    // (a beam full of readings of a board before it would crowd it out).
    const std::size_t adding = open ? 2 : 1;
    for (std::size_t i = beam_.size();
         i > 1 && beam_.size() + adding > static_cast<std::size_t>(model_.beam);) {
        --i;
        if (beam_[i].set_up) beam_.erase(beam_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A board left standing is looked at from there however many readings
    // lead it: the least likely give way (the beam is in order).
    while (stood && beam_.size() > 1 &&
           beam_.size() + adding > static_cast<std::size_t>(model_.beam))
        beam_.pop_back();
    // A board whose side to move is not shown: when only the pieces of the
    // side that was to move changed, that side has had its turn.
    Tag first_side = start.side;
    if (open) {
        const BMAP changed = board_difference(leader.pos, start);
        const Tag mover = leader.pos.side;
        if (changed != 0 && (changed & ~(leader.pos.bb[mover] | start.bb[mover])) == 0)
            first_side = not_col(mover);
    }
    for (int side = 0; side < (open ? 2 : 1); ++side) {
        Position pos = start;
        pos.side = side == 0 ? first_side : not_col(first_side);
        if (pos.side != start.side) {
            pos.ep = NO_SQUARE;
            if (!position_problem(pos).empty()) continue;
        }
        Hypothesis h;
        h.pos = pos;
        h.key = position_key(pos);
        h.cost = base + costs_.set_up + (side == 1 ? 0.5 : 0);
        h.set_up = true;
        Node node;
        node.kind = Node::Kind::NewSegment;
        node.parent = parent;
        node.ply = static_cast<int>(starts_.size()) - 1;
        node.side = pos.side;
        node.seen = seen_;
        node.clock = time_;
        node.shown = true;
        h.node = add_node(node);
        beam_.push_back(h);
    }
    prune();
}

// The occupancy of each of the last plies of the record's open segment
// (before its latest move, back to kRecentPlies), kept as the record grows.
const std::vector<BMAP>& Decoder::recent_occupancies() {
    constexpr int kRecentPlies = 40;
    const Segment& segment = log_.segment();
    const int plies = log_.plies();
    const int first = std::max(0, plies - kRecentPlies);
    // Rebuilt when the record changed other than by moves added.
    if (recent_segment_ != segment.number || recent_revision_ != log_.revision() ||
        recent_first_ > first || recent_first_ + static_cast<int>(recent_.size()) > plies ||
        (recent_first_ + static_cast<int>(recent_.size()) == plies && !recent_.empty() &&
         !(recent_pos_ == log_.current()))) {
        recent_.clear();
        recent_segment_ = segment.number;
        recent_revision_ = log_.revision();
        recent_first_ = first;
        recent_pos_ = log_.position_at(first);
    }
    while (recent_first_ + static_cast<int>(recent_.size()) < plies) {
        const int ply = recent_first_ + static_cast<int>(recent_.size());
        recent_.push_back(recent_pos_.occupied());
        recent_pos_ = play(recent_pos_, segment.moves[static_cast<std::size_t>(ply)]);
    }
    while (recent_first_ < first) {
        recent_.erase(recent_.begin());
        ++recent_first_;
    }
    return recent_;
}

// The record's position with its move at `ply` made as `move`, the moves
// after it played again while they can be.
// (`playable`: the plies it then has.)
Position Decoder::replaced(int ply, ChessMove move, int* playable) const {
    const Segment& segment = log_.segment();
    Position pos = play(log_.position_at(ply - 1), move);
    std::size_t i = static_cast<std::size_t>(ply);
    for (; i < segment.moves.size(); ++i) {
        if (!is_legal(pos, segment.moves[i])) break;
        pos = play(pos, segment.moves[i]);
    }
    if (playable) *playable = static_cast<int>(i);
    return pos;
}

// Whether every move of the record after its move at `ply` could still be
// made had it been `move`.
bool Decoder::replacement_fits(int ply, ChessMove move) const {
    int playable = 0;
    static_cast<void>(replaced(ply, move, &playable));
    return playable == log_.plies();
}

// An occupancy board cannot tell which piece a pawn promoted to, nor which
// of two pieces a capture took when neither was seen lifted: the record's
// move may have been the other all along, which a later move tells (a
// knight's jump, a queen's diagonal from a rook). Each such reading is
// looked at from the record as it would be: another promoted piece as
// likely as an under-promotion, a capture named as fitting as well half a
// nat behind.
void Decoder::add_replacements(double best) {
    // Only for a board the readings cannot explain as it is.
    double least = kInfinite;
    double seen = 0;
    for (const Hypothesis& h : next_)
        if (h.cost < least) {
            least = h.cost;
            seen = h.seen_cost;
        }
    if (seen < costs_.misread / 2) return;
    const Segment& segment = log_.segment();
    const int plies = log_.plies();
    if (replacements_segment_ != segment.number || replacements_revision_ != log_.revision() ||
        replacements_plies_ != plies) {
        replacements_segment_ = segment.number;
        replacements_revision_ = log_.revision();
        replacements_plies_ = plies;
        replacements_.clear();
        for (int index = 0; index < plies; ++index) {
            const ChessMove made = segment.moves[static_cast<std::size_t>(index)];
            if (!made.is_promotion()) continue;
            // The promoted piece, followed: none if it was taken.
            Square at = made.to();
            for (int later = index + 1; later < plies && at != NO_SQUARE; ++later) {
                const ChessMove move = segment.moves[static_cast<std::size_t>(later)];
                if (move.from() == at)
                    at = move.to();
                else if (move.to() == at)
                    at = NO_SQUARE;
            }
            if (at == NO_SQUARE) continue;
            for (const Tag piece : {QUEEN, ROOK, BISHOP, KNIGHT}) {
                if (piece == made.promotion_piece()) continue;
                const ChessMove other = ChessMove::promotion(made.from(), made.to(), piece);
                // Only where every move since could still be made.
                int playable = 0;
                const Position pos = replaced(index + 1, other, &playable);
                if (playable == plies)
                    replacements_.push_back({index + 1, other, pos, costs_.under_promotion});
            }
        }
        // A recent move another fitted as well (a capture of either of two
        // pieces, neither seen lifted): that other, where the moves since
        // could still be made.
        constexpr int kRecentPlies = 100;
        for (int index = std::max(0, plies - kRecentPlies); index < plies; ++index) {
            if (static_cast<std::size_t>(index) >= segment.alike.size()) break;
            const ChessMove made = segment.moves[static_cast<std::size_t>(index)];
            if (made.is_promotion()) continue;
            for (const std::string& text : segment.alike[static_cast<std::size_t>(index)]) {
                const std::optional<ChessMove> other = move_from_uci(log_.position_at(index), text);
                if (!other || *other == made) continue;
                int playable = 0;
                const Position pos = replaced(index + 1, *other, &playable);
                if (playable == plies)
                    replacements_.push_back({index + 1, *other, pos, model_.tie});
            }
        }
    }
    for (const Replacement& replacement : replacements_) {
        Hypothesis h = read_as_leader(replacement.pos, best + replacement.cost);
        Node node;
        node.kind = Node::Kind::Replace;
        node.ply = replacement.ply;
        node.move = replacement.move;
        node.seen = seen_;
        node.clock = time_;
        node.revision = log_.revision();
        node.plies = plies;
        h.node = add_node(node);
        const Explanation ex = explain(h, h.pos, Context{});
        offer_read(h, ex.rest, rest_chains_, ex.touched, ex.diff);
        if (ex.diff != 0) expand(h, 1, best);
        replacing_ = true;
    }
}

// Readings of a replacement read from a record that has changed since are gone
// (their moves were made from the record as it was).
void Decoder::drop_stale_replacements() {
    if (!replacing_ || beam_.empty()) return;
    bool any = false;
    const Hypothesis leader = beam_.front();
    std::erase_if(beam_, [&](const Hypothesis& h) {
        for (int at = h.node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent) {
            const Node& node = nodes_[static_cast<std::size_t>(at)];
            if (node.kind != Node::Kind::Replace || node.committed) continue;
            any = true;
            return node.revision != log_.revision() || node.plies != log_.plies();
        }
        return false;
    });
    replacing_ = any;
    // None left: the game as the record has it.
    if (beam_.empty()) {
        beam_.push_back(read_as_leader(log_.current(), leader.cost));
        if (!committed_.empty()) log_.finalize(log_.plies(), seen_);
        for (const int index : committed_)
            nodes_[static_cast<std::size_t>(index)].committed = false;
        root_ = log_.current();
        root_ply_ = log_.plies();
        committed_.clear();
    }
}

// Steps that no move explains: the board set back to an earlier position
// of the game, or the initial position set up again.
// A hypothesis at pos costing `cost`, its squares read as the leading
// reading has them read.
Decoder::Hypothesis Decoder::read_as_leader(const Position& pos, double cost) const {
    Hypothesis h;
    h.pos = pos;
    h.key = position_key(pos);
    if (!beam_.empty()) {
        const Hypothesis& leader = beam_.front();
        h.chains = leader.chains;
        h.covered = leader.covered;
        h.stuck = leader.stuck;
    }
    h.cost = cost;
    return h;
}

void Decoder::add_jumps(double best) {
    const Evidence& e = evidence_;
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    const Segment& segment = log_.segment();
    // A camera's board is looked up only when it was read whole.
    if (!occupancy && (e.unseen || e.annotated)) return;
    auto new_game_node = [] {
        Node node;
        node.kind = Node::Kind::NewGame;
        return node;
    };
    auto takeback_to = [](int ply) {
        Node node;
        node.kind = Node::Kind::Takeback;
        node.ply = ply;
        return node;
    };
    // A new game follows what the leading reading had; a takeback counts
    // plies of the record, so it follows what the record has.
    // A position set up not yet confirmed is not carried into it: the
    // board set up again is what ends such a stretch.
    int leader_node = beam_.empty() ? -1 : beam_.front().node;
    {
        const std::vector<int> path = path_of(leader_node);
        for (std::size_t i = 0; i < path.size(); ++i) {
            const Node& node = nodes_[static_cast<std::size_t>(path[i])];
            if (node.kind == Node::Kind::NewSegment && !node.committed) {
                leader_node = i == 0 ? -1 : path[i - 1];
                break;
            }
        }
    }
    auto jumped = [&](const Position& pos, Node node, double cost) {
        Hypothesis h = read_as_leader(pos, cost);
        node.parent = node.kind == Node::Kind::NewGame ? leader_node : -1;
        node.seen = seen_;
        node.clock = time_;
        node.shown = true;
        h.node = add_node(node);
        return h;
    };
    auto jump = [&](const Position& pos, Node node, double cost) {
        const Hypothesis h = jumped(pos, node, cost);
        const Explanation ex = explain(h, pos, Context{});
        offer_read(h, ex.rest, rest_chains_, ex.touched, ex.diff);
    };
    static const Position initial = initial_position();
    const BMAP seen_occupied = occupancy ? e.occupied : (e.bb[WHITE] | e.bb[BLACK]);
    const bool shows_initial = occupancy ? e.occupied == initial.occupied() : e.bb == initial.bb;
    const int plies = log_.plies();
    if (shows_initial && (plies > 0 || !committed_.empty())) {
        // A board set up again is how games begin: a new game, not a
        // takeback to the start.
        jump(initial, new_game_node(), best + costs_.new_game);
        return;
    }
    // An earlier ply of the record's main line with this board.
    if (occupancy) {
        if (changed_ != 0) add_replacements(best);
        // Occupancy alone: the latest earlier ply with this occupancy,
        // looked for among the last plies.
        const std::vector<BMAP>& occupancies = recent_occupancies();
        const int first = plies - static_cast<int>(occupancies.size());
        for (int ply = plies - 1; ply >= first; --ply) {
            if (occupancies[static_cast<std::size_t>(ply - first)] != seen_occupied) continue;
            jump(log_.position_at(ply), takeback_to(ply), best + costs_.takeback);
            break;
        }
        return;
    }
    const std::uint32_t key = board_key(e.bb);
    for (int parity = 0; parity < 2; ++parity) {
        for (int ply = segment.plies.latest(key, parity); ply >= 0;
             ply = segment.plies.earlier(ply)) {
            if (ply >= plies) continue;
            const Position pos = log_.position_at(ply);
            if (pos.bb != e.bb) continue;
            jump(pos, takeback_to(ply), best + costs_.takeback);
            break;
        }
    }
    // A camera's board nearer a position of the last two plies than the
    // game's: a move put back while it was not seen at rest (under a hand
    // that stayed, say) and another begun, taken back to there. (A sensor
    // board senses a move put back; its board nearing an earlier one is
    // pieces being cleared.)
    if (model_.kind == SourceModel::Kind::Camera && plies > 0 && !beam_.empty() && changed_ != 0) {
        if (before_.segment == segment.number && before_.revision == log_.revision() &&
            before_.plies + 1 == plies) {
            // One move more: the positions move down by one.
            before_.pos[1] = before_.pos[0];
            before_.pos[0] = before_.after;
            before_.plies = plies;
            before_.after = log_.current();
        } else if (before_.segment != segment.number || before_.revision != log_.revision() ||
                   before_.plies != plies) {
            before_ = {segment.number, log_.revision(), plies, {}, log_.current()};
            for (int back = 0; back < 2 && back < plies; ++back)
                before_.pos[static_cast<std::size_t>(back)] = log_.position_at(plies - 1 - back);
        }
        int nearest = count_squares(differing(beam_.front().pos));
        for (int back = 0; back < 2 && back < plies; ++back) {
            const int ply = plies - 1 - back;
            const Position& before = before_.pos[static_cast<std::size_t>(back)];
            const BMAP diff = differing(before);
            const int then = count_squares(diff);
            if (then > 0 && then < nearest) {
                jump(before, takeback_to(ply), best + costs_.takeback);
                nearest = then;
                continue;
            }
            // A board nearer another move from there than the game (the
            // piece under a hand set down elsewhere): looked at from there,
            // that move made.
            if (then == 0) continue;
            bool nearer = false;
            for (const MoveEffect& effect : table_of(before).effects()) {
                BMAP on_move = 0;
                for (std::size_t i = 0; i < effect.left.size(); ++i)
                    on_move |= effect.left[i] ^ e.bb[i];
                const int after =
                    count_squares((diff & ~effect.changed) | (on_move & effect.changed));
                if (after < nearest && after < then) {
                    nearer = true;
                    break;
                }
            }
            if (!nearer) continue;
            // A move still open is corrected from the reading before it,
            // taken as nearly as likely as the leader (the board fits the
            // other move better); a final one is taken back.
            const int open = ply - root_ply_;
            Hypothesis h;
            if (open >= 0 && open <= static_cast<int>(committed_.size()) &&
                root_ply_ + static_cast<int>(committed_.size()) == plies) {
                h = read_as_leader(before, best + model_.tie);
                h.node = open == 0 ? -1 : committed_[static_cast<std::size_t>(open - 1)];
            } else {
                h = jumped(before, takeback_to(ply), best + costs_.takeback);
            }
            h.fresh_time = -1e9;
            expand(h, 1, best);
        }
    }
    if (model_.kind == SourceModel::Kind::Camera && changed_ != 0) reread(best);
}

// A camera's open move whose piece the board now shows on another square it
// could have gone to, the moves after it as they were: its landing was read
// wrong under the hands. The leader with that move made there is a reading.
void Decoder::reread(double best) {
    const Hypothesis& leader = beam_.front();
    const BMAP wrong = differing(leader.pos) & ~evidence_.unseen;
    constexpr int kWrongAtMost = 4;
    if (wrong == 0 || count_squares(wrong) > kWrongAtMost) return;
    // Squares read wrong for long (a piece nudged aside and put back is no
    // move misread), not behind a piece where the camera is seen to read
    // the piece in front.
    BMAP long_wrong = 0;
    for (BMAP b = wrong & ~shadows(leader.pos, wrong) & (leader.stuck | leader.covered); b;) {
        const Square sq = pop_lowest(b);
        const Chain& chain = leader.chains.at(sq);
        const double since = has_square(leader.stuck, sq) ? chain.stuck_since : chain.covered_since;
        if (evidence_.code[sq] != EMPTY && time_ - since >= model_.bias_seconds)
            long_wrong |= square_bb(sq);
    }
    if (long_wrong == 0) return;
    const std::vector<int> path = path_of(leader.node);
    for (std::size_t j = path.size(); j-- > 0;) {
        const Node& node = nodes_[static_cast<std::size_t>(path[j])];
        if (node.kind != Node::Kind::Move || node.move.promotion_piece() != NO_TAG) break;
        const Position before = position_before(path, j);
        const Square from = node.move.from();
        // Those showing its piece.
        BMAP shown = 0;
        for (BMAP b = long_wrong; b;) {
            const Square sq = pop_lowest(b);
            if (evidence_.code[sq] == before.board[from]) shown |= square_bb(sq);
        }
        if (shown == 0) continue;
        // Kept apart: table_of may rebuild a table for the positions below.
        std::vector<MoveEffect> others;
        for (const MoveEffect& effect : table_of(before).effects())
            if (effect.move.from() == from && has_square(shown, effect.move.to()) &&
                effect.move != node.move && effect.move.promotion_piece() == NO_TAG)
                others.push_back(effect);
        for (const MoveEffect& effect : others) {
            const ChessMove move = effect.move;
            // The moves after it, each still legal.
            Position pos = play(before, move);
            bool legal = true;
            for (std::size_t k = j + 1; k < path.size() && legal; ++k) {
                const Node& later = nodes_[static_cast<std::size_t>(path[k])];
                const std::vector<MoveEffect>& effects = table_of(pos).effects();
                legal = later.kind == Node::Kind::Move &&
                        std::any_of(effects.begin(), effects.end(), [&](const MoveEffect& other) {
                            return other.move == later.move;
                        });
                if (legal) pos = play(pos, later.move);
            }
            if (!legal || count_squares(differing(pos)) >= count_squares(wrong)) continue;
            Hypothesis h = read_as_leader(pos, best + model_.tie);
            int parent = j == 0 ? -1 : path[j - 1];
            for (std::size_t k = j; k < path.size(); ++k) {
                Node step = nodes_[static_cast<std::size_t>(path[k])];
                if (k == j) {
                    step.move = move;
                    step.changed = effect.changed;
                }
                step.parent = parent;
                step.committed = false;
                parent = add_node(step);
            }
            h.node = parent;
            const Explanation ex = explain(h, pos, Context{}, h.key);
            offer_read(h, ex.rest, rest_chains_, ex.touched, ex.diff);
            return;
        }
    }
}

void Decoder::step_beam(const Snapshot& board) {
    next_.clear();
    ++stamp_;
    const double best = beam_.empty() ? 0 : beam_.front().cost;
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    const Evidence& e = evidence_;
    const BMAP seen_empty = ~(occupancy ? e.occupied : (e.bb[WHITE] | e.bb[BLACK])) & ~e.unseen;
    const BMAP seen_occupied = (occupancy ? e.occupied : (e.bb[WHITE] | e.bb[BLACK])) & ~e.unseen;
    // A move kept under way costs by the time it stays so (a board's
    // report counts for some time however soon it follows the last).
    const double under_way =
        costs_.under_way *
        (model_.kind == SourceModel::Kind::Camera ? e.weight : e.seconds / model_.frame_seconds);
    const double begin = costs_.move;
    const double give_up = costs_.give_up;
    // Moves are looked for when the board changed; on a board that stands,
    // now and then (what was made from it then is in the beam already).
    constexpr double kLookAgain = 0.4;
    const bool looking = changed_ != 0 || time_ - looked_ >= kLookAgain;
    if (looking) looked_ = time_;
    const std::size_t count = beam_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Hypothesis& h = beam_[i];
        if (h.cost > best + model_.drop_margin) break;
        Context context = context_of(h);
        // A sensor board's piece lifted as the move under way began may have
        // been put back, its set-down not sensed yet: its square reads empty
        // as a missed set-down does (whether or not another piece is lifted
        // now).
        if (h.moving && model_.kind != SourceModel::Kind::Camera) {
            for (BMAP b = h.pos.bb[h.pos.side] & seen_empty & ~changed_; b;) {
                const Square sq = pop_lowest(b);
                if (changed_at_[static_cast<std::size_t>(sq)] >= h.moving_since)
                    context.put_back |= square_bb(sq);
            }
        }
        const Explanation ex = explain(h, h.pos, context, h.key);
        Hypothesis at_rest = h;
        at_rest.moving = false;
        at_rest.cost = h.cost + (h.moving ? give_up : 0);
        // Squares of pieces last seen empty (a victim lifted stays so).
        at_rest.emptied = ((h.emptied & ~seen_occupied) | seen_empty) & h.pos.occupied();
        at_rest.fresh_shown = h.fresh_shown | (h.fresh & ~ex.diff);
        note_shown(at_rest, ex.diff);
        offer_read(at_rest, ex.rest, rest_chains_, ex.touched, ex.diff);
        if (std::isfinite(ex.moving)) {
            Hypothesis moving = h;
            moving.moving = true;
            if (!h.moving) moving.moving_since = time_;
            moving.cost = h.cost + (h.moving ? under_way : begin);
            moving.emptied = at_rest.emptied;
            moving.fresh_shown = at_rest.fresh_shown;
            offer_read(moving, ex.moving, moving_chains_, ex.moving_touched, ex.moving_diff);
        }
        // A position set up costs its setting up at once: its moves are
        // looked for however far it trails.
        if (ex.diff != 0 && looking && (h.cost <= best + model_.expand_margin || h.set_up))
            expand(h, 1, best);
    }
    add_jumps(best);
    beam_.swap(next_);
    prune();
    if (model_.kind == SourceModel::Kind::Camera && !marks_doubt_) offer_without_cycles();
    add_set_up(board);
}

// A camera's reading whose last four moves bring the position back (a
// piece there and back, and one of the other side's), none of the positions
// between shown: a hand resting over the squares, read as moves. The same
// reading without them is looked at too, as likely but for their cost (a
// repetition played shows each position as the hands go).
void Decoder::offer_without_cycles() {
    constexpr int kCycle = 4;
    const Segment& segment = log_.segment();
    const int whole = whole_.segment == segment.number ? whole_.ply : -1;
    std::vector<Hypothesis> without_cycles;
    for (const Hypothesis& h : beam_) {
        // The reading's own steps, then the record's final plies before them.
        std::array<ChessMove, kCycle> moves{};
        int found = 0;
        int at = h.node;
        for (; at >= 0 && found < kCycle; ++found) {
            const Node& node = nodes_[static_cast<std::size_t>(at)];
            if (node.kind != Node::Kind::Move) break;
            moves[static_cast<std::size_t>(kCycle - 1 - found)] = node.move;
            at = node.parent;
        }
        if (found == 0 || (found < kCycle && at >= 0)) continue;
        const int from_record = kCycle - found;
        const int ply = root_ply_ - from_record;
        if (from_record > 0) {
            if (ply < 0 || whole > ply) continue;
            for (int k = 0; k < from_record; ++k)
                moves[static_cast<std::size_t>(k)] =
                    segment.moves[static_cast<std::size_t>(ply + k)];
        }
        bool back = true;
        for (int k = 0; k < 2; ++k)
            back = back &&
                   moves[static_cast<std::size_t>(k + 2)].from() ==
                       moves[static_cast<std::size_t>(k)].to() &&
                   moves[static_cast<std::size_t>(k + 2)].to() ==
                       moves[static_cast<std::size_t>(k)].from();
        if (!back) continue;
        // Only back to a step the record holds (the cycle, not a move before
        // it, is what the board may not have shown).
        if (from_record == 0 && at >= 0 && !nodes_[static_cast<std::size_t>(at)].committed)
            continue;
        // None of the positions between shown: a step is shown when it, or
        // the record's move at its ply, was.
        const std::vector<int> path = path_of(h.node);
        bool seen = false;
        for (int k = 1; k < found && !seen; ++k) {
            const std::size_t i = path.size() - 1 - static_cast<std::size_t>(k);
            const Node& node = nodes_[static_cast<std::size_t>(path[i])];
            seen = node.shown;
            if (!seen && i < committed_.size()) {
                const Node& held = nodes_[static_cast<std::size_t>(committed_[i])];
                seen = held.move == node.move &&
                       (held.shown || root_ply_ + static_cast<int>(i) + 1 <= whole);
            }
        }
        if (seen) continue;
        Hypothesis without = h;
        without.cost = h.cost - kCycle * costs_.move;
        if (from_record == 0) {
            if (!(position_before(path, path.size() - kCycle).bb == h.pos.bb)) continue;
            without.node = at;
        } else {
            if (!(log_.position_at(ply).bb == h.pos.bb)) continue;
            Node node;
            node.kind = Node::Kind::Takeback;
            node.ply = ply;
            node.seen = seen_;
            node.clock = time_;
            without.node = add_node(node);
        }
        without_cycles.push_back(without);
    }
    if (without_cycles.empty()) return;
    beam_.insert(beam_.end(), without_cycles.begin(), without_cycles.end());
    prune();
}

void Decoder::prune() {
    // Sorted through an index: hypotheses are large.
    order_.resize(beam_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    std::sort(order_.begin(), order_.end(), [this](int x, int y) {
        const Hypothesis& a = beam_[static_cast<std::size_t>(x)];
        const Hypothesis& b = beam_[static_cast<std::size_t>(y)];
        if (a.cost != b.cost) return a.cost < b.cost;
        if (a.key != b.key) return a.key < b.key;
        if (a.moving != b.moving) return a.moving < b.moving;
        if (a.bad_run != b.bad_run) return a.bad_run < b.bad_run;
        return a.node < b.node;
    });
    sorted_.clear();
    for (const int i : order_) sorted_.push_back(std::move(beam_[static_cast<std::size_t>(i)]));
    beam_.swap(sorted_);
    if (beam_.empty()) return;
    const double limit = beam_.front().cost + model_.drop_margin;
    std::size_t keep = 0;
    while (keep < beam_.size() && keep < static_cast<std::size_t>(model_.beam) &&
           beam_[keep].cost <= limit)
        ++keep;
    // While a position set up on the board leads unconfirmed, the game's
    // own best reading stays, however far behind: the board may come back.
    if (beam_.front().set_up) {
        std::size_t game = keep;
        for (std::size_t i = 0; i < beam_.size(); ++i)
            if (!beam_[i].set_up) {
                game = i;
                break;
            }
        if (game >= keep && game < beam_.size()) {
            std::swap(beam_[keep], beam_[game]);
            ++keep;
        }
    }
    beam_.resize(keep);
    // Costs stay small: the best is the zero.
    const double base = beam_.front().cost;
    for (Hypothesis& h : beam_) h.cost -= base;
    assert(beam_.size() <= static_cast<std::size_t>(model_.beam) + 1);
    assert(std::all_of(beam_.begin(), beam_.end(), [this](const Hypothesis& h) {
        return h.cost >= 0 && h.node < static_cast<int>(nodes_.size());
    }));
}

// ---------------------------------------------------------------------------
// What the board keeps reading

// Of `diff`, the squares read as the piece in front of them that hides
// them, along the way the camera has been found to look.
BMAP Decoder::shadows(const Position& pos, BMAP diff) const {
    if (occlusion_.way < 0) return 0;
    BMAP found = 0;
    for (BMAP left = diff; left;) {
        const Square sq = pop_lowest(left);
        const Square front = in_front(sq, occlusion_.way);
        if (front == NO_SQUARE) continue;
        const std::uint8_t piece = pos.board[front];
        if (piece != EMPTY && evidence_.code[sq] == piece) found |= square_bb(sq);
    }
    return found;
}

// The leading reading's squares read as the piece in front of them: the
// evidence for the way the camera looks, and which pieces hide what is
// behind them, gathered by the time it lasts.
void Decoder::learn_occlusion(const Hypothesis& leader, BMAP quiet) {
    const Evidence& e = evidence_;
    for (BMAP left = leader.wrong & quiet; left;) {
        const Square sq = pop_lowest(left);
        const std::uint8_t read = e.code[sq];
        occlusion_.wrong += e.weight;
        if (read == EMPTY) continue;
        for (int way = 0; way < 4; ++way) {
            const Square front = in_front(sq, way);
            if (front != NO_SQUARE && leader.pos.board[front] == read)
                occlusion_.seen[static_cast<std::size_t>(way)][code_piece(read)] += e.weight;
        }
    }
    // The way seen far more than the others, and the pieces seen so along it.
    std::array<double, 4> total{};
    for (std::size_t way = 0; way < 4; ++way)
        for (const double seen : occlusion_.seen[way]) total[way] += seen;
    const auto most =
        static_cast<int>(std::max_element(total.begin(), total.end()) - total.begin());
    double others = 0;
    for (int way = 0; way < 4; ++way)
        if (way != most) others = std::max(others, total[static_cast<std::size_t>(way)]);
    constexpr double kEnough = 15;  // frames' worth
    // Far more than chance: a good part of all the squares read wrong.
    const double found = total[static_cast<std::size_t>(most)];
    if (found < kEnough || found < 4 * others || found < 0.3 * occlusion_.wrong) return;
    occlusion_.way = most;
    occlusion_.pieces = 0;
    for (Tag piece = KING; piece <= PAWN; ++piece)
        if (occlusion_.seen[static_cast<std::size_t>(most)][piece] >= kEnough / 2)
            occlusion_.pieces |= 1U << piece;
}

// A square the leading reading, at rest, has had stuck on a wrong content
// for the bias time is named, once: a dead sensor, a stuck contact, a tall
// piece hiding the square behind it. More than a couple of quiet squares
// wrong is no square's fault.
void Decoder::learn_bias() {
    if (beam_.empty() || (away_.active && away_.gross)) return;
    const Hypothesis& leader = beam_.front();
    if (leader.moving) return;
    const Evidence& e = evidence_;
    const BMAP quiet = ~(time_ - leader.fresh_time < model_.fresh_seconds
                             ? neighbourhood(leader.fresh) | leader.fresh
                             : 0) &
                       ~e.unseen & ~e.annotated;
    if (model_.kind == SourceModel::Kind::Camera) learn_occlusion(leader, quiet);
    if (count_squares(leader.wrong & quiet) > 2) return;
    for (BMAP left = lasting(leader) & quiet & ~bias_.named; left;) {
        const Square sq = pop_lowest(left);
        const Chain& chain = leader.chains.at(sq);
        if (time_ - chain.stuck_since < model_.bias_seconds) continue;
        // A camera's square is a bias once it kept its reading while what
        // stood there changed (a misread piece, a resting hand, read so
        // as long as it stands, are not).
        if (model_.kind == SourceModel::Kind::Camera && std::popcount(chain.stuck_over) < 2)
            continue;
        // Nor is one read as a piece beside it: the square behind a tall
        // piece, which the camera's way of looking tells.
        if (model_.kind == SourceModel::Kind::Camera && e.code[sq] != EMPTY) {
            bool shadow = false;
            for (int way = 0; way < 4; ++way) {
                const Square front = in_front(sq, way);
                shadow = shadow || (front != NO_SQUARE && leader.pos.board[front] == e.code[sq]);
            }
            if (shadow) continue;
        }
        const std::uint8_t read = reading(sq);
        bias_.squares |= square_bb(sq);
        bias_.reads[sq] = read;
        bias_.named |= square_bb(sq);
        const char reads =
            model_.kind == SourceModel::Kind::Occupancy ? (read ? 'x' : '-') : content_letter(read);
        log_.bias(sq, reads, content_letter(leader.pos.board[sq]), seen_);
    }
}

// At the end, a sensor board's square that has read the same since the
// game put a piece there or took one away, for a bias's time, is a stuck
// sensor: named, not a board away from the game.
void Decoder::name_stuck_squares() {
    if (beam_.empty() || model_.kind == SourceModel::Kind::Camera) return;
    const Hypothesis& leader = beam_.front();
    BMAP wrong = differing(leader.pos) & ~bias_.squares;
    // More than a couple of squares wrong: not a square's fault.
    if (wrong == 0 || count_squares(wrong) > 2 || leader.moving) return;
    // When the game last changed each square: the leader's steps, then the record.
    const std::vector<int> path = path_of(leader.node);
    std::array<double, 64> changed{};
    changed.fill(-1);
    BMAP found = 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Node& node = nodes_[static_cast<std::size_t>(*it)];
        if (node.kind != Node::Kind::Move) break;
        for (BMAP b = node.changed & wrong & ~found; b;) {
            const Square sq = pop_lowest(b);
            changed[static_cast<std::size_t>(sq)] = node.clock;
            found |= square_bb(sq);
        }
    }
    const Segment& segment = log_.segment();
    for (std::size_t i = std::min(segment.moves.size(), static_cast<std::size_t>(root_ply_));
         i-- > 0;) {
        const ChessMove move = segment.moves[i];
        const BMAP touched = square_bb(move.from()) | square_bb(move.to());
        for (BMAP b = touched & wrong & ~found; b;) {
            const Square sq = pop_lowest(b);
            changed[static_cast<std::size_t>(sq)] =
                i < segment.times.size() ? segment.times[i] : -1;
            found |= square_bb(sq);
        }
    }
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    for (BMAP b = wrong & found; b;) {
        const Square sq = pop_lowest(b);
        const double since = changed[static_cast<std::size_t>(sq)];
        if (since < 0 || changed_at_[static_cast<std::size_t>(sq)] > since ||
            time_ - since < model_.bias_seconds)
            continue;
        const std::uint8_t read = reading(sq);
        bias_.squares |= square_bb(sq);
        bias_.reads[sq] = read;
        if (bias_.named & square_bb(sq)) continue;
        bias_.named |= square_bb(sq);
        const char reads = occupancy ? (read ? 'x' : '-') : content_letter(read);
        log_.bias(sq, reads, content_letter(leader.pos.board[sq]), seen_);
    }
}

// ---------------------------------------------------------------------------
// The board away from the game

void Decoder::watch_away(const Snapshot& board) {
    if (beam_.empty()) return;
    const Hypothesis& leader = beam_.front();
    const double weight = std::max(evidence_.weight, 1e-9);
    const double cost = leader.seen_cost / weight;
    // A camera's misread rate, from the squares the leading reading at
    // rest finds wrong once, away from any hand or known habit.
    if (model_.kind == SourceModel::Kind::Camera && !leader.moving && cost < model_.away) {
        const BMAP quiet = ~(leader.fresh | neighbourhood(leader.fresh)) & ~evidence_.unseen &
                           ~evidence_.annotated & ~bias_.squares;
        const BMAP once = leader.wrong & ~lasting(leader) & ~leader.covered & quiet;
        misread_rate_.add(count_squares(once) * weight, count_squares(quiet) * weight);
        // A noisier camera than the default is followed as it is; a
        // cleaner one keeps the default, the least noise assumed.
        if (++rate_updates_ % 256 == 0) {
            model_.misread = std::clamp(misread_rate_.rate(), options_.model.misread, 0.1);
            costs_.misread = SourceModel::nats(model_.misread / model_.confusions);
        }
    }
    // A board the leading reading puts down to a misread is passed over.
    if (cost >= costs_.misread - 1e-4 && cost < model_.away) ++misread_;
    // Away: squares keep reading wrong, or the whole board does, or more
    // pieces are off the board than a move under way lifts.
    constexpr int kLiftedAtMost = 3;
    const BMAP shown = model_.kind == SourceModel::Kind::Occupancy
                           ? evidence_.occupied
                           : evidence_.bb[WHITE] | evidence_.bb[BLACK];
    const bool cleared = count_squares(leader.pos.occupied() & ~shown & ~evidence_.unseen &
                                       ~leader.covered) > kLiftedAtMost;
    const bool away = lasting(leader) != 0 || cost >= model_.away || cleared;
    // A position set up that explains the board leaves the stretch open:
    // reported once it stands, passed over if the game comes back.
    if (!away && leader.set_up && away_.active) return;
    if (!away) {
        if (away_.active && !away_.reported) passed_over_ += away_.count;
        away_.active = false;
        return;
    }
    if (!away_.active) {
        away_.active = true;
        away_since_ = time_;
        away_.reported = false;
        away_.first = board;
        away_.first_number = seen_.observation;
        away_.segment = log_.segment().number;
        away_.plies = log_.plies();
        away_.count = 0;
    }
    ++away_.count;
    away_.gross = cost >= model_.away || cleared;
    away_.latest = board;
    away_.latest_number = seen_.observation;
    if (options_.strict && !away_.reported) report_away(board);
}

// The game is reported as away from the board: the first board of the
// stretch diagnosed. It goes on from `from` (a provisional segment) when
// that can be played from and the source sees pieces; else the board is
// set aside, or (strict) following stops.
void Decoder::report(const Snapshot& first, long first_number, const Snapshot* from) {
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    Report report;
    const Position game = log_.current();
    report.diagnosis = occupancy ? occupancy_diagnosis(table_of(game), first.occupied)
                                 : closest_moves_text(game, first.pos);
    report.squares =
        occupancy ? squares_to_fix(game, first.occupied) : squares_to_fix(game, first.pos);
    if (options_.strict) {
        report.stop = true;
    } else if (occupancy || !from || !from->playable) {
        report.set_aside = true;
        report.problem = occupancy ? kOccupancyOnly : from ? from->problem : first.problem;
    } else {
        report.new_segment = true;
        report.start = segment_start(*from);
        report.side_open = mh::side_open(*from) && !(report.start == initial_position());
        if (report.side_open)
            report.start.fullmove =
                game.fullmove + (game.side == BLACK && report.start.side == WHITE ? 1 : 0);
    }
    log_.report(std::move(report), {first_number, first.line, first.time});
}

// The board stands away from the game at the end (or, strict, at once).
void Decoder::report_away(const Snapshot& latest) {
    if (!away_.active || away_.reported) return;
    away_.reported = true;
    sync(true);
    if (!committed_.empty()) make_final(committed_.back());
    const Position game = log_.current();
    // Moves played since the stretch began: the game is compared with the
    // board as it stands now.
    const bool moved = log_.segment().number != away_.segment || log_.plies() != away_.plies;
    if (moved)
        report(latest, away_.latest_number, &latest);
    else
        report(away_.first, away_.first_number, &latest);
    if (!log_.fallback() || log_.segment().start == game) return;
    // The game before stays one reading (the board may come back to it).
    start_segment(log_.segment().start, log_.segment().side_open, game);
}

// The beam after a provisional segment starts from `start`: its readings,
// and the game before it (`before`) as the one the board may come back to.
void Decoder::start_segment(const Position& start, bool side_open, const Position& before) {
    const double base = beam_.empty() ? 0 : beam_.front().cost;
    Hypothesis fallback;
    fallback.pos = before;
    fallback.key = position_key(before);
    fallback.fallback = true;
    fallback.cost = base + model_.tie;  // the board as it stands leads
    beam_.clear();
    nodes_.clear();
    committed_.clear();
    beam_.push_back(fallback);
    root_ = start;
    root_ply_ = 0;
    Hypothesis h;
    h.pos = start;
    h.key = position_key(start);
    h.cost = base;
    beam_.push_back(h);
    if (side_open) {
        Position turned = start;
        turned.side = not_col(turned.side);
        turned.ep = NO_SQUARE;
        if (position_problem(turned).empty()) {
            h.pos = turned;
            h.key = position_key(turned);
            h.cost = base + 0.5;
            beam_.push_back(h);
        }
    }
    prune();
    away_.active = false;
}

// ---------------------------------------------------------------------------
// The record

std::vector<int> Decoder::path_of(int node) const {
    std::vector<int> path;
    for (int at = node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent)
        path.push_back(at);
    std::reverse(path.begin(), path.end());
    return path;
}

bool Decoder::descends(int node, int ancestor) const {
    for (int at = node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent)
        if (at == ancestor) return true;
    return false;
}

// The cheapest hypothesis that holds the node's parent but not the node.
double Decoder::rival_cost(int node) const {
    // Readings that part from it before its parent are the rivals of an
    // earlier step: this one is chosen given the steps before it.
    const int parent = nodes_[static_cast<std::size_t>(node)].parent;
    for (const Hypothesis& h : beam_)
        if (!descends(h.node, node) && (parent < 0 || descends(h.node, parent))) return h.cost;
    return kInfinite;
}

// The moves other hypotheses as cheap as the leader make where it makes
// the node's.
std::vector<std::string> Decoder::alternatives(int node) const {
    std::vector<std::string> moves;
    const Node& mine = nodes_[static_cast<std::size_t>(node)];
    if (mine.kind != Node::Kind::Move) return moves;
    const double limit = beam_.front().cost + model_.tie;
    const int parent = mine.parent;
    // A promotion's piece the board cannot see: every other piece still
    // held by a reading is named, however unlikely.
    const bool unseen_piece = mine.move.is_promotion() &&
                              model_.kind == SourceModel::Kind::Occupancy &&
                              options_.promote == NO_TAG;
    for (const Hypothesis& h : beam_) {
        if (h.cost > limit && !unseen_piece) break;
        if (h.fallback != beam_.front().fallback || descends(h.node, node)) continue;
        // The hypothesis's step after the node's parent.
        int at = h.node;
        int child = -1;
        while (at >= 0 && at != parent) {
            child = at;
            at = nodes_[static_cast<std::size_t>(at)].parent;
        }
        if (at != parent || child < 0) continue;
        const Node& other = nodes_[static_cast<std::size_t>(child)];
        if (other.kind != Node::Kind::Move) continue;
        if (h.cost > limit &&
            (other.move.from() != mine.move.from() || other.move.to() != mine.move.to()))
            continue;
        const std::string uci = uci_text(other.move);
        if (uci != uci_text(mine.move) && std::find(moves.begin(), moves.end(), uci) == moves.end())
            moves.push_back(uci);
    }
    // And every other piece the moves since leave possible (a replacement may
    // still give it), whether or not a reading still holds it.
    if (unseen_piece) {
        const auto it = std::find(committed_.begin(), committed_.end(), node);
        const int ply =
            it == committed_.end() ? -1 : root_ply_ + static_cast<int>(it - committed_.begin()) + 1;
        for (const Tag piece : {QUEEN, ROOK, BISHOP, KNIGHT}) {
            const ChessMove other = ChessMove::promotion(mine.move.from(), mine.move.to(), piece);
            if (other == mine.move) continue;
            if (ply > 0 && !replacement_fits(ply, other)) continue;
            const std::string uci = uci_text(other);
            if (std::find(moves.begin(), moves.end(), uci) == moves.end()) moves.push_back(uci);
        }
    }
    return moves;
}

// The node, the next of the leader's path, goes into the record.
void Decoder::commit_node(int index) {
    Node& node = nodes_[static_cast<std::size_t>(index)];
    switch (node.kind) {
        case Node::Kind::Move: {
            if (log_.plies() == 0 && node.move.from() < 64 &&
                code_colour(log_.current().board[node.move.from()]) != log_.current().side)
                log_.turn_side();
            std::vector<std::string> alike = alternatives(index);
            // A move that can no longer be carried on is final at once on a
            // board that reports every change: the other side has moved, or
            // the move could not go further and the board rests on it.
            const std::vector<int> path = path_of(beam_.front().node);
            const bool followed = !path.empty() && path.back() != index;
            const Hypothesis& lead = beam_.front();
            const bool rests = lead.node == index && !lead.moving && lead.seen_cost == 0 &&
                               extension_squares(log_.current(), node.move) == 0;
            const bool final =
                model_.kind != SourceModel::Kind::Camera && alike.empty() && (followed || rests);
            taken_back_.clear();
            MoveData& played = log_.play(node.move, node.seen, final).get<MoveData>();
            played.inferred = node.inferred;
            played.alternatives = alike;
            if (!alike.empty()) log_.set_alike(log_.plies(), std::move(alike));
            node.committed = true;
            node.played = time_;
            committed_.push_back(index);
            if (node.shown) whole_ = {log_.segment().number, log_.plies()};
            // A move in a provisional segment: the game before is gone.
            std::erase_if(beam_, [](const Hypothesis& h) { return h.fallback; });
            return;
        }
        case Node::Kind::NewSegment: {
            // The board left the game for a position set up on it: reported,
            // and followed from there; the game before may come back.
            if (!committed_.empty()) make_final(committed_.back());
            Position game = log_.current();
            const SetUp set_up = starts_[static_cast<std::size_t>(node.ply)];
            // The first board away: where the stretch began, or the board
            // set up when that came before.
            const bool earlier = !away_.active || node.seen.observation < away_.first_number;
            const Snapshot first = earlier ? set_up.board : away_.first;
            const long first_number = earlier ? node.seen.observation : away_.first_number;
            // The readings that have the board set up, rooted there.
            // And the best of the others: the game before.
            std::vector<Hypothesis> kept;
            double before = kInfinite;
            Hypothesis old;
            for (const Hypothesis& h : beam_) {
                if (descends(h.node, index)) {
                    kept.push_back(h);
                } else if (h.cost < before) {
                    before = h.cost;
                    old = h;
                }
            }
            orphan_children(index);
            for (Hypothesis& h : kept) {
                if (h.node == index) h.node = -1;
                h.set_up = false;
            }
            // More squares changed than any move changes: a position set up.
            constexpr int kMoveChangesAtMost = 4;
            BMAP changed = 0;
            for (std::size_t i = 0; i < game.bb.size(); ++i)
                changed |= game.bb[i] ^ set_up.board.pos.bb[i];
            if (set_up.board.playable && count_squares(changed) > kMoveChangesAtMost) {
                // Left standing, a legal position: a game from it, no fault.
                // A sensor board's last moves it never showed whole were
                // steps of setting it up.
                if (model_.kind == SourceModel::Kind::Board &&
                    whole_.segment == log_.segment().number && whole_.ply < log_.plies()) {
                    take_back(whole_.ply, node.seen);
                    taken_back_.clear();
                    game = log_.current();
                }
                Position start = segment_start(set_up.board);
                if (start.side != node.side) {
                    start.side = node.side;
                    start.ep = NO_SQUARE;
                }
                const bool open = set_up.side_open && !(start == initial_position());
                if (open)
                    start.fullmove =
                        game.fullmove + (game.side == BLACK && start.side == WHITE ? 1 : 0);
                if (away_.active && !away_.reported) passed_over_ += away_.count;
                log_.set_up(start, open, node.seen);
            } else {
                report(first, first_number, &set_up.board);
            }
            away_.active = false;
            taken_back_.clear();
            committed_.clear();
            root_ = log_.segment().start;
            root_ply_ = 0;
            beam_ = std::move(kept);
            if (std::isfinite(before)) {
                old.pos = game;
                old.key = position_key(game);
                old.node = -1;
                old.fallback = true;
                old.moving = false;
                beam_.push_back(old);
            }
            prune();
            return;
        }
        case Node::Kind::Takeback:
        case Node::Kind::NewGame:
        case Node::Kind::Replace: {
            // Final at once: what the record held before it is too.
            if (!committed_.empty()) log_.finalize(log_.plies(), node.seen);
            if (node.kind == Node::Kind::Replace) {
                taken_back_.clear();
                // What still fits as well: the move replaced, and for a
                // promotion every other piece the moves since leave possible.
                const Segment& segment = log_.segment();
                const auto at = static_cast<std::size_t>(node.ply - 1);
                const ChessMove held = segment.moves[at];
                std::vector<std::string> alike =
                    at < segment.alike.size() ? segment.alike[at] : std::vector<std::string>{};
                alike.push_back(uci_text(held));
                if (node.move.is_promotion())
                    for (const Tag piece : {QUEEN, ROOK, BISHOP, KNIGHT})
                        alike.push_back(uci_text(
                            ChessMove::promotion(node.move.from(), node.move.to(), piece)));
                std::vector<std::string> fits;
                for (const std::string& text : alike) {
                    const std::optional<ChessMove> other =
                        move_from_uci(log_.position_at(node.ply - 1), text);
                    if (other && *other != node.move && replacement_fits(node.ply, *other) &&
                        std::find(fits.begin(), fits.end(), text) == fits.end())
                        fits.push_back(text);
                }
                MoveData& corrected =
                    log_.correct(node.ply, node.move, node.seen, true).get<MoveData>();
                corrected.alternatives = fits;
                log_.set_alike(node.ply, std::move(fits));
            } else if (node.kind == Node::Kind::Takeback) {
                if (node.ply < log_.plies()) take_back(node.ply, node.seen);
            } else {
                // A chain of takebacks that ends at the initial position was
                // the board set back to start again: the game is put back
                // as it was played.
                for (std::size_t i = 0; i < taken_back_.size(); ++i)
                    log_.play(taken_back_[i],
                              {node.seen.observation, node.seen.line, taken_back_times_[i]});
                // Else a sensor board's last moves it never showed whole
                // were steps of setting it back.
                if (taken_back_.empty() && model_.kind == SourceModel::Kind::Board &&
                    whole_.segment == log_.segment().number && whole_.ply < log_.plies())
                    take_back(whole_.ply, node.seen);
                taken_back_.clear();
                log_.new_game(node.seen);
            }
            node.committed = true;
            committed_.clear();
            root_ = log_.current();
            root_ply_ = log_.plies();
            std::erase_if(beam_, [&](const Hypothesis& h) { return !descends(h.node, index); });
            orphan_children(index);
            for (Hypothesis& h : beam_)
                if (h.node == index) h.node = -1;
            return;
        }
    }
}

// The leader's path differs from what the record holds from `from` on: the
// record follows it. A move not final yet is corrected; from a final one on,
// the moves are taken back (and the leader's played after). A step of the
// leader's that is a takeback or a new game takes back by itself.
void Decoder::revise(const std::vector<int>& path, std::size_t from) {
    const std::size_t had = committed_.size();
    std::size_t i = from;
    for (; i < had && i < path.size(); ++i) {
        Node& node = nodes_[static_cast<std::size_t>(path[i])];
        if (node.kind != Node::Kind::Move) break;
        if (root_ply_ + static_cast<int>(i) < log_.segment().open_from) break;
        // A correction before took it back: played again below.
        if (root_ply_ + static_cast<int>(i) >= log_.plies()) break;
        nodes_[static_cast<std::size_t>(committed_[i])].committed = false;
        std::vector<std::string> alike = alternatives(path[i]);
        const int ply = root_ply_ + static_cast<int>(i) + 1;
        taken_back_.clear();
        MoveData& corrected = log_.correct(ply, node.move, node.seen, false).get<MoveData>();
        whole_.ply = std::min(whole_.ply, node.shown ? ply : ply - 1);
        corrected.inferred = node.inferred;
        corrected.alternatives = alike;
        log_.set_alike(ply, std::move(alike));
        node.committed = true;
        node.played = nodes_[static_cast<std::size_t>(committed_[i])].played;
        committed_[i] = path[i];
    }
    if (i >= had) return;
    for (std::size_t j = i; j < had; ++j)
        nodes_[static_cast<std::size_t>(committed_[j])].committed = false;
    committed_.resize(i);
    const Node::Kind step =
        i < path.size() ? nodes_[static_cast<std::size_t>(path[i])].kind : Node::Kind::Move;
    // A position set up before the moves the record has after it: they
    // are taken back, and played again from it.
    if (step == Node::Kind::NewSegment && root_ply_ + static_cast<int>(i) < log_.plies())
        take_back(root_ply_ + static_cast<int>(i), seen_);
    if (step != Node::Kind::Move && i < path.size()) return;
    // The initial position set up again: a new game, not a takeback to the
    // start; what the record had stays as the game before.
    static const Position initial = initial_position();
    if (root_ply_ + static_cast<int>(i) == 0 && log_.segment().start == initial &&
        i == path.size()) {
        log_.finalize(log_.plies(), seen_);
        log_.new_game(seen_);
        taken_back_.clear();
        return;
    }
    if (root_ply_ + static_cast<int>(i) < log_.plies())
        take_back(root_ply_ + static_cast<int>(i), seen_);
}

// The record follows the leading reading: its steps that lead clearly are
// played, a step it no longer has is corrected or taken back, and steps
// that can no longer change are final. all: everything (the input ended).
void Decoder::sync(bool all) {
    drop_stale_replacements();
    if (beam_.empty()) return;
    assert(std::all_of(committed_.begin(), committed_.end(), [this](int index) {
        return index >= 0 && index < static_cast<int>(nodes_.size()) &&
               nodes_[static_cast<std::size_t>(index)].committed;
    }));
    // The game before a provisional segment leads: the board came back.
    if (beam_.front().fallback) {
        double rival = kInfinite;
        for (const Hypothesis& h : beam_)
            if (!h.fallback) {
                rival = h.cost;
                break;
            }
        if (!all && rival - beam_.front().cost < model_.commit_margin) return;
        if (log_.fallback()) log_.resume(seen_);
        std::erase_if(beam_, [](const Hypothesis& h) { return !h.fallback; });
        for (Hypothesis& h : beam_) h.fallback = false;
        root_ = log_.current();
        root_ply_ = log_.plies();
        committed_.clear();
        away_.active = false;
    }
    const Hypothesis& leader = beam_.front();
    const std::vector<int> path = path_of(leader.node);
    const bool occupancy = model_.kind == SourceModel::Kind::Occupancy;
    // replacing: the step would replace one the record holds (a tie then
    // never flips it).
    auto ready = [&](std::size_t at, bool replacing) {
        if (all) return true;
        const int index = path[at];
        const Node& node = nodes_[static_cast<std::size_t>(index)];
        const double age = time_ - node.clock;
        // Old enough, or too many waiting: the leader's choice (a position
        // set up waits for play from it, however long it stands).
        if ((age >= open_seconds(node) || static_cast<int>(path.size()) > model_.max_open) &&
            node.kind != Node::Kind::NewSegment)
            return true;
        // A move made while the board reads wrong as a whole waits for it
        // to come back: it may be a board cleared or set up.
        if (away_.active && away_.gross && node.kind == Node::Kind::Move &&
            node.seen.observation >= away_.first_number)
            return false;
        if (age < options_.commit_seconds) return false;
        // Not clear of the others; but readings never told apart (a tie)
        // go in as the leader has them once they have stood a while, the
        // others named with it.
        const double rival = rival_cost(index) - leader.cost;
        if (rival < model_.commit_margin &&
            (replacing || !(rival < model_.tie && age >= model_.tie_seconds)))
            return false;
        // A position set up stands once play leads on from it (a piece
        // going home is a board being set back instead), the board having
        // been away for its settle time.
        if (node.kind == Node::Kind::NewSegment) {
            // It stood its settle time before the first move from it; or it
            // differs from the game by what one move changes, and the other
            // side plays on from it, and the side after, the board showing
            // it all (a move made where no legal move goes; a step of a board
            // being set up looks so once).
            if (at + 1 >= path.size()) return false;
            const Node& first = nodes_[static_cast<std::size_t>(path[at + 1])];
            const Position game = position_before(path, at);
            const Position set_up = position_before(path, at + 1);
            // One piece relocated (a rook with a king): no square filled
            // but one emptied, nothing gone but a piece taken.
            const BMAP emptied = game.occupied() & ~set_up.occupied();
            const BMAP filled = set_up.occupied() & ~game.occupied();
            const bool one_move =
                count_squares(board_difference(game, set_up)) <= 4 && count_squares(emptied) <= 2 &&
                count_squares(filled) <= 2 && count_squares(filled) <= count_squares(emptied) &&
                first.kind == Node::Kind::Move &&
                code_colour(set_up.board[first.move.from()]) != game.side && at + 2 < path.size() &&
                nodes_[static_cast<std::size_t>(path[at + 2])].kind == Node::Kind::Move &&
                leader.wrong == 0;
            // A sensor board's set-up stands until its board next changes;
            // a camera's until the first move from it.
            const double left = model_.kind == SourceModel::Kind::Camera
                                    ? first.clock
                                    : starts_[static_cast<std::size_t>(node.ply)].left;
            if (left - node.clock < options_.settle_seconds && !one_move) return false;
            static const Position initial = initial_position();
            Position pos = position_before(path, at + 1);
            bool leads_on = false;
            for (std::size_t next = at + 1; next < path.size(); ++next) {
                const Node& step = nodes_[static_cast<std::size_t>(path[next])];
                if (step.kind != Node::Kind::Move) break;
                const Position after = play(pos, step.move);
                // A move that brings the board nearer the initial position
                // may be the board being set back instead.
                if (count_squares(board_difference(after, initial)) >=
                    count_squares(board_difference(pos, initial)))
                    leads_on = true;
                pos = after;
            }
            if (!leads_on) return false;
        }
        // A sensor board's move that could still be carried on waits for
        // the next step, or for the board to rest on it.
        if (occupancy && node.kind == Node::Kind::Move && at + 1 == path.size() &&
            time_ - last_change_ < options_.final_seconds) {
            const Position before = position_before(path, at);
            if (extension_squares(before, node.move) != 0) return false;
        }
        return true;
    };
    // Where the record and the leader part.
    // A step the leader reached again (a piece lifted and set down on the
    // same square) is the one the record holds.
    auto alike = [this](int a, int b) {
        const Node& x = nodes_[static_cast<std::size_t>(a)];
        const Node& y = nodes_[static_cast<std::size_t>(b)];
        return x.kind == Node::Kind::Move && y.kind == Node::Kind::Move && x.move == y.move;
    };
    std::size_t same = 0;
    while (same < committed_.size() && same < path.size() &&
           (committed_[same] == path[same] || alike(committed_[same], path[same]))) {
        if (committed_[same] != path[same]) {
            Node& again = nodes_[static_cast<std::size_t>(path[same])];
            again.committed = true;
            again.seen = nodes_[static_cast<std::size_t>(committed_[same])].seen;
            again.played = nodes_[static_cast<std::size_t>(committed_[same])].played;
            committed_[same] = path[same];
        }
        ++same;
    }
    if (same < committed_.size()) {
        // Moves shown final are replaced only on more evidence than a
        // misread square gives.
        const int ply = root_ply_ + static_cast<int>(same) + 1;
        const bool final = ply <= log_.segment().open_from;
        const bool replaced = same < path.size() &&
                              nodes_[static_cast<std::size_t>(path[same])].kind == Node::Kind::Move;
        if (final && replaced && !all) {
            double kept = kInfinite;
            for (const Hypothesis& h : beam_)
                if (descends(h.node, committed_[same])) {
                    kept = h.cost;
                    break;
                }
            // Not overturned clearly: it waits (a board that reports every
            // change soon tells); a camera's readings that would overturn
            // it go, and the record follows the best that keeps it.
            if (kept - leader.cost < costs_.misread && model_.kind != SourceModel::Kind::Camera)
                return;
            if (kept - leader.cost < costs_.misread) {
                const int held = committed_[same];
                std::erase_if(beam_, [&](const Hypothesis& h) { return !descends(h.node, held); });
                prune();
                sync(all);
                return;
            }
        }
        if (same < path.size()) {
            if (!ready(same, true)) return;
        } else {
            // The leader has fewer steps: taken back once it leads clearly
            // with the board at rest.
            if (leader.moving) return;
            double rival = kInfinite;
            for (const Hypothesis& h : beam_)
                if (descends(h.node, committed_[same])) {
                    rival = h.cost;
                    break;
                }
            if (!all && rival - leader.cost < model_.commit_margin) return;
        }
        revise(path, same);
    }
    for (std::size_t i = committed_.size(); i < path.size(); ++i) {
        if (!ready(i, false)) break;
        const bool jump = nodes_[static_cast<std::size_t>(path[i])].kind != Node::Kind::Move;
        commit_node(path[i]);
        if (jump) {
            // The path is rooted anew.
            sync(all);
            return;
        }
    }
    settle_final(all);
    note_whole();
}

// The board showing the leading reading's latest step (a sensor board: its
// whole position, at rest; a camera: the step's own squares, for a while):
// that step was shown.
void Decoder::note_whole() {
    const Hypothesis& leader = beam_.front();
    // A camera is judged on the latest move's own squares (others may read
    // wrong all along: a shadow, a bias).
    const bool camera = model_.kind == SourceModel::Kind::Camera;
    BMAP wrong = leader.wrong | leader.covered;
    if (camera && leader.node >= 0) {
        wrong &= nodes_[static_cast<std::size_t>(leader.node)].changed;
        // (Its square left read as the piece in front of it: its shadow.)
        if (wrong != 0) wrong &= ~shadows(leader.pos, wrong);
    }
    // (A camera's next move may be under way: the last one's squares show it.)
    if (model_.kind == SourceModel::Kind::Occupancy || (leader.moving && !camera) || wrong != 0 ||
        leader.fallback) {
        whole_since_ = -1;
        return;
    }
    // A camera's squares read right for a moment may be a hand's misreads
    // that happen to fit: shown once they have stood so for a while.
    constexpr double kCameraWhole = 0.6;
    if (whole_since_ < 0 || whole_node_ != leader.node) {
        whole_since_ = time_;
        whole_node_ = leader.node;
    }
    if (camera && time_ - whole_since_ < kCameraWhole) return;
    if (leader.node < 0) {
        whole_ = {log_.segment().number, root_ply_};
        return;
    }
    Node& node = nodes_[static_cast<std::size_t>(leader.node)];
    node.shown = true;
    const auto it = std::find(committed_.begin(), committed_.end(), leader.node);
    if (it != committed_.end())
        whole_ = {log_.segment().number, root_ply_ + static_cast<int>(it - committed_.begin()) + 1};
}

// How long a step stays open at most: a camera's longer while a hand rests
// on or beside its squares, or they read wrong (where it went is not seen
// right yet).
double Decoder::open_seconds(const Node& node) const {
    constexpr double kUnderHand = 40;
    if (model_.kind == SourceModel::Kind::Camera && !beam_.empty() &&
        ((beam_.front().covered | beam_.front().wrong) &
         (node.changed | neighbourhood(node.changed))) != 0)
        return std::max(model_.max_open_seconds, kUnderHand);
    return model_.max_open_seconds;
}

// The position a step of the leader's path is made from.
Position Decoder::position_before(const std::vector<int>& path, std::size_t at) const {
    Position pos = root_;
    for (std::size_t i = 0; i < at; ++i) {
        const Node& node = nodes_[static_cast<std::size_t>(path[i])];
        switch (node.kind) {
            case Node::Kind::Move: pos = play(pos, node.move); break;
            case Node::Kind::Takeback: pos = log_.position_at(node.ply); break;
            case Node::Kind::Replace: pos = replaced(node.ply, node.move); break;
            case Node::Kind::NewGame: pos = initial_position(); break;
            case Node::Kind::NewSegment:
                pos = segment_start(starts_[static_cast<std::size_t>(node.ply)].board);
                if (pos.side != node.side) {
                    pos.side = node.side;
                    pos.ep = NO_SQUARE;
                }
                break;
        }
    }
    return pos;
}

// Moves the record holds become final once nothing can carry them on: every
// reading has them; or, on a board that reports every change, the other
// side has moved on from them; or the board has rested on them a while.
// The readings are rooted anew at what every one of them holds.
void Decoder::settle_final(bool all) {
    const Hypothesis& leader = beam_.front();
    const std::vector<int> path = path_of(leader.node);
    const bool camera = model_.kind == SourceModel::Kind::Camera;
    const bool rests =
        !leader.moving && leader.seen_cost == 0 && time_ - last_change_ >= options_.final_seconds;
    auto everyone = [&](int index) {
        for (const Hypothesis& h : beam_)
            if (!descends(h.node, index)) return false;
        return true;
    };
    for (std::size_t k = 0; k < committed_.size(); ++k) {
        const int ply = root_ply_ + static_cast<int>(k) + 1;
        if (ply <= log_.segment().open_from) continue;
        const int index = committed_[k];
        const Node& node = nodes_[static_cast<std::size_t>(index)];
        const bool on_path = k < path.size() && path[k] == index;
        const bool moved_on =
            on_path && (k + 1 < path.size() || (leader.node == index && leader.moving));
        const bool old = time_ - node.played >= open_seconds(node);
        // On an occupancy board, a promotion whose piece it cannot see, or
        // a move another fits as well (a capture whose victim was never
        // seen lifted), stays open while a reading holds the other: a later
        // move of the piece may tell.
        const bool open_piece =
            model_.kind == SourceModel::Kind::Occupancy && !alternatives(index).empty();
        // A camera's move is final once the other side has moved on from it
        // and the board rests (a piece nudged and put back is no move).
        const bool followed = on_path && k + 1 < path.size();
        const bool final =
            all || everyone(index) || old ||
            (!open_piece && (camera ? followed && rests : (on_path && rests) || moved_on));
        if (!final) break;
        // What fits as well, as it stands now.
        log_.set_alike(ply, alternatives(index));
        log_.finalize(ply, node.seen);
    }
    while (!committed_.empty()) {
        const int first = committed_.front();
        const Node& node = nodes_[static_cast<std::size_t>(first)];
        const bool old = time_ - node.played >= open_seconds(node) ||
                         static_cast<int>(committed_.size()) > model_.max_open;
        if (!all && !old && !everyone(first)) break;
        make_final(first);
    }
}

// The record takes back to `ply`; the moves taken back are kept while
// takebacks follow one another.
void Decoder::take_back(int ply, const Seen& at) {
    const Segment& segment = log_.segment();
    std::vector<ChessMove> moves(segment.moves.begin() + ply, segment.moves.end());
    std::vector<double> times;
    for (std::size_t i = static_cast<std::size_t>(ply); i < segment.moves.size(); ++i)
        times.push_back(i < segment.times.size() ? segment.times[i] : -1);
    moves.insert(moves.end(), taken_back_.begin(), taken_back_.end());
    times.insert(times.end(), taken_back_times_.begin(), taken_back_times_.end());
    if (moves.size() > kTakenBackKept) {
        moves.clear();
        times.clear();
    }
    log_.take_back(ply, at);
    whole_.ply = std::min(whole_.ply, ply);
    taken_back_ = std::move(moves);
    taken_back_times_ = std::move(times);
}

// The node and every step before it can no longer change; the readings
// that do not hold it are dropped.
void Decoder::make_final(int index) {
    const auto it = std::find(committed_.begin(), committed_.end(), index);
    if (it == committed_.end()) return;
    const std::size_t count = static_cast<std::size_t>(it - committed_.begin()) + 1;
    log_.finalize(root_ply_ + static_cast<int>(count),
                  nodes_[static_cast<std::size_t>(index)].seen);
    root_ply_ += static_cast<int>(count);
    root_ = root_at(root_ply_);
    committed_.erase(committed_.begin(), committed_.begin() + static_cast<long>(count));
    std::erase_if(beam_, [&](const Hypothesis& h) { return !descends(h.node, index); });
    orphan_children(index);
    for (Hypothesis& h : beam_)
        if (h.node == index) h.node = -1;
}

// The record's position at `ply` of its open segment, played on from the
// one asked for last while the record has only grown since.
Position Decoder::root_at(int ply) {
    const Segment& segment = log_.segment();
    Position pos;
    if (root_cache_.segment == segment.number && root_cache_.revision == log_.revision() &&
        root_cache_.ply <= ply && ply <= static_cast<int>(segment.moves.size())) {
        pos = root_cache_.pos;
        for (int i = root_cache_.ply; i < ply; ++i)
            pos = play(pos, segment.moves[static_cast<std::size_t>(i)]);
        assert(pos == log_.position_at(ply));
    } else {
        pos = log_.position_at(ply);
    }
    root_cache_ = {segment.number, log_.revision(), ply, pos};
    return pos;
}

// The node's children become roots (a node comes after its parent).
void Decoder::orphan_children(int index) {
    for (std::size_t at = static_cast<std::size_t>(index) + 1; at < nodes_.size(); ++at)
        if (nodes_[at].parent == index) nodes_[at].parent = -1;
}

void Decoder::collect_nodes() {
    if (nodes_.size() < kNodesKept) return;
    std::vector<int> renumber(nodes_.size(), -1);
    std::vector<Node> kept;
    auto keep = [&](int index) {
        std::vector<int> path;
        for (int at = index; at >= 0 && renumber[static_cast<std::size_t>(at)] < 0;
             at = nodes_[static_cast<std::size_t>(at)].parent)
            path.push_back(at);
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            Node node = nodes_[static_cast<std::size_t>(*it)];
            if (node.parent >= 0) node.parent = renumber[static_cast<std::size_t>(node.parent)];
            renumber[static_cast<std::size_t>(*it)] = static_cast<int>(kept.size());
            kept.push_back(node);
        }
    };
    for (const int index : committed_) keep(index);
    for (Hypothesis& h : beam_) {
        if (h.node < 0) continue;
        keep(h.node);
        h.node = renumber[static_cast<std::size_t>(h.node)];
    }
    for (int& index : committed_) index = renumber[static_cast<std::size_t>(index)];
    nodes_ = std::move(kept);
    // The boards set up that a kept step still starts from, and the newest
    // (a board seen again is not set up twice), in the order they came.
    std::vector<int> start_renumber(starts_.size(), -1);
    for (const Node& node : nodes_)
        if (node.kind == Node::Kind::NewSegment)
            start_renumber[static_cast<std::size_t>(node.ply)] = 0;
    if (!starts_.empty()) start_renumber.back() = 0;
    std::vector<SetUp> starts;
    std::size_t standing = 0;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        if (start_renumber[i] < 0) continue;
        start_renumber[i] = static_cast<int>(starts.size());
        if (i < standing_) ++standing;
        starts.push_back(starts_[i]);
    }
    for (Node& node : nodes_)
        if (node.kind == Node::Kind::NewSegment)
            node.ply = start_renumber[static_cast<std::size_t>(node.ply)];
    starts_ = std::move(starts);
    standing_ = standing;
}

// ---------------------------------------------------------------------------
// Observations and time

void Decoder::observe(const Snapshot& board, long number, double time) {
    seen_ = {number, board.line, board.time};
    if (number == 1 || board.pos.bb != last_board_ || board.occupied != last_occupied_) {
        last_change_ = time;
        for (; standing_ < starts_.size(); ++standing_) starts_[standing_].left = time;
        last_board_ = board.pos.bb;
        last_occupied_ = board.occupied;
    }
    if (model_.kind == SourceModel::Kind::Board) standing_board_ = board;
    read(board, time);
    step_beam(board);
    learn_bias();
    watch_away(board);
    sync(false);
    collect_nodes();
    previous_board_ = board.pos.bb;
}

void Decoder::advance(double time) {
    time_ = std::max(time_, time);
    // A board's reports stand until the next: a move kept under way and
    // squares kept wrong cost by the time they last.
    if (model_.kind != SourceModel::Kind::Camera && !beam_.empty() && time > accrued_until_ &&
        accrued_until_ >= 0) {
        const double seconds = std::min(time - accrued_until_, 10.0);
        waited_ += seconds;
        for (Hypothesis& h : beam_) {
            if (h.moving) h.cost += costs_.under_way * seconds / model_.frame_seconds;
            elapse(h, seconds);
        }
        accrued_until_ = time;
        // A board that reports every change has rested its final hold on a
        // move made: a reading that still has a move under way gave it up.
        // (An occupancy board's slider may rest longer on its way.)
        if (model_.kind == SourceModel::Kind::Board &&
            time - last_change_ >= options_.final_seconds && rested_ < last_change_) {
            rested_ = last_change_;
            for (Hypothesis& h : beam_)
                if (h.moving) h.cost += costs_.give_up;
        }
        prune();
        // A board left standing where the leading reading still has a move
        // under way (pieces lifted for good, a position being set up) may be
        // a position set up: looked for once it stands.
        if (model_.kind == SourceModel::Kind::Board && !beam_.empty() &&
            time - last_change_ >= options_.settle_seconds && stood_since_ < last_change_) {
            stood_since_ = last_change_;
            // (One square off is a piece in the hand, or its set-down not
            // sensed; but a position being set up had one more piece cleared.)
            const Hypothesis& leader = beam_.front();
            if (count_squares(differing(leader.pos)) > (leader.set_up ? 0 : 1))
                add_set_up(standing_board_, true);
        }
    }
    sync(false);
}

void Decoder::finish(double time) {
    time_ = std::max(time_, time);
    // At the end the board rests: a move still under way was given up or
    // made; what the board last showed stands as it is.
    // A sensor board's last report stands: squares it shows wrong are
    // wrong for good, not a passing misread.
    if (!beam_.empty()) {
        const bool sensors = model_.kind != SourceModel::Kind::Camera;
        for (Hypothesis& h : beam_) {
            if (h.moving) h.cost += costs_.give_up;
            if (sensors) h.cost += count_squares(h.wrong & ~bias_.squares) * costs_.misread;
        }
        prune();
    }
    name_stuck_squares();
    // A board that stands away from the game at the end is reported; a
    // camera's square or two that keep being misread are not, nor its last
    // frames read badly for less than the settle time.
    const bool away =
        !beam_.empty() &&
        (model_.kind != SourceModel::Kind::Camera
             ? (beam_.front().wrong & ~bias_.squares) != 0 || beam_.front().fallback
             : beam_.front().seen_cost / std::max(evidence_.weight, 1e-9) >= model_.away &&
                   time_ - away_since_ >= options_.settle_seconds);
    if (away_.active && !away_.reported && away && !beam_.front().set_up) report_away(away_.latest);
    sync(true);
    if (!committed_.empty()) make_final(committed_.back());
}

double Decoder::wait_until() const {
    double until = kInfinite;
    // The times at which something waiting would be settled, those still
    // to come.
    auto consider = [&](double when) {
        if (when > time_) until = std::min(until, when);
    };
    const bool waiting = !committed_.empty() || (!beam_.empty() && beam_.front().node >= 0);
    if (!waiting) return until;
    // A board's reports stand until the next: the board at rest settles
    // what waits as time goes on.
    if (model_.kind != SourceModel::Kind::Camera) {
        consider(last_change_ + options_.final_seconds);
        consider(time_ + 0.25);
    }
    if (!committed_.empty())
        consider(nodes_[static_cast<std::size_t>(committed_.front())].played +
                 open_seconds(nodes_[static_cast<std::size_t>(committed_.front())]));
    if (!beam_.empty() && beam_.front().node >= 0) {
        const std::vector<int> path = path_of(beam_.front().node);
        if (committed_.size() < path.size()) {
            const Node& node = nodes_[static_cast<std::size_t>(path[committed_.size()])];
            consider(node.clock + options_.commit_seconds);
            consider(node.clock + open_seconds(node));
        }
    }
    return until;
}

}  // namespace mh
