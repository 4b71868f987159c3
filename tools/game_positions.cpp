// game_positions [--fen | --placement | --occupancy] [--changes [--seed N]] [--flip]
//                [--start FEN] [--times] [--random PLIES] [--score FILE] [--uci FILE]
//                [camera and noise options] SCORE|-
// The positions of a game given by its moves in SAN (move numbers, results
// and lines starting with "[" or "#" are skipped): the start, then the
// position after each move, as position texts, or one FEN a line (--fen), or
// the placement field of a FEN alone (--placement), or which squares are
// occupied as a sensor board reports it (--occupancy: 64 cells 0 or 1, a8 to
// h1, "/" between ranks). Makes input for replay.
//   --changes  the game as an electronic board reports it: the board after
//              every piece lifted and every piece set down. Captures take the
//              victim off first or after the mover is lifted, en passant
//              takes the pawn off before or after, castling moves the king
//              or the rook first, sliders are dragged over the squares on
//              their way, and now and then a piece is touched and put back.
//              The choices follow a seed (--seed, default 1): the same seed
//              gives the same output.
//   --flip     boards written from Black's side: rank 1 first, each rank
//              from h to a (in FEN, the placement turned round).
//   --random PLIES  no SCORE: a game of up to PLIES random legal moves (a
//                   pawn promotes to a queen).
//   --score FILE, --uci FILE  the game's moves also written to FILE, in SAN
//              with move numbers and the result, or in UCI on one line.
//   --times    every line (in position texts, the header) after "@SECONDS ":
//              a position every 2 s, or a change every 0.2 to 1.2 s.
//   --bounce P, --brush P, --captures ORDER  with --changes: a square that
//              reads its new state, the old one and the new one again; a
//              neighbouring piece brushed off its square and back while a
//              piece is in the air; the order in which a capture's squares
//              change (mixed, victim-first, any or never-empty).
//   --camera   frames of a camera over the board (placements, times): hands
//              hiding squares, misread squares (--misread P, --square-error
//              P, --persistent P) and what the recogniser knows of each
//              square (--annotate, --hand-misread); --fps F, --still MIN,MAX.
// Every choice follows the seed.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fen.h"
#include "notation.h"
#include "position_text.h"

namespace {

using namespace mh;

constexpr const char* kUsage =
    "Usage: game_positions [--fen | --placement | --occupancy] [--changes [--seed N]] [--flip] "
    "[--start FEN] "
    "SCORE|-\n"
    "       [--random PLIES] [--score FILE] [--uci FILE] [--times]\n"
    "       [--bounce P] [--brush P] [--captures mixed|victim-first|any|never-empty]\n"
    "       [--camera [--fps F] [--still MIN,MAX] [--misread P] [--square-error P]\n"
    "                 [--persistent P] [--annotate [--hand-misread]]]\n";

enum class Form { Text, Fen, Placement, Occupancy };

using Board = std::array<std::uint8_t, 64>;

// Every random choice, from one seeded generator.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    bool chance(std::uint32_t one_in) { return engine_() % one_in == 0; }
    std::uint32_t pick(std::uint32_t count) { return engine_() % count; }
    int pick(int count) { return static_cast<int>(pick(static_cast<std::uint32_t>(count))); }
    int between(int low, int high) { return low + pick(high - low + 1); }
    // True with probability p; nothing is drawn for p 0 or 1.
    bool maybe(double p) {
        if (p <= 0) return false;
        if (p >= 1) return true;
        return static_cast<double>(engine_()) < p * 4294967296.0;
    }

private:
    std::mt19937 engine_;
};

// "@12.400 ": a time in milliseconds as seconds.
void append_time(std::string& out, std::int64_t ms) {
    out += '@';
    out += std::to_string(ms / 1000);
    out += '.';
    const auto fraction = static_cast<int>(ms % 1000);
    out += static_cast<char>('0' + fraction / 100);
    out += static_cast<char>('0' + fraction / 10 % 10);
    out += static_cast<char>('0' + fraction % 10);
    out += ' ';
}

// Writes positions in the chosen form and from the chosen side, each after
// its time when times are on.
class Writer {
public:
    Writer(Form form, bool flip, bool times) : form_(form), flip_(flip), times_(times) {}

