// A snapshot is one board of a game as some device saw it; the reader takes
// a sequence of them from FEN lines and position texts, with comment lines
// between them, and names the line of anything it cannot read.
#pragma once

#include <istream>
#include <string>

#include "position.h"
#include "position_text.h"

namespace mh {

struct Snapshot {
    // The placement in bb and board, with the side to move it names. A FEN
    // gives every field; a position text gives castling rights from the
    // kings and rooks on their home squares, no en passant, counters 0 and 1.
    Position pos;
    // Whether a game can go on from it. When not, `problem` says why (no
    // king, say) and only the placement and side in pos are meaningful.
    bool playable = true;
    std::string problem;
    long line = 0;  // of the FEN, or of the position text's header
    bool from_fen = false;
    // A FEN of the placement field alone: the side to move is not known
    // (pos names White), castling rights come from the placement.
    bool placement_only = false;
};

// What stopped the reading: empty at a clean end of input.
struct SnapshotError {
    long line = 0;  // 0: the error concerns the input as a whole
    std::string reason;
};

class SnapshotReader {
public:
    explicit SnapshotReader(std::istream& in);

    // The next snapshot into `out`; false at the end of input or on an
    // error, which error() then describes. Reuses out's storage.
    bool next(Snapshot& out);

    [[nodiscard]] const SnapshotError& error() const { return error_; }
    [[nodiscard]] bool failed() const { return !error_.reason.empty(); }

private:
    bool fail(long line, std::string reason);
    bool read_text(std::string_view header, long line, Snapshot& out);

    std::istream& in_;
    PositionTextReader reader_;
    PositionText text_;
    std::string line_;
    SnapshotError error_;
};

}  // namespace mh
