#include "snapshot.h"

#include "fen.h"

namespace mh {

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// Takes a placement as read; one the rules cannot play from (no king, say)
// can still be compared, and says why.
void set_placement(Snapshot& out, const Position& pos) {
    out.pos = pos;
    out.problem = position_problem(pos);
    out.playable = out.problem.empty();
}

}  // namespace

SnapshotReader::SnapshotReader(std::istream& in) : in_(in), reader_(in) {}

bool SnapshotReader::fail(long line, std::string reason) {
    error_.line = line;
    error_.reason = std::move(reason);
    return false;
}

bool SnapshotReader::next(Snapshot& out) {
    if (failed()) return false;
    for (;;) {
        const long number = reader_.line_number();
        if (!reader_.read_line(line_)) {
            if (in_.bad()) return fail(0, "read error");
            return false;
        }
        const std::string_view text = trimmed(line_);
        if (text.empty() || text.front() == '#') continue;
        // A FEN has slashes; most lines that are not one have none.
        if (text.find('/') != std::string_view::npos && looks_like_fen(text)) {
            std::string why;
            // The placement alone: read with neutral fields, rights inferred.
            const bool placement_only = text.find(' ') == std::string_view::npos &&
                                        text.find('\t') == std::string_view::npos;
            thread_local std::string padded;
            if (placement_only) padded.assign(text).append(" w - - 0 1");
            std::optional<Position> pos = placement_from_fen(placement_only ? padded : text, &why);
            if (!pos) return fail(number, "malformed FEN: " + why);
            if (placement_only) pos->castling = castling_from_placement(*pos);
            out.line = number;
            out.from_fen = true;
            out.placement_only = placement_only;
            set_placement(out, *pos);
            return true;
        }
        if (text.find('>') != std::string_view::npos) return read_text(line_, number, out);
        return fail(number, "not a FEN, a position header (a line with \">\") or a comment");
    }
}

bool SnapshotReader::read_text(std::string_view header, long line, Snapshot& out) {
    const ReadStatus status = reader_.read_after_header(header, text_);
    if (text_.header_among_cells_line != 0)
        return fail(line, "the board ran into the header on line " +
                              std::to_string(text_.header_among_cells_line) +
                              " (is a rank missing?)");
    if (status != ReadStatus::Ok) return fail(line, "position cut short (fewer than 64 cells)");
    const long last_line = reader_.line_number();
    if (reader_.read_line(line_) && !trimmed(line_).empty())
        return fail(last_line,
                    "text after the 64th cell of the position on line " + std::to_string(line));

    out.line = line;
    out.from_fen = false;
    out.placement_only = false;
    std::optional<Position> pos = placement_from_text(text_, &out.problem);
    if (!pos) return fail(line, out.problem);  // the side word, quoted
    set_placement(out, *pos);
    return true;
}

}  // namespace mh
