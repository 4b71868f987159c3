// game_positions [--fen | --placement | --occupancy] [--changes [--seed N]] [--flip]
//                [--start FEN] SCORE|-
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
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

#include "fen.h"
#include "notation.h"
#include "position_text.h"

namespace {

using namespace mh;

constexpr const char* kUsage =
    "Usage: game_positions [--fen | --placement | --occupancy] [--changes [--seed N]] [--flip] "
    "[--start FEN] "
    "SCORE|-\n";

enum class Form { Text, Fen, Placement, Occupancy };

// Writes positions in the chosen form and from the chosen side.
class Writer {
public:
    Writer(Form form, bool flip) : form_(form), flip_(flip) {}

    void write(const Position& pos, std::string_view caption) {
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
    void flush() {
        std::cout.write(out_.data(), static_cast<std::streamsize>(out_.size()));
        out_.clear();
    }

private:
    Form form_;
    bool flip_;
    PositionText text_;
    std::string out_;
};

// Writes each move as the boards a sensor board reports while it is made.
class Changes {
public:
    Changes(Writer& writer, std::uint32_t seed) : writer_(writer), random_(seed) {}

    // The boards between pos (written already) and play(pos, move), which the
    // last change makes and the caller writes.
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

        if (chance(8)) {  // a piece touched and put back
            BMAP own = pos.bb[pos.side];
            for (std::uint32_t skip = pick(static_cast<std::uint32_t>(std::popcount(own)));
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
            const bool rook_first = chance(2);
            if (rook_first) step(rook_from, rook_to);
            step(from, to);
            if (!rook_first) step(rook_from, rook_to);
        } else if (move.kind() == ChessMove::EN_PASSANT) {
            const Square victim = make_square(file_of(to), rank_of(from));
            const bool victim_first = chance(2);
            if (victim_first) lift(victim);
            step(from, to);
            if (!victim_first) lift(victim);
        } else {
            const bool capture = pos.board[to] != EMPTY;
            const bool victim_first = capture && chance(2);
            if (victim_first) lift(to);
            lift(from);
            const Tag piece = code_piece(mover);
            if ((piece == BISHOP || piece == ROOK || piece == QUEEN) && chance(2)) {
                // Dragged: set down and lifted on each square on the way.
                const int file_step = (file_of(to) > file_of(from)) - (file_of(to) < file_of(from));
                const int rank_step = (rank_of(to) > rank_of(from)) - (rank_of(to) < rank_of(from));
                for (Square sq = from + file_step * 8 + rank_step; sq != to;
                     sq += file_step * 8 + rank_step) {
                    put(sq, mover);
                    lift(sq);
                }
            }
            if (capture && !victim_first) lift(to);
            put(to, placed);
        }
    }

private:
    bool chance(std::uint32_t one_in) { return random_() % one_in == 0; }
    std::uint32_t pick(std::uint32_t count) { return random_() % count; }

    void step(Square from, Square to) {
        const std::uint8_t piece = board_[from];
        lift(from);
        put(to, piece);
    }
    void lift(Square sq) {
        board_[sq] = EMPTY;
        report("lift " + square_text(sq));
    }
    void put(Square sq, std::uint8_t piece) {
        board_[sq] = piece;
        report("set " + square_text(sq));
    }
    // The board as it stands, with the side to move of the position before
    // the move and what rights the placement still allows. Each is written
    // when the next comes: the last is the position after the move.
    void report(const std::string& what) {
        if (held_) writer_.write(seen_, caption_ + ", " + what_);
        held_ = true;
        what_ = what;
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
    std::mt19937 random_;
    Position before_;
    std::string caption_;
    std::array<std::uint8_t, 64> board_{};
    bool held_ = false;
    Position seen_;
    std::string what_;
};

// A score word without its move number ("12." or "12..." alone or before a move).
std::string_view without_number(std::string_view word) {
    std::size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
    std::size_t dots = digits;
    while (dots < word.size() && word[dots] == '.') ++dots;
    return digits > 0 && dots > digits ? word.substr(dots) : word;
}

}  // namespace

int main(int argc, char* argv[]) {
    Form form = Form::Text;
    bool changes = false;
    bool flip = false;
    std::uint32_t seed = 1;
    std::string start_fen;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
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
        } else if (arg == "--seed" && i + 1 < argc) {
            const std::string_view text = argv[++i];
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (ec != std::errc{} || end != text.data() + text.size()) {
                std::cerr << "game_positions: --seed: \"" << text << "\" is not a whole number\n";
                return 2;
            }
        } else if (arg == "--start" && i + 1 < argc) {
            start_fen = argv[++i];
        } else if (path.empty()) {
            path = arg;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream file;
    if (path != "-") {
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
    Writer writer(form, flip);
    Changes steps(writer, seed);
    writer.write(pos, "start");

    std::string line;
    while (std::getline(in, line)) {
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
            std::string caption =
                std::to_string(pos.fullmove) + (pos.side == WHITE ? ". " : "... ");
            caption += san_text(pos, *move);
            if (changes) steps.write(pos, *move, caption);
            pos = play(pos, *move);
            writer.write(pos, caption);
        }
    }
    writer.flush();
    return 0;
}
