// The moves of the games a feed shows, written out for the tests and the
// accuracy bench: SAN with move numbers and the result, and UCI.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

#include "position.h"

namespace mh::feeds {

// One game's moves: SAN with move numbers and the result, wrapped as in
// PGN, and UCI on one line.
class Score {
public:
    void add(const Position& pos, ChessMove move, const std::string& san);
    // The SAN text, ended by the result of the position reached.
    [[nodiscard]] std::string san(const Position& end) const;
    [[nodiscard]] std::string uci() const { return uci_ + '\n'; }
    [[nodiscard]] int plies() const { return plies_; }

private:
    static constexpr std::size_t kWidth = 79;

    void append_word(const std::string& word);

    std::string san_;
    std::string uci_;
    std::size_t line_width_ = 0;
    int plies_ = 0;
};

// A score word without its move number ("12." or "12..." alone or before a move).
[[nodiscard]] std::string_view without_number(std::string_view word);

// A file an option names, for the moves of the games: created before
// anything is written, filled at the end.
class MovesFile {
public:
    explicit MovesFile(std::string path) : path_(std::move(path)) {}

    bool create();
    bool fill(const std::string& text);
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    std::ofstream file_;
};

}  // namespace mh::feeds
