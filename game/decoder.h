// Follows a live board (an electronic board that reports every change, one
// that sees only occupancy, or a camera's frames) by the most probable legal
// game given every observation so far, under a model of the source. It keeps
// a beam of hypotheses, each a legal game from the last final move: its
// position, the moves since, and whether a move of the side to move is
// under way. Each observation costs each hypothesis the negative log chance
// of what was read given what stands on each square (source_model.h). The
// leading hypothesis commands the game's record (game_log.h): its moves are
// played as soon as they lead clearly, corrected out loud if later
// observations overturn them, and final once no hypothesis disagrees.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "game_log.h"
#include "move_table.h"
#include "snapshot.h"
#include "source_decoder.h"
#include "source_model.h"

namespace mh {

struct DecoderOptions {
    SourceModel model;
    // Seconds an unexplained board must stand before it may be reported
    // (once play leads on from it, or the input ends).
    double settle_seconds = 2.0;
    // Seconds after which a move the board rests on is final, though
    // another reading is still possible.
    double final_seconds = 0.5;
    // Seconds a reading must lead before its move is played (0: as soon as
    // it leads clearly).
    double commit_seconds = 0;
    // Occupancy: the one piece pawns promote to, when given; else every
    // promotion stays a hypothesis until later moves tell.
    Tag promote = NO_TAG;
    bool strict = false;  // the first board that fits nothing stops following
};

class Decoder : public SourceDecoder {
public:
    Decoder(GameLog& log, DecoderOptions options);

    // The game starts from `start` (--start, or the initial position an
    // occupancy board or camera shows). `side_open`: the start names no
    // side for sure.
    void start(const Position& start, const Seen& at, bool side_open = false);
    // The game starts from the first board seen, if it can: false when the
    // board cannot be played from (the follower then waits).
    bool start_from(const Snapshot& first, double time);

    // Takes observation `number`, seen at `time` (seconds).
    void observe(const Snapshot& board, long number, double time) override;
    // Time has passed with no observation.
    void advance(double time) override;
    // The input ended: the leading reading is committed whole, and a board
    // that fits nothing and stands is reported.
    void finish(double time) override;

    [[nodiscard]] double wait_until() const override;
    // The leading reading has the board away from the game.
    [[nodiscard]] bool out_of_step() const override { return away_.active; }
    // Boards that fit no reading for a while, passed over.
    [[nodiscard]] long passed_over() const override { return passed_over_ + misread_; }
    [[nodiscard]] const SourceModel& model() const { return model_; }

private:
    // A step of a hypothesis since the last final move.
    struct Node {
        // Replace: the record's move at `ply` made as `move` instead (another
        // promoted piece, another capture).
        enum class Kind : std::uint8_t { Move, Takeback, NewGame, NewSegment, Replace };
        Kind kind = Kind::Move;
        ChessMove move{};
        int parent = -1;   // -1: the root
        int ply = 0;       // Takeback: plies kept; NewSegment: its set-up
        Tag side = WHITE;  // NewSegment: the side to move from it
        int depth = 1;     // moves from the root
        // Where the board first showed the position after it (else where
        // the step was made).
        Seen seen;
        double clock = 0;        // when the step was made, on the decoder's clock
        double played = 0;       // when it went into the record
        BMAP changed = 0;        // Move: the squares it changes
        bool showing = false;    // the latest observation showed its position
        bool shown = false;      // the board showed it (note_whole)
        bool inferred = false;   // one of a chain of moves one observation showed
        bool committed = false;  // played in the record
        // Replace: the record it was read from (its revision and plies).
        long revision = -1;
        int plies = 0;
    };
    // One square's readings as a chain of modes (source_model.h): the cost
    // of the best account of them that ends in each mode, less the cheapest
    // (which the hypothesis's cost holds already).
    struct Chain {
        float reads = 0;            // reading what stands there
        float covered = 1e30F;      // covered: its readings tell nothing
        double covered_since = 0;   // when the hand came
        float stuck = 1e30F;        // stuck on one content
        std::uint8_t stuck_on = 0;  // that content's index
        // The contents (a bit per index) that stood there while it read so.
        std::uint16_t stuck_over = 0;
        double stuck_since = 0;  // when it began to read so
    };
    // The chains of a hypothesis's odd squares, the others read right as
    // far back as counts. At most kKept are kept: beyond, the one that
    // tells least is forgotten.
    class Chains {
    public:
        static constexpr int kKept = 24;
        [[nodiscard]] const Chain& at(Square sq) const {
            if (has_square(squares_, sq))
                for (int i = 0; i < count_; ++i)
                    if (square_[static_cast<std::size_t>(i)] == sq)
                        return chain_[static_cast<std::size_t>(i)];
            return fresh();
        }
        void put(Square sq, const Chain& chain);
        void erase(Square sq);
        [[nodiscard]] BMAP squares() const { return squares_; }

