/*
 * Builds the text of a game move by move, as SAN wrapped at 79 characters and as UCI on one line,
 * and takes move numbers off words read in. add needs the position before the move, san the one
 * after the last. Files for such text are opened by create and then written once by fill; with an
 * empty path both succeed and do nothing.
 */
#include "score.h"

#include "movegen.h"
#include "notation.h"

namespace mh::feeds {

void Score::add(const Position& pos, ChessMove move, const std::string& san) {
    std::string word;
    if (pos.side == WHITE || plies_ == 0)
        word = std::to_string(pos.fullmove) + (pos.side == WHITE ? ". " : "... ");
    word += san;
    append_word(word);
    if (plies_ > 0) uci_ += ' ';
    uci_ += uci_text(move);
    ++plies_;
}

std::string Score::san(const Position& end) const {
    std::string result = "*";
    const GameStatus status = game_status(end);
    if (status == GameStatus::Checkmate) result = end.side == WHITE ? "0-1" : "1-0";
    if (status == GameStatus::Stalemate) result = "1/2-1/2";
    std::string text = san_;
    // Copies, so the result is not kept and moves can still be added. At width 75 "1-0" just fits
    // (75 + 1 + 3 = 79), while "1/2-1/2" goes on a new line.
    std::size_t width = line_width_;
    if (width > 0 && width + 1 + result.size() > kWidth) {
        text += '\n';
        width = 0;
    }
    if (width > 0) text += ' ';
    return text + result + '\n';
}

void Score::append_word(const std::string& word) {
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

std::string_view without_number(std::string_view word) {
    std::size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
    std::size_t dots = digits;
    while (dots < word.size() && word[dots] == '.') ++dots;
    // "12.Nf3" gives "Nf3" and "12..." gives nothing; "1-0" has no dot after its digits and stays
    // whole.
    return digits > 0 && dots > digits ? word.substr(dots) : word;
}

bool MovesFile::create() {
    if (!path_.empty()) file_.open(path_, std::ios::binary);
    return path_.empty() || file_.is_open();
}

bool MovesFile::fill(const std::string& text) {
    if (path_.empty()) return true;
    file_ << text;
    // Closing writes out what is buffered, so the test after it sees a failed write too.
    file_.close();
    return static_cast<bool>(file_);
}

}  // namespace mh::feeds