    void write(const Position& pos, std::string_view caption, std::int64_t ms) {
        if (times_) append_time(out_, ms);
        if (form_ == Form::Occupancy) {
            for (int row = 0; row < 8; ++row) {
                if (row > 0) out_ += '/';
                for (int file = 0; file < 8; ++file) {
                    const Square sq = make_square(flip_ ? 7 - file : file, flip_ ? row : 7 - row);
                    out_ += pos.board[sq] == EMPTY ? '0' : '1';
                }
            }
            out_ += '\n';
        } else if (form_ == Form::Text) {
            text_.side_word = pos.side == WHITE ? "WHITE" : "BLACK";
            for (int row = 0; row < 8; ++row)
                for (int file = 0; file < 8; ++file)
                    text_.cells[static_cast<std::size_t>(row * 8 + file)] =
                        tag_to_letter(pos.board[make_square(file, 7 - row)]);
            if (flip_) std::reverse(text_.cells.begin(), text_.cells.end());
            append_position_text(out_, caption, text_);
        } else {
            std::string fen = fen_text(pos);
            const std::size_t placement_end = fen.find(' ');
            if (form_ == Form::Placement) fen.resize(placement_end);
            if (flip_) std::reverse(fen.begin(), fen.begin() + static_cast<long>(placement_end));
            out_ += fen;
            out_ += '\n';
        }
        if (out_.size() > (1 << 16)) flush();
    }
    // A line made by the caller, after its time.
    void write_line(std::string_view line, std::int64_t ms) {
        append_time(out_, ms);
        out_ += line;
        out_ += '\n';
        if (out_.size() > (1 << 16)) flush();
    }
    void flush() {
        std::cout.write(out_.data(), static_cast<std::streamsize>(out_.size()));
        out_.clear();
    }

private:
    Form form_;
    bool flip_;
    bool times_;
    PositionText text_;
    std::string out_;
};

// The order in which a capture's squares change.
enum class Captures { Mixed, VictimFirst, Any, NeverEmpty };
enum class CaptureStep { VictimFirst, AfterLift, NeverEmpty };

CaptureStep capture_step(Captures order, Random& random) {
    switch (order) {
        case Captures::Mixed:
            return random.chance(2) ? CaptureStep::VictimFirst : CaptureStep::AfterLift;
        case Captures::VictimFirst: return CaptureStep::VictimFirst;
        case Captures::Any: return static_cast<CaptureStep>(random.pick(3));
        case Captures::NeverEmpty: break;
    }
    return CaptureStep::NeverEmpty;
}

// One square of a non-empty set, chosen at random.
Square pick_square(BMAP set, Random& random) {
    for (int skip = random.pick(count_squares(set)); skip > 0; --skip) set &= set - 1;
    return lowest_square(set);
}

// The noise of a sensor board's reports.
struct ChangeNoise {
    double bounce = 0;  // chance that a change reads new, old, new
    double brush = 0;   // chance per move that a neighbour is brushed off and back
    Captures captures = Captures::Mixed;
};

// Writes each move as the boards a sensor board reports while it is made.
class Changes {
public:
    Changes(Writer& writer, Random& random, const ChangeNoise& noise, bool occupancy, bool times)
        : writer_(writer), random_(random), noise_(noise), occupancy_(occupancy), times_(times) {}

