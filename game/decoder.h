// Follows a noisy board (a camera, or a board that sees only occupancy) by
// the most probable legal game given every observation so far. It keeps a
// beam of hypotheses, each a game from the last committed position: its
// position, the moves made since, and whether the board is away from the
// game (a hand over it, a piece knocked). Each is scored by what it costs to
// explain the observations: a move made, a square shown other than the
// position holds (less on a square a move has just touched), the board
// leaving the game. A reading is committed once it has led long enough, or
// once every other reading is far worse; the committed positions go to the
// live rules, which turn them into steps as for a clean board.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "live.h"

namespace mh {

// What each explanation costs, in nats (the negative log of its chance),
// and when a reading is committed.
struct DecoderModel {
    double move = 3;               // a move made
    double misread = 5;            // a square shown other than the position holds
    double touched = 1;            // the same on a square a move has just touched
    double hand = 5;               // the same next to the squares of a move under way or just made
    double under_way = 0.25;       // each observation a move stays under way
    double change_mind = 1;        // a move under way given up, or turned into another
    double touch = 3;              // each observation a piece of the side to move is off its square
    double released = 6;           // a move under way that the board shows done
    int touched_observations = 4;  // a touched square is fresh this long
    double touched_seconds = 1.2;  // (either)
    double away = 20;              // the board leaves the game
    double away_each = 1;          // each observation it stays away
    double takeback = 12;          // the board set back to an earlier position (occupancy)
    double new_game = 10;          // the initial position set up again (occupancy)
    double unseen_capture = 2;     // a capture whose victim's square is never seen empty
    double unlisted = 0.01;        // the chance of a content a recogniser did not list
    // A reading is committed once it has led for both of these...
    int commit_observations = 1;
    double commit_seconds = 0;
    // ...or once every other reading costs this much more (infinite: never).
    double decisive = 5;
    double tie = 0.5;           // readings within this of each other are alike
    int beam = 64;              // hypotheses kept
    double expand_margin = 12;  // hypotheses costing more than the best by this make no move
    double margin = 30;         // hypotheses costing this much more than the best are dropped
    int max_pending = 10;       // moves the leader may hold uncommitted
};

// The defaults of a camera and of an occupancy board.
[[nodiscard]] DecoderModel camera_model();
[[nodiscard]] DecoderModel occupancy_model();

struct DecoderOptions {
    bool occupancy = false;  // observations show only occupancy
    DecoderModel model;
    int settle_observations = DEFAULT_SETTLE_OBSERVATIONS;
    Tag promote = QUEEN;  // occupancy: the piece pawns promote to
};

class Decoder {
public:
    // From a first board (a camera) or the start position (occupancy).
    Decoder(const Snapshot& first, DecoderOptions options, bool strict = false);

    // Takes the next observation, seen at `time` (seconds); gives the steps
    // it commits. Valid until the next call.
    std::span<const Step> observe(const Snapshot& snapshot, double time);
    // Time has passed with no observation: what has led long enough is
    // committed.
    std::span<const Step> advance(double time);
    // The board has stood (its settle time, or the end of input): the
    // leading reading is committed whole, and what is held is reported.
    std::span<const Step> settle();

    // Seconds until the leading reading's next move has led its delay, with
    // no further observation (infinite when none waits for time).
    [[nodiscard]] double wait_limit() const;
    // Something waits to be committed or reported.
    [[nodiscard]] bool holding() const;
    // The board is away from the game (committed).
    [[nodiscard]] bool out_of_step() const { return away_ || live_.holding(); }
    [[nodiscard]] Replay& replay() { return live_.replay(); }
    [[nodiscard]] const Replay& replay() const { return live_.replay(); }
    [[nodiscard]] long observations() const { return number_; }
    // Boards that fit no reading but were explained again before they were
    // reported, and boards taken for a misread.
    [[nodiscard]] long passed_over() const { return live_.passed_over() + passed_over_ + misread_; }
    // The moves other than the committed one that explained the board as
    // well, for each ply of the current game that had them (UCI).
    [[nodiscard]] const std::vector<std::string>* alike(int segment, int ply) const;

private:
    struct Node {
        enum class Kind : std::uint8_t { Move, Away, Back, Takeback, NewGame };
        Kind kind = Kind::Move;
        ChessMove move{};
        int parent = -1;   // -1: the committed position
        int ply = 0;       // Takeback: the ply set back to
        BMAP changed = 0;  // Move: the squares it changes
        int observation = 0;
        double time = 0;   // on the decoder's clock
        double seen = -1;  // as the observation said (-1: it did not)
        long line = 0;
        // The first observation that showed the position after it (-1:
        // none yet); the step is put there.
        int exact = -1;
        bool shown = false;  // the latest observation showed it
        double exact_time = 0;
        double exact_seen = -1;
        long exact_line = 0;
    };
    struct Hypothesis {
        Position pos;
        std::uint64_t key = 0;
        double cost = 0;
        int node = -1;     // its latest step since the committed position
        BMAP touched = 0;  // squares its latest move changed
        int touched_at = 0;
        double touched_time = 0;
        bool away = false;
        // A move under way from pos, and the squares seen empty since it began.
        bool moving = false;
        MoveEffect effect;
        BMAP emptied = 0;
    };
    // What an observation shows, ready for scoring.
    struct Evidence {
        std::array<BMAP, 8> bb{};
        BMAP occupied = 0;
        BMAP unseen = 0;
        BMAP annotated = 0;
        struct Square {
            mh::Square square = 0;
            std::array<float, 13> cost{};  // by content (12: empty)
        };
        std::vector<Square> squares;
    };