    private:
        static const Chain& fresh() {
            static const Chain chain;
            return chain;
        }
        std::array<Chain, kKept> chain_{};
        std::array<std::uint8_t, kKept> square_{};
        int count_ = 0;
        BMAP squares_ = 0;
    };
    struct Hypothesis {
        Position pos;
        std::uint64_t key = 0;
        double cost = 0;
        int node = -1;
        bool fallback = false;  // the game before a provisional segment
        bool set_up = false;    // from a position set up on the board, not yet confirmed
        bool moving = false;    // a move of the side to move under way
        bool bad_run = false;   // its chains skipped the latest bad frames
        BMAP fresh = 0;         // squares the latest move changed
        BMAP fresh_shown = 0;   // of those, the ones seen as it left them
        double fresh_time = -1e9;
        double moving_since = 0;  // when the move under way was begun
        BMAP emptied = 0;         // squares seen empty since the position was reached
        // The chains of the squares that differ from one that has always
        // read right. Squares read other than the position holds at the
        // last observation, and those whose best account is covered or
        // stuck.
        Chains chains;
        BMAP wrong = 0;
        BMAP covered = 0;
        BMAP stuck = 0;
        double seen_cost = 0;  // what the latest observation cost it
    };
    // What one observation shows, ready for scoring.
    struct Evidence {
        std::array<BMAP, 8> bb{};
        BMAP occupied = 0;
        BMAP unseen = 0;
        BMAP annotated = 0;
        std::array<std::uint8_t, 64> code{};   // content read on each square
        std::array<std::uint8_t, 64> index{};  // its content index (occupancy: occupied or empty)
        // A recogniser's costs of each content (by index, 12 empty), on annotated squares.
        std::array<std::array<float, 13>, 64> cost{};
        double weight = 1;   // how much of the source's time its readings stand for
        double seconds = 0;  // the time its readings stand for, since the last accounted
        double since = 0;    // the time since the observation before
    };
    // A hypothesis's situation, for scoring an observation against it.
    struct Context {
        BMAP fresh = 0;     // squares its latest move changed, lately
        BMAP near = 0;      // squares beside a hand
        BMAP unshown = 0;   // squares its latest move filled, never seen so
        BMAP put_back = 0;  // squares a piece in the hand may have been put back on
    };
    // What explains an observation for one position: its cost at rest and
    // with a move of the side to move under way, and each square's chain
    // after it (in rest_chains_ and moving_chains_, on `touched`).
    struct Explanation {
        double rest = 0;
        double moving = 0;
        BMAP diff = 0;         // squares that differ from the position
        BMAP moving_diff = 0;  // of those, the ones the move under way leaves wrong
        BMAP touched = 0;
        BMAP moving_touched = 0;
    };

    void read(const Snapshot& board, double time);
    [[nodiscard]] BMAP differing(const Position& pos) const;
    [[nodiscard]] std::uint8_t reading(Square sq) const;
    [[nodiscard]] Context context_of(const Hypothesis& h) const;
    // One more reading of sq in its chain, `contents` (a bit per content
    // index) what may stand there; returns what it costs.
    // fresh: the latest move changed it; unshown: of those, one a sensor
    // has not yet seen as the move left it.
    double step_chain(Chain& chain, Square sq, unsigned contents, bool near, bool fresh,
                      bool unshown, bool beside_covered, bool wrong_before) const;
    [[nodiscard]] BMAP lasting(const Hypothesis& h) const;
    [[nodiscard]] double stuck_stays(double since, double seconds) const;
    [[nodiscard]] double cover_stays(double since, double seconds) const;
    // Time passing with the readings as they stand (a sensor board's report).
    void elapse(Hypothesis& h, double seconds) const;
    // The chains of `touched`, from `chains`, into h; its modes noted.
    void take_chains(Hypothesis& h, const std::array<Chain, 64>& chains, BMAP touched,
                     BMAP diff) const;
    // key: the position's (0: worked out here).
    Explanation explain(const Hypothesis& h, const Position& pos, const Context& context,
                        std::uint64_t key = 0);
    const MoveTable& table_of(const Position& pos);
    const MoveTable& table_of(const Position& pos, std::uint64_t key);