    // The boards between pos (written already) and play(pos, move), which the
    // last change makes and the caller writes at time().
    void write(const Position& pos, ChessMove move, const std::string& caption) {
        before_ = pos;
        held_ = false;
        caption_ = caption;
        board_ = pos.board;
        const Square from = move.from();
        const Square to = move.to();
        const std::uint8_t mover = pos.board[from];
        const std::uint8_t placed =
            move.is_promotion() ? piece_code(pos.side, move.promotion_piece()) : mover;
        brush_ = random_.maybe(noise_.brush);
        near_ = (king_attacks(from) | king_attacks(to)) & ~square_bb(from) & ~square_bb(to);

        if (random_.chance(8)) {  // a piece touched and put back
            BMAP own = pos.bb[pos.side];
            for (std::uint32_t skip = random_.pick(static_cast<std::uint32_t>(std::popcount(own)));
                 skip > 0; --skip)
                own &= own - 1;
            const Square touched = lowest_square(own);
            lift(touched);
            put(touched, pos.board[touched]);
        }
        if (move.kind() == ChessMove::CASTLING) {
            const int rank = rank_of(from);
            const bool kingside = file_of(to) > file_of(from);
            const Square rook_from = make_square(kingside ? 7 : 0, rank);
            const Square rook_to = make_square(kingside ? 5 : 3, rank);
            near_ &= ~square_bb(rook_from) & ~square_bb(rook_to);
            const bool rook_first = random_.chance(2);
            if (rook_first) step(rook_from, rook_to);
            step(from, to);
            if (!rook_first) step(rook_from, rook_to);
        } else if (move.kind() == ChessMove::EN_PASSANT) {
            const Square victim = make_square(file_of(to), rank_of(from));
            near_ &= ~square_bb(victim);
            const bool victim_first = random_.chance(2);
            if (victim_first) lift(victim);
            step(from, to);
            if (!victim_first) lift(victim);
        } else {
            const bool capture = pos.board[to] != EMPTY;
            const CaptureStep order =
                capture ? capture_step(noise_.captures, random_) : CaptureStep::NeverEmpty;
            if (capture && order == CaptureStep::VictimFirst) lift(to);
            lift(from);
            brush();
            const Tag piece = code_piece(mover);
            if ((piece == BISHOP || piece == ROOK || piece == QUEEN) && random_.chance(2)) {
                // Dragged: set down and lifted on each square on the way.
                const int file_step = (file_of(to) > file_of(from)) - (file_of(to) < file_of(from));
                const int rank_step = (rank_of(to) > rank_of(from)) - (rank_of(to) < rank_of(from));
                for (Square sq = from + file_step * 8 + rank_step; sq != to;
                     sq += file_step * 8 + rank_step) {
                    put(sq, mover);
                    lift(sq);
                }
            }
            if (capture && order == CaptureStep::AfterLift) lift(to);
            if (capture && order == CaptureStep::NeverEmpty && occupancy_)
                board_[to] = placed;  // the square never reads empty: nothing to report
            else
                put(to, placed);
        }
    }
    // The time of the last change, in milliseconds.
    [[nodiscard]] std::int64_t time() const { return time_; }

private:
    enum class Gap { Change, Bounce, Brush };

    void step(Square from, Square to) {
        const std::uint8_t piece = board_[from];
        lift(from);
        brush();
        put(to, piece);
    }
    void lift(Square sq) { change(sq, EMPTY, "lift ", "set "); }
    void put(Square sq, std::uint8_t piece) { change(sq, piece, "set ", "lift "); }
    // A square changed, and perhaps bounced back and forth once.
    void change(Square sq, std::uint8_t code, const char* verb, const char* undone) {
        const std::uint8_t old = board_[sq];
        board_[sq] = code;
        report(verb + square_text(sq), Gap::Change);
        if (random_.maybe(noise_.bounce)) {
            board_[sq] = old;
            report(undone + square_text(sq), Gap::Bounce);
            board_[sq] = code;
            report(verb + square_text(sq), Gap::Bounce);
        }
    }
    // Once a move: a piece beside the moving one knocked off its square and
    // put back, when the move is to brush one.
    void brush() {
        if (!brush_) return;
        brush_ = false;
        BMAP standing = 0;
        for (BMAP near = near_; near != 0;) {
            const Square sq = pop_lowest(near);
            if (board_[sq] != EMPTY) standing |= square_bb(sq);
        }
        if (standing == 0) return;
        const Square sq = pick_square(standing, random_);
        const std::uint8_t piece = board_[sq];
        board_[sq] = EMPTY;
        report("brush " + square_text(sq), Gap::Brush);
        board_[sq] = piece;
        report("back " + square_text(sq), Gap::Brush);
    }
    // The board as it stands, with the side to move of the position before
    // the move and what rights the placement still allows. Each is written
    // when the next comes: the last is the position after the move.
    void report(const std::string& what, Gap gap) {
        if (held_) writer_.write(seen_, caption_ + ", " + what_, time_);
        held_ = true;
        what_ = what;
        if (times_) {
            switch (gap) {
                case Gap::Change: time_ += random_.between(200, 1200); break;
                case Gap::Bounce: time_ += random_.between(20, 80); break;
                case Gap::Brush: time_ += random_.between(100, 500); break;
            }
        }
        Position& seen = seen_;
        seen = empty_position();
        for (Square sq = 0; sq < 64; ++sq)
            if (board_[sq] != EMPTY)
                put_piece(seen, code_colour(board_[sq]), code_piece(board_[sq]), sq);
        seen.side = before_.side;
        seen.castling = before_.castling & castling_from_placement(seen);
        seen.halfmove = before_.halfmove;
        seen.fullmove = before_.fullmove;
    }

    Writer& writer_;
    Random& random_;
    ChangeNoise noise_;
    bool occupancy_;
    bool times_;
    Position before_;
    std::string caption_;
    Board board_{};
    bool held_ = false;
    Position seen_;
    std::string what_;
    std::int64_t time_ = 0;
    bool brush_ = false;
    BMAP near_ = 0;  // squares a brush may touch: beside the move, not part of it
};