    // The order of the beam: by cost, ties by placement and state, so that
    // every build orders them alike.
    static bool cheaper(const Hypothesis& a, const Hypothesis& b) {
        if (a.cost != b.cost) return a.cost < b.cost;
        if (a.key != b.key) return a.key < b.key;
        if (a.away != b.away) return a.away < b.away;
        if (a.moving != b.moving) return a.moving < b.moving;
        if (a.moving && a.effect.move != b.effect.move)
            return a.effect.move.bits() < b.effect.move.bits();
        return a.node < b.node;
    }
    void read_evidence(const Snapshot& snapshot);
    [[nodiscard]] double cost_of(const std::array<BMAP, 8>& bb, BMAP fresh,
                                 const MoveEffect* moving, Tag side) const;
    [[nodiscard]] BMAP differing(const std::array<BMAP, 8>& bb) const;
    double step_beam();
    void add_jumps(double before, int from);
    void offer(const Hypothesis& from, double cost, const MoveEffect* played, int node,
               const MoveEffect* moving);
    const MoveTable& table_of(const Position& pos);
    int add_node(Node node);
    void mark_exact(int node);
    [[nodiscard]] bool shows(const std::array<BMAP, 8>& bb, BMAP changed) const;
    void commit_ready(bool all);
    [[nodiscard]] bool descends(int node, int ancestor) const;
    void commit(int node, const std::vector<std::string>& alternatives);
    void feed(const Snapshot& board, int number);
    void report_away();
    void resync();
    void collect_nodes();
    void sync_plies();

    DecoderOptions options_;
    DecoderModel model_;
    Live live_;
    std::vector<Hypothesis> beam_;
    std::vector<Hypothesis> next_;
    // The next beam's hypotheses by placement and state: an open table of
    // indices, a slot in use when its stamp is the current one.
    std::vector<int> slots_ = std::vector<int>(1 << 12);
    std::vector<std::uint32_t> slot_stamps_ = std::vector<std::uint32_t>(1 << 12);
    std::uint32_t stamp_ = 0;
    std::vector<Node> nodes_;
    Evidence evidence_;
    Position root_;   // the committed position
    Snapshot board_;  // a committed position, as a board for the live rules
    std::vector<Step> steps_;

    // Move tables of recent positions, by key.
    struct Table {
        std::uint64_t key = 0;
        MoveTable table;
        long used = 0;
    };
    std::vector<Table> tables_;
    long table_clock_ = 0;

    // Camera frames while the board is away, for the live rules.
    std::deque<std::pair<int, Snapshot>> recent_;
    bool away_ = false;  // the committed reading has the board away
    int away_number_ = 0;
    long away_count_ = 0;
    bool away_reported_ = false;
    Snapshot away_board_;
    long passed_over_ = 0;
    long misread_ = 0;

    // Occupancy: the plies of the current segment by occupancy, for
    // takebacks.
    PlyIndex plies_;
    int plies_segment_ = 0;
    std::vector<BMAP> occupancies_;

    // Alternatives of committed moves (segment, ply, moves).
    struct Alike {
        int segment = 0;
        int ply = 0;
        std::vector<std::string> moves;
    };
    std::vector<Alike> alike_;

    bool strict_;
    int number_ = 0;
    double time_ = 0;
    double seen_ = -1;  // the time the latest observation carried
    long line_ = 0;
};

// Why an occupancy fits nothing: the closest moves of `table` and the squares
// where each differs from `seen`.
[[nodiscard]] std::string occupancy_diagnosis(const MoveTable& table, BMAP seen);

}  // namespace mh