    void step_beam(const Snapshot& board);
    void expand(const Hypothesis& from, int depth, double best);
    void offer(const Hypothesis& h);
    void offer_read(Hypothesis h, double seen, const std::array<Chain, 64>& chains, BMAP touched,
                    BMAP diff);
    void note_shown(const Hypothesis& h, BMAP diff);
    [[nodiscard]] Hypothesis read_as_leader(const Position& pos, double cost) const;
    void add_jumps(double best);
    void add_replacements(double best);
    void drop_stale_replacements();
    [[nodiscard]] Position replaced(int ply, ChessMove move, int* playable = nullptr) const;
    [[nodiscard]] bool replacement_fits(int ply, ChessMove move) const;
    void reread(double best);
    const std::vector<BMAP>& recent_occupancies();
    // stood: the board has stood a while, unexplained at rest.
    void add_set_up(const Snapshot& board, bool stood = false);
    int add_node(Node node);
    void orphan_children(int index);
    [[nodiscard]] Position root_at(int ply);
    void prune();
    void note_whole();
    void offer_without_cycles();
    [[nodiscard]] double open_seconds(const Node& node) const;

    void learn_bias();
    void learn_occlusion(const Hypothesis& leader, BMAP quiet);
    [[nodiscard]] BMAP shadows(const Position& pos, BMAP diff) const;
    void watch_away(const Snapshot& board);
    void report(const Snapshot& first, long first_number, const Snapshot* from);
    void report_away(const Snapshot& latest);
    void name_stuck_squares();
    void start_segment(const Position& start, bool side_open, const Position& before);
    void sync(bool all);
    void commit_node(int index);
    void revise(const std::vector<int>& path, std::size_t from);
    void make_final(int index);
    void settle_final(bool all);
    [[nodiscard]] Position position_before(const std::vector<int>& path, std::size_t at) const;
    void take_back(int ply, const Seen& at);
    void collect_nodes();
    [[nodiscard]] std::vector<int> path_of(int node) const;
    [[nodiscard]] bool descends(int node, int ancestor) const;
    [[nodiscard]] double rival_cost(int node) const;
    [[nodiscard]] std::vector<std::string> alternatives(int node) const;

    GameLog& log_;
    DecoderOptions options_;
    SourceModel model_;
    SourceCosts costs_;
    // A camera's misread rate as estimated from the feed (a prior of some
    // thousands of squares at the default), and how often it was updated.
    RateEstimate misread_rate_{model_.misread, 50000};
    long rate_updates_ = 0;
    std::vector<Hypothesis> beam_;
    std::vector<Hypothesis> next_;
    std::vector<Hypothesis> sorted_;
    std::vector<int> order_;
    std::vector<Node> nodes_;
    Evidence evidence_;
    // Each square's chain after the observation, at rest and with a move
    // under way, as explain() leaves them.
    std::array<Chain, 64> rest_chains_{};
    std::array<Chain, 64> moving_chains_{};
    // A square's step with a move under way, for the contents last asked.
    struct MovingStep {
        unsigned contents = 0;
        float cost = 0;
        Chain chain;
    };
    std::array<MovingStep, 64> moving_steps_{};
    BMAP changed_ = ~BMAP{0};  // squares read otherwise than at the last observation
    // When each square was last read otherwise (never: far back).
    std::array<double, 64> changed_at_ = [] {
        std::array<double, 64> never{};
        never.fill(-1e18);
        return never;
    }();
    // The squares read otherwise since a time, as expand found them last.
    struct Since {
        std::uint32_t stamp = ~0U;
        double time = 0;
        BMAP squares = 0;
    } since_;
    bool read_any_ = false;
    // The next beam's hypotheses by state: an open table of indices, a slot
    // in use when its stamp is the current one.
    std::vector<int> slots_ = std::vector<int>(1 << 12);
    std::vector<std::uint32_t> slot_stamps_ = std::vector<std::uint32_t>(1 << 12);
    std::uint32_t stamp_ = 0;

    // Move tables of recent positions, by key.
    struct Table {
        std::uint64_t key = 0;
        bool built = false;
        MoveTable table;
    };
    std::vector<Table> tables_ = std::vector<Table>(256);
    // The moves a look for moves makes, at each depth of it.
    std::deque<std::vector<MoveEffect>> expand_moves_;