// What a camera and its recogniser make of the board.
struct CameraOptions {
    double fps = 5;
    int still_min = 5;  // frames a position stands, at least and at most
    int still_max = 25;
    double misread = 0;       // chance that a frame has one misread square
    double square_error = 0;  // chance for each occupied square of a frame
    double persistent = 0;    // chance that a standing position has one square always misread
    bool annotate = false;
    bool hand_misread = false;
    Captures captures = Captures::Mixed;
};

// Writes a game as the frames of a camera over the board: each position
// stands a while, and every piece that moves is lifted and set down by a
// hand that hides the square and some beside it.
class Camera {
public:
    Camera(Writer& writer, Random& random, const CameraOptions& options, bool flip)
        : writer_(writer), random_(random), options_(options), flip_(flip) {}

    // The frames of a position standing on the board.
    void stand(const Board& board) {
        Square stuck = NO_SQUARE;
        std::uint8_t stuck_reading = EMPTY;
        if (random_.maybe(options_.persistent)) {
            stuck = misread_square(board, 0);
            stuck_reading = wrong_reading(board[stuck]);
        }
        for (int count = random_.between(options_.still_min, options_.still_max); count > 0;
             --count)
            frame(board, 0, stuck, stuck_reading);
    }
    // The frames from the position pos (standing) until play(pos, move)
    // stands: each piece lifted and set down under a hand, the board with
    // the piece in the air between.
    void move(const Position& pos, ChessMove move) {
        const Square from = move.from();
        const Square to = move.to();
        const std::uint8_t placed =
            move.is_promotion() ? piece_code(pos.side, move.promotion_piece()) : pos.board[from];
        struct Change {
            Square sq;
            std::uint8_t code;
        };
        std::vector<Change> changes;
        if (move.kind() == ChessMove::CASTLING) {
            const int rank = rank_of(from);
            const bool kingside = file_of(to) > file_of(from);
            const Square rook_from = make_square(kingside ? 7 : 0, rank);
            const Square rook_to = make_square(kingside ? 5 : 3, rank);
            const bool rook_first = random_.chance(2);
            for (int piece = 0; piece < 2; ++piece) {
                const bool rook = (piece == 0) == rook_first;
                const Square origin = rook ? rook_from : from;
                changes.push_back({origin, EMPTY});
                changes.push_back({rook ? rook_to : to, pos.board[origin]});
            }
        } else if (move.kind() == ChessMove::EN_PASSANT) {
            const Square victim = make_square(file_of(to), rank_of(from));
            const bool victim_first = random_.chance(2);
            if (victim_first) changes.push_back({victim, EMPTY});
            changes.push_back({from, EMPTY});
            changes.push_back({to, placed});
            if (!victim_first) changes.push_back({victim, EMPTY});
        } else {
            const bool capture = pos.board[to] != EMPTY;
            const CaptureStep order =
                capture ? capture_step(options_.captures, random_) : CaptureStep::NeverEmpty;
            if (capture && order == CaptureStep::VictimFirst) changes.push_back({to, EMPTY});
            changes.push_back({from, EMPTY});
            if (capture && order == CaptureStep::AfterLift) changes.push_back({to, EMPTY});
            changes.push_back({to, placed});  // never empty: swept off under the hand
        }
        Board board = pos.board;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            hand(board, changes[i].sq);
            board[changes[i].sq] = changes[i].code;
            if (i + 1 < changes.size())
                for (int count = random_.between(1, 3); count > 0; --count)
                    frame(board, 0, NO_SQUARE, EMPTY);
        }
    }

