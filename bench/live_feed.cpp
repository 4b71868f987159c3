// live_feed [FILE]: writes a game given as its positions (FEN lines or
// position texts, as replay reads them) the way an electronic board reports
// it: the placement after every single change, one FEN placement a line.
// Pieces are lifted and set down one at a time, captures and castling in
// either order, sliders dragged over the squares on their way, and now and
// then a piece touched and put back. The feed for the live follower's tests
// and benchmark.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fen.h"
#include "replay.h"

namespace {

using namespace mh;

class Feed {
public:
    explicit Feed(const Position& start) : board_(start) { write(); }

    void lift(Square sq) {
        const std::uint8_t code = board_.board[static_cast<std::size_t>(sq)];
        put_piece(board_, code_colour(code), code_piece(code), sq);  // toggles it off
        board_.board[static_cast<std::size_t>(sq)] = EMPTY;
        write();
    }
    void set(Square sq, std::uint8_t code) {
        put_piece(board_, code_colour(code), code_piece(code), sq);
        write();
    }
    [[nodiscard]] const Position& board() const { return board_; }
    [[nodiscard]] long lines() const { return lines_; }

private:
    void write() {
        const std::string fen = fen_text(board_);
        out_.append(fen, 0, fen.find(' '));
        out_ += '\n';
        ++lines_;
        if (out_.size() > (1 << 16)) flush();
    }

public:
    void flush() {
        std::cout << out_;
        out_.clear();
    }

private:
    Position board_;
    std::string out_;
    long lines_ = 0;
};

int file_of(Square sq) { return sq / 8; }
int rank_of(Square sq) { return sq % 8; }

bool slider(std::uint8_t code) {
    const Tag piece = code_piece(code);
    return piece == QUEEN || piece == ROOK || piece == BISHOP;
}

// The squares strictly between two squares on one line; empty when they
// are on none.
std::vector<Square> between(Square from, Square to) {
    const int df = file_of(to) - file_of(from);
    const int dr = rank_of(to) - rank_of(from);
    std::vector<Square> squares;
    if (df != 0 && dr != 0 && df != dr && df != -dr) return squares;
    const int sf = (df > 0) - (df < 0);
    const int sr = (dr > 0) - (dr < 0);
    int file = file_of(from) + sf;
    int rank = rank_of(from) + sr;
    while (file != file_of(to) || rank != rank_of(to)) {
        squares.push_back(make_square(file, rank));
        file += sf;
        rank += sr;
    }
    return squares;
}

// Every change from the feed's board to `next`; `step` varies the order.
void move_to(Feed& feed, const Position& next, long step) {
    const Position& now = feed.board();
    const BMAP diff = board_difference(now, next);
    std::vector<Square> lifts;
    std::vector<Square> sets;
    for (BMAP rest = diff; rest;) {
        const Square sq = pop_lowest(rest);
        if (now.board[static_cast<std::size_t>(sq)] != EMPTY) lifts.push_back(sq);
        if (next.board[static_cast<std::size_t>(sq)] != EMPTY) sets.push_back(sq);
    }
    if (step % 2 && !lifts.empty()) {
        std::swap(lifts.front(), lifts.back());
        if (!sets.empty()) std::swap(sets.front(), sets.back());
    }
    // A piece of the side to move touched and put back.
    if (step % 5 == 2) {
        const BMAP others = now.bb[now.side] & ~diff;
        if (others) {
            const Square sq = lowest_square(others);
            const std::uint8_t code = now.board[static_cast<std::size_t>(sq)];
            feed.lift(sq);
            feed.set(sq, code);
        }
    }
    // Each piece that moves is lifted and set down in turn; what is taken
    // goes before or after.
    std::vector<bool> lifted(lifts.size(), false);
    const bool captured_first = step % 3 == 1;
    if (captured_first) {
        for (std::size_t i = 0; i < lifts.size(); ++i) {
            bool moves = false;
            for (const Square to : sets)
                moves |= next.board[static_cast<std::size_t>(to)] ==
                         now.board[static_cast<std::size_t>(lifts[i])];
            if (!moves) {
                feed.lift(lifts[i]);
                lifted[i] = true;
            }
        }
    }
    for (const Square to : sets) {
        const std::uint8_t code = next.board[static_cast<std::size_t>(to)];
        for (std::size_t i = 0; i < lifts.size(); ++i) {
            if (lifted[i] || feed.board().board[static_cast<std::size_t>(lifts[i])] != code)
                continue;
            feed.lift(lifts[i]);
            lifted[i] = true;
            if (slider(code) && step % 4 == 3) {
                for (const Square on_the_way : between(lifts[i], to)) {
                    if (feed.board().board[static_cast<std::size_t>(on_the_way)] != EMPTY) break;
                    feed.set(on_the_way, code);
                    feed.lift(on_the_way);
                }
            }
            break;
        }
        for (std::size_t i = 0; i < lifts.size(); ++i) {
            if (!lifted[i] && lifts[i] == to) {
                feed.lift(to);
                lifted[i] = true;
            }
        }
        if (feed.board().board[static_cast<std::size_t>(to)] == EMPTY ||
            feed.board().board[static_cast<std::size_t>(to)] != code) {
            if (feed.board().board[static_cast<std::size_t>(to)] != EMPTY) feed.lift(to);
            feed.set(to, code);
        }
    }
    for (std::size_t i = 0; i < lifts.size(); ++i)
        if (!lifted[i] && feed.board().board[static_cast<std::size_t>(lifts[i])] != EMPTY &&
            next.board[static_cast<std::size_t>(lifts[i])] == EMPTY)
            feed.lift(lifts[i]);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    std::ifstream file;
    if (argc > 1) {
        file.open(argv[1]);
        if (!file) {
            std::cerr << "live_feed: " << argv[1] << ": cannot open\n";
            return 2;
        }
    }
    SnapshotReader reader(argc > 1 ? file : std::cin);
    Snapshot snapshot;
    if (!reader.next(snapshot)) {
        std::cerr << "live_feed: " << (reader.failed() ? reader.error().reason : "no position")
                  << '\n';
        return 2;
    }
    Feed feed(snapshot.pos);
    long step = 0;
    while (reader.next(snapshot)) move_to(feed, snapshot.pos, step++);
    feed.flush();
    if (reader.failed()) {
        std::cerr << "live_feed: line " << reader.error().line << ": " << reader.error().reason
                  << '\n';
        return 2;
    }
    return 0;
}