    // The record's open segment: its ply at the root, and the plies the
    // record holds from the root on (committed moves not final yet).
    int root_ply_ = 0;
    Position root_;
    std::vector<int> committed_;  // nodes, in order
    // The position root_at gave last, and the record it was read from.
    struct RootCache {
        int segment = -1;
        long revision = -1;
        int ply = 0;
        Position pos;
    } root_cache_;
    // The latest ply of the record's open segment the board showed.
    struct Whole {
        int segment = -1;
        int ply = 0;
    } whole_;
    bool marks_doubt_ = false;  // the source has marked squares unsure or unseen
    double whole_since_ = -1;   // since when the board has shown the leader's step
    int whole_node_ = -1;       // at this node

    // A square that keeps reading the same wrong content.
    // How a camera's tall pieces hide the square behind them: the evidence
    // for each way it may look (by the piece hiding), the way found (-1:
    // none yet) and the pieces that hide (a bit per piece type).
    struct Occlusion {
        std::array<std::array<double, 8>, 4> seen{};
        double wrong = 0;  // the squares read wrong, all told
        int way = -1;
        unsigned pieces = 0;
    } occlusion_;
    BMAP shadows_ = 0;  // of the position being explained, squares hidden so
    // Squares named as known biases, and what each reads.
    struct Bias {
        BMAP squares = 0;
        std::array<std::uint8_t, 64> reads{};
        BMAP named = 0;  // told in an event
    } bias_;

    // The board away from the game (the leader explains it badly).
    struct Away {
        bool active = false;
        Snapshot first;  // the first board of the stretch, diagnosed
        long first_number = 0;
        Snapshot latest;  // the board the game would go on from
        long latest_number = 0;
        bool gross = false;  // the latest board reads wrong as a whole
        // The record when the stretch began: moves played since leave the
        // first board no longer comparable with the game.
        int segment = 0;
        int plies = 0;
        long count = 0;
        bool reported = false;
    } away_;
    // Positions set up on the board that a new segment may start from.
    struct SetUp {
        Snapshot board;
        bool side_open = false;
        double left = 1e300;  // when the board next changed
    };
    std::vector<SetUp> starts_;
    std::size_t standing_ = 0;  // starts_ from here still stand on the board
    // The occupancies of the record's last plies (recent_occupancies).
    std::vector<BMAP> recent_;
    int recent_segment_ = 0;
    int recent_first_ = 0;
    long recent_revision_ = -1;  // the record's revision they were made at
    Position recent_pos_;        // after the last of them
    // The positions before the record's last two plies, while it stands.
    struct Before {
        int segment = -1;
        long revision = -1;
        int plies = -1;
        std::array<Position, 2> pos{};
        Position after;  // the record's position then
    } before_;
    // An occupancy board's record with a move replaced (a promotion by
    // another piece, a capture by one named as fitting as well) where the
    // moves since could still be made: the position then, while the record
    // stands.
    struct Replacement {
        int ply = 0;
        ChessMove move;
        Position pos;
        double cost = 0;
    };
    std::vector<Replacement> replacements_;
    int replacements_segment_ = -1;
    long replacements_revision_ = -1;
    int replacements_plies_ = -1;
    bool replacing_ = false;  // readings of replacements may be in the beam
    double away_since_ = 0;   // when the board went away
    std::array<BMAP, 8> previous_board_{};

    // When the board last changed, and what it showed then.
    double last_change_ = 0;
    std::array<BMAP, 8> last_board_{};
    BMAP last_occupied_ = 0;
    // A board that reports every change: its latest report, and the change
    // after which a set-up was last looked for on it standing.
    Snapshot standing_board_;
    double stood_since_ = -1;
    Seen seen_;        // of the observation being taken
    double time_ = 0;  // of the latest observation, on the decoder's clock
    double last_time_ = -1;
    double accrued_until_ = -1;  // time up to which standing costs are paid
    double waited_ = 0;          // seconds waited since the last report, paid for already
    double looked_ = -1e9;       // when moves were last looked for from every reading
    double rested_ = -1;         // the board's last change that rested its final hold
    long passed_over_ = 0;
    long misread_ = 0;  // observations the leading reading put down to a misread
    // Moves removed by an unbroken chain of takebacks, with their times: put
    // back if the chain ends at the initial position.
    std::vector<ChessMove> taken_back_;
    std::vector<double> taken_back_times_;
    bool started_ = false;
    bool side_open_ = false;  // the first position's side is not known for sure
};

}  // namespace mh