private:
    // 1 to 3 frames of a hand over sq and 0 to 2 squares beside it.
    void hand(const Board& board, Square sq) {
        BMAP covered = square_bb(sq);
        BMAP around = king_attacks(sq);
        for (int count = random_.between(0, 2); count > 0; --count) {
            const Square near = pick_square(around, random_);
            covered |= square_bb(near);
            around &= ~square_bb(near);
        }
        for (int count = random_.between(1, 3); count > 0; --count)
            frame(board, covered, NO_SQUARE, EMPTY);
    }

    // One frame of the board: the hand's squares read as empty or a wrong
    // piece, then the misreads, then the annotations.
    void frame(const Board& board, BMAP hand, Square stuck, std::uint8_t stuck_reading) {
        Board seen = board;
        std::array<std::string, 64> notes;
        for (BMAP left = hand; left != 0;) {
            const Square sq = pop_lowest(left);
            seen[sq] = random_.chance(4) ? wrong_piece(board[sq]) : EMPTY;
            if (!options_.annotate) continue;
            if (!options_.hand_misread)
                notes[sq].push_back('?');
            else if (seen[sq] != board[sq] && random_.chance(2))
                notes[sq] = misread_note(seen[sq], board[sq]);
        }
        const auto misread = [&](Square sq, std::uint8_t reading) {
            seen[sq] = reading;
            if (options_.annotate) notes[sq] = misread_note(reading, board[sq]);
        };
        if (stuck != NO_SQUARE) misread(stuck, stuck_reading);
        if (random_.maybe(options_.misread)) {
            const Square sq = misread_square(board, hand);
            if (sq != NO_SQUARE) misread(sq, wrong_reading(board[sq]));
        }
        for (Square sq = 0; sq < 64 && options_.square_error > 0; ++sq)
            if (board[sq] != EMPTY && !has_square(hand, sq) && random_.maybe(options_.square_error))
                misread(sq, wrong_reading(board[sq]));
        for (Square sq = 0; sq < 64 && options_.annotate; ++sq)
            if (board[sq] != EMPTY && seen[sq] == board[sq] && notes[sq].empty() &&
                !has_square(hand, sq) && random_.maybe(0.02))
                notes[sq] = sure_note(board[sq]);

        line_.clear();
        for (int row = 0; row < 8; ++row) {
            if (row > 0) line_ += '/';
            int empties = 0;
            for (int file = 0; file < 8; ++file) {
                const Square sq = make_square(flip_ ? 7 - file : file, flip_ ? row : 7 - row);
                if (seen[sq] == EMPTY) {
                    ++empties;
                    continue;
                }
                if (empties > 0) line_ += static_cast<char>('0' + empties);
                empties = 0;
                line_ += tag_to_letter(seen[sq]);
            }
            if (empties > 0) line_ += static_cast<char>('0' + empties);
        }
        for (int cell = 0; cell < 64; ++cell) {
            const Square sq = flip_ ? cell_square(63 - cell) : cell_square(cell);
            if (notes[sq].empty()) continue;
            line_ += ' ';
            line_ += square_text(sq);
            line_ += '=';
            line_ += notes[sq];
        }
        writer_.write_line(line_, std::llround(static_cast<double>(frames_) * 1000 / options_.fps));
        ++frames_;
    }

    // A square to misread: mostly an occupied one, else any; not under the
    // hand (NO_SQUARE when the hand covers every candidate).
    Square misread_square(const Board& board, BMAP hand) {
        BMAP candidates = ~hand;
        if (!random_.chance(4)) {
            BMAP occupied = 0;
            for (Square sq = 0; sq < 64; ++sq)
                if (board[sq] != EMPTY) occupied |= square_bb(sq);
            if ((occupied & ~hand) != 0) candidates = occupied & ~hand;
        }
        return candidates == 0 ? NO_SQUARE : pick_square(candidates, random_);
    }
    // What a recogniser takes a square's content for when it errs: a piece
    // as empty, as one of its look-alikes (bishop, knight and pawn; king and
    // queen) or in the other colour; an empty square as a pawn.
    std::uint8_t wrong_reading(std::uint8_t code) {
        if (code == EMPTY) return piece_code(random_.chance(2) ? WHITE : BLACK, PAWN);
        const Tag colour = code_colour(code);
        const Tag piece = code_piece(code);
        const int kind = random_.pick(4);
        if (kind == 0) return EMPTY;
        if (kind == 1) return piece_code(colour == WHITE ? BLACK : WHITE, piece);
        if (piece == KING || piece == QUEEN)
            return piece_code(colour, piece == KING ? QUEEN : KING);
        if (piece == ROOK)
            return kind == 2 ? EMPTY : piece_code(colour == WHITE ? BLACK : WHITE, piece);
        constexpr Tag kLookAlikes[] = {BISHOP, KNIGHT, PAWN};
        Tag other = kLookAlikes[random_.pick(2)];
        if (other == piece) other = PAWN;
        return piece_code(colour, other);
    }
    // Any piece but the one there: what a hand looks like.
    std::uint8_t wrong_piece(std::uint8_t code) {
        // The twelve piece codes are KING..PAWN and BLACK_OFFSET + KING..PAWN.
        const auto first = static_cast<int>(KING);
        if (code == EMPTY) return static_cast<std::uint8_t>(first + random_.pick(12));
        int other = first + random_.pick(11);
        if (other >= code) ++other;
        return static_cast<std::uint8_t>(other);
    }

    // ".80", "1.00": a probability in hundredths.
    static void append_probability(std::string& out, int hundredths) {
        if (hundredths >= 100) {
            out += "1.00";
            return;
        }
        out += '.';
        out += static_cast<char>('0' + hundredths / 10);
        out += static_cast<char>('0' + hundredths % 10);
    }
    static void append_class(std::string& out, std::uint8_t code, int hundredths) {
        if (!out.empty()) out += ',';
        out += tag_to_letter(code);
        append_probability(out, hundredths);
    }
    // A misread square's classes: what was read on top, the truth next with
    // most of the rest, perhaps a third class with what remains.
    std::string misread_note(std::uint8_t reading, std::uint8_t truth) {
        const int top = random_.between(45, 80);
        const int rest = 100 - top;
        const int second =
            std::clamp((rest * random_.between(60, 95) + 50) / 100, 1, std::min(rest, top - 1));
        std::string note;
        append_class(note, reading, top);
        append_class(note, truth, second);
        if (rest > second) {
            // Any of the thirteen classes but those two.
            std::array<std::uint8_t, 13> others{};
            int count = 0;
            for (int code = KING; code <= BLACK_OFFSET + PAWN; ++code)
                if (code != reading && code != truth)
                    others[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(code);
            if (reading != EMPTY && truth != EMPTY)
                others[static_cast<std::size_t>(count++)] = EMPTY;
            append_class(note, others[static_cast<std::size_t>(random_.pick(count))],
                         rest - second);
        }
        return note;
    }
    // A square read right, with a look-alike as the one alternative.
    std::string sure_note(std::uint8_t truth) {
        const int top = random_.between(55, 95);
        std::string note;
        append_class(note, truth, top);
        append_class(note, wrong_reading(truth), 100 - top);
        return note;
    }

    Writer& writer_;
    Random& random_;
    CameraOptions options_;
    bool flip_;
    std::int64_t frames_ = 0;
    std::string line_;
};

