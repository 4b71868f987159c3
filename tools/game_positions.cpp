// game_positions [--fen] [--start FEN] SCORE|-: the positions of a game given
// by its moves in SAN (move numbers, results and lines starting with "[" or
// "#" are skipped): the start, then the position after each move, as
// position texts or, with --fen, one FEN a line. Makes input for replay.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "fen.h"
#include "notation.h"

namespace {

using namespace mh;

void print_text(const Position& pos, const std::string& caption) {
    std::cout << caption << " >" << (pos.side == WHITE ? "WHITE" : "BLACK") << '\n';
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file)
            std::cout << tag_to_letter(pos.board[make_square(file, rank)]);
        std::cout << '\n';
    }
}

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
    bool fen = false;
    std::string start_fen;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--fen") {
            fen = true;
        } else if (arg == "--start" && i + 1 < argc) {
            start_fen = argv[++i];
        } else if (path.empty()) {
            path = arg;
        } else {
            std::cerr << "Usage: game_positions [--fen] [--start FEN] SCORE|-\n";
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << "Usage: game_positions [--fen] [--start FEN] SCORE|-\n";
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
    auto emit = [&](const std::string& caption) {
        if (fen)
            std::cout << fen_text(pos) << '\n';
        else
            print_text(pos, caption);
    };
    emit("start");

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
                std::cerr << "game_positions: " << path << ": " << why << '\n';
                return 2;
            }
            std::string caption =
                std::to_string(pos.fullmove) + (pos.side == WHITE ? ". " : "... ");
            caption += san_text(pos, *move);
            pos = play(pos, *move);
            emit(caption);
        }
    }
    return 0;
}