// The moves of a game written out: SAN with move numbers and the result,
// wrapped as in PGN, and UCI on one line.
class Score {
public:
    void add(const Position& pos, ChessMove move, const std::string& san) {
        std::string word;
        if (pos.side == WHITE || plies_ == 0)
            word = std::to_string(pos.fullmove) + (pos.side == WHITE ? ". " : "... ");
        word += san;
        append_word(word);
        if (plies_ > 0) uci_ += ' ';
        uci_ += uci_text(move);
        ++plies_;
    }
    // The SAN text, ended by the result of the position reached.
    [[nodiscard]] std::string san(const Position& end) const {
        std::string result = "*";
        const GameStatus status = game_status(end);
        if (status == GameStatus::Checkmate) result = end.side == WHITE ? "0-1" : "1-0";
        if (status == GameStatus::Stalemate) result = "1/2-1/2";
        std::string text = san_;
        std::size_t width = line_width_;
        if (width > 0 && width + 1 + result.size() > kWidth) {
            text += '\n';
            width = 0;
        }
        if (width > 0) text += ' ';
        return text + result + '\n';
    }
    [[nodiscard]] std::string uci() const { return uci_ + '\n'; }

private:
    static constexpr std::size_t kWidth = 79;

    void append_word(const std::string& word) {
        // A move number stays with its move.
        if (line_width_ > 0 && line_width_ + 1 + word.size() > kWidth) {
            san_ += '\n';
            line_width_ = 0;
        }
        if (line_width_ > 0) {
            san_ += ' ';
            ++line_width_;
        }
        san_ += word;
        line_width_ += word.size();
    }

    std::string san_;
    std::string uci_;
    std::size_t line_width_ = 0;
    int plies_ = 0;
};

// A score word without its move number ("12." or "12..." alone or before a move).
std::string_view without_number(std::string_view word) {
    std::size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
    std::size_t dots = digits;
    while (dots < word.size() && word[dots] == '.') ++dots;
    return digits > 0 && dots > digits ? word.substr(dots) : word;
}

// A whole number option value.
bool read_whole(std::string_view text, std::uint32_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}
// A decimal option value.
bool read_number(std::string_view text, double& value) {
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// A file an option names, for the moves of the game: created before
// anything is written, filled at the end.
class MovesFile {
public:
    explicit MovesFile(std::string path) : path_(std::move(path)) {}

    bool create() {
        if (!path_.empty()) file_.open(path_, std::ios::binary);
        return path_.empty() || file_.is_open();
    }
    bool fill(const std::string& text) {
        if (path_.empty()) return true;
        file_ << text;
        file_.close();
        return static_cast<bool>(file_);
    }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    std::ofstream file_;
};

}  // namespace

int main(int argc, char* argv[]) {
    Form form = Form::Text;
    bool changes = false;
    bool flip = false;
    bool times = false;
    bool camera = false;
    std::uint32_t seed = 1;
    std::uint32_t random_plies = 0;
    bool random_game = false;
    std::string start_fen;
    std::string path;
    std::string score_path;
    std::string uci_path;
    ChangeNoise noise;
    bool change_noise = false;  // an option that only --changes (or --captures, --camera) uses
    std::string change_option;
    CameraOptions camera_options;
    std::string camera_option;  // the last option that needs --camera
    bool captures_asked = false;
    const auto fail = [](std::string_view option, std::string_view text, std::string_view what) {
        std::cerr << "game_positions: " << option << ": \"" << text << "\" is " << what << '\n';
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--fen" && form == Form::Text) {
            form = Form::Fen;
        } else if (arg == "--placement" && form == Form::Text) {
            form = Form::Placement;
        } else if (arg == "--occupancy" && form == Form::Text) {
            form = Form::Occupancy;
        } else if (arg == "--changes") {
            changes = true;
        } else if (arg == "--flip") {
            flip = true;
        } else if (arg == "--seed" && has_value) {
            const std::string_view text = argv[++i];
            if (!read_whole(text, seed)) return fail(arg, text, "not a whole number");
        } else if (arg == "--start" && has_value) {
            start_fen = argv[++i];
        } else if (arg == "--times") {
            times = true;
        } else if (arg == "--camera") {
            camera = true;
        } else if (arg == "--annotate" || arg == "--hand-misread") {
            (arg == "--annotate" ? camera_options.annotate : camera_options.hand_misread) = true;
            if (arg == "--annotate" && camera_option.empty()) camera_option = arg;
        } else if (arg == "--random" && has_value) {
            const std::string_view text = argv[++i];
            if (!read_whole(text, random_plies)) return fail(arg, text, "not a whole number");
            random_game = true;
        } else if ((arg == "--score" || arg == "--uci") && has_value) {
            (arg == "--score" ? score_path : uci_path) = argv[++i];
        } else if (arg == "--captures" && has_value) {
            const std::string_view text = argv[++i];
            if (text == "mixed")
                noise.captures = Captures::Mixed;
            else if (text == "victim-first")
                noise.captures = Captures::VictimFirst;
            else if (text == "any")
                noise.captures = Captures::Any;
            else if (text == "never-empty")
                noise.captures = Captures::NeverEmpty;
            else
                return fail(arg, text, "not mixed, victim-first, any or never-empty");
            camera_options.captures = noise.captures;
            captures_asked = true;
        } else if ((arg == "--bounce" || arg == "--brush" || arg == "--misread" ||
                    arg == "--square-error" || arg == "--persistent") &&
                   has_value) {
            const std::string_view text = argv[++i];
            double p = 0;
            if (!read_number(text, p) || p < 0 || p > 1)
                return fail(arg, text, "not a chance from 0 to 1");
            if (arg == "--bounce" || arg == "--brush") {
                (arg == "--bounce" ? noise.bounce : noise.brush) = p;
                change_noise = true;
                change_option = arg;
            } else {
                (arg == "--misread"        ? camera_options.misread
                 : arg == "--square-error" ? camera_options.square_error
                                           : camera_options.persistent) = p;
                camera_option = arg;
            }
        } else if (arg == "--fps" && has_value) {
            const std::string_view text = argv[++i];
            if (!read_number(text, camera_options.fps) || camera_options.fps <= 0 ||
                camera_options.fps > 1000)
                return fail(arg, text, "not a number of frames a second above 0, at most 1000");
            camera_option = arg;
        } else if (arg == "--still" && has_value) {
            const std::string_view text = argv[++i];
            const std::size_t comma = text.find(',');
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            if (comma == std::string_view::npos || !read_whole(text.substr(0, comma), low) ||
                !read_whole(text.substr(comma + 1), high) || low < 1 || low > high || high > 100000)
                return fail(arg, text, "not MIN,MAX frames with 1 <= MIN <= MAX <= 100000");
            camera_options.still_min = static_cast<int>(low);
            camera_options.still_max = static_cast<int>(high);
            camera_option = arg;
        } else if (path.empty() && !random_game) {
            path = arg;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (random_game && !path.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (path.empty() && !random_game) {
        std::cerr << kUsage;
        return 2;
    }
    const auto needs = [](std::string_view option, std::string_view what) {
        std::cerr << "game_positions: " << option << " needs " << what << '\n';
        return 2;
    };
    if (camera && (changes || form == Form::Fen || form == Form::Occupancy)) {
        std::cerr << "game_positions: --camera writes placements of its own: not with --fen, "
                     "--occupancy or --changes\n";
        return 2;
    }
    if (!camera && !camera_option.empty()) return needs(camera_option, "--camera");
    if (camera_options.hand_misread && !camera_options.annotate)
        return needs("--hand-misread", "--annotate");
    if (!changes && change_noise) return needs(change_option, "--changes");
    if (!changes && !camera && captures_asked) return needs("--captures", "--changes or --camera");

    MovesFile score_file(score_path);
    MovesFile uci_file(uci_path);
    for (MovesFile* moves_file : {&score_file, &uci_file}) {
        if (!moves_file->create()) {
            std::cerr << "game_positions: " << moves_file->path() << ": cannot be created\n";
            return 2;
        }
    }
    std::ifstream file;
    if (!path.empty() && path != "-") {
        file.open(path);
        if (!file) {
            std::cerr << "game_positions: " << path << ": cannot open\n";
            return 2;
        }
    }
    std::istream& in = path == "-" ? std::cin : file;

    Position pos = initial_position();
    if (!start_fen.empty()) {
        std::string why;
        const std::optional<Position> start = position_from_fen(start_fen, &why);
        if (!start) {
            std::cerr << "game_positions: --start: " << why << '\n';
            return 2;
        }
        pos = *start;
    }
    Random random(seed);
    // A random game is drawn whole first: the same seed gives the same game
    // whatever is made of it.
    std::vector<ChessMove> random_moves;
    for (Position at = pos; random_moves.size() < random_plies;) {
        MoveList legal;
        generate_legal(at, legal);
        if (legal.size() == 0) break;
        // A pawn promotes to a queen, as in nearly every game.
        std::vector<ChessMove> choices;
        for (std::size_t i = 0; i < static_cast<std::size_t>(legal.size()); ++i) {
            const ChessMove move = legal.moves[i];
            if (!move.is_promotion() || move.promotion_piece() == QUEEN) choices.push_back(move);
        }
        random_moves.push_back(choices[static_cast<std::size_t>(
            random.pick(static_cast<std::uint32_t>(choices.size())))]);
        at = play(at, random_moves.back());
    }

    Writer writer(camera ? Form::Placement : form, flip, times || camera);
    Changes steps(writer, random, noise, form == Form::Occupancy, times);
    Camera frames(writer, random, camera_options, flip);
    Score score;
    std::int64_t plain_time = 0;
    if (camera)
        frames.stand(pos.board);
    else
        writer.write(pos, "start", 0);
    const auto next_move = [&](ChessMove move) {
        std::string caption = std::to_string(pos.fullmove) + (pos.side == WHITE ? ". " : "... ");
        const std::string san = san_text(pos, move);
        caption += san;
        score.add(pos, move, san);
        if (camera) {
            frames.move(pos, move);
            pos = play(pos, move);
            frames.stand(pos.board);
            return;
        }
        if (changes) steps.write(pos, move, caption);
        pos = play(pos, move);
        plain_time += 2000;
        writer.write(pos, caption, changes ? steps.time() : plain_time);
    };

    for (const ChessMove move : random_moves) next_move(move);
    std::string line;
    while (!random_game && std::getline(in, line)) {
        if (!line.empty() && (line.front() == '[' || line.front() == '#')) continue;
        std::size_t at = 0;
        while (at < line.size()) {
            const std::size_t begin = line.find_first_not_of(" \t\r", at);
            if (begin == std::string::npos) break;
            std::size_t end = line.find_first_of(" \t\r", begin);
            if (end == std::string::npos) end = line.size();
            at = end;
            const std::string_view word =
                without_number(std::string_view(line).substr(begin, end - begin));
            if (word.empty() || word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*")
                continue;
            std::string why;
            const std::optional<ChessMove> move = move_from_san(pos, word, &why);
            if (!move) {
                writer.flush();
                std::cerr << "game_positions: " << path << ": " << why << '\n';
                return 2;
            }
            next_move(*move);
        }
    }
    writer.flush();
    for (auto [moves_file, text] :
         {std::pair{&score_file, score.san(pos)}, {&uci_file, score.uci()}}) {
        if (!moves_file->fill(text)) {
            std::cerr << "game_positions: " << moves_file->path() << ": cannot be written\n";
            return 2;
        }
    }
    return 0;
}
