/*
 * Writes a board's traffic as text and reads it back: a header naming the board kind, then one
 * line per event with time, direction and data. The Recorder's event methods all go through
 * line(), which writes nothing until open() has succeeded and remembers a failed write for
 * finish() to report. read_recording() reverses the format, turning hex back into bytes, and gives
 * up at the first malformed line. Both directions share kHeader, so changing it makes existing
 * recordings unreadable.
 */
#include "recording.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace mh {

namespace {

constexpr std::string_view kHeader = "# board recording: ";
constexpr std::string_view kHex = "0123456789abcdef";

// Gives -1 for anything but a hex digit; upper case is read too, though the Recorder writes lower
// case.
int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

// Rounds to the six decimals line() prints: 1.2345678 becomes 1.234568.
double recorded_time(double seconds) { return std::round(seconds * 1e6) / 1e6; }

Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

bool Recorder::open(const std::string& path, BoardKind kind, std::string* why) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        *why = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    std::fprintf(file_, "%.*s%.*s\n", static_cast<int>(kHeader.size()), kHeader.data(),
                 static_cast<int>(board_kind_name(kind).size()), board_kind_name(kind).data());
    return true;
}

// Flushes after every line, so a run that ends abruptly leaves the lines written so far.
void Recorder::line(double time, char direction, std::string_view text) {
    if (!file_) return;
    if (std::fprintf(file_, "%.6f %c %.*s\n", time, direction, static_cast<int>(text.size()),
                     text.data()) < 0 ||
        std::fflush(file_) != 0)
        failed_ = true;
}

void Recorder::connect(double time) { line(time, '!', "connect"); }

void Recorder::from_board(double time, std::string_view bytes) {
    std::string hex;
    for (const char byte : bytes) {
        // A plain char may be signed: without the cast, byte 0x86 could be negative and index
        // outside kHex. As 134 it gives digits 8 and 6.
        const auto value = static_cast<unsigned char>(byte);
        hex += kHex[value >> 4];
        hex += kHex[value & 0x0F];
    }
    line(time, '<', hex);
}

void Recorder::to_board(double time, std::string_view bytes) {
    std::string hex;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex += kHex[value >> 4];
        hex += kHex[value & 0x0F];
    }
    line(time, '>', hex);
}

void Recorder::lost(double time, std::string_view why) {
    line(time, '!', "lost " + std::string(why));
}

void Recorder::cannot_open(double time, std::string_view why) {
    line(time, '!', "cannot-open " + std::string(why));
}

bool Recorder::finish(std::string* why) {
    if (!file_) return true;
    const bool closed = std::fclose(file_) == 0;
    // Cleared so that the destructor does not close the file again.
    file_ = nullptr;
    if (failed_ || !closed) {
        *why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool is_recording(const std::string& path) {
    // Only a regular file: a device or FIFO is never read here.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string first;
    // Only the prefix is compared: read_recording() may still refuse the file for an unknown kind.
    return std::getline(in, first) && first.starts_with(kHeader);
}

std::optional<std::vector<RecordedLine>> read_recording(const std::string& path, BoardKind* kind,
                                                        std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    std::getline(in, text);
    const std::optional<BoardKind> named = text.starts_with(kHeader)
                                               ? board_kind_from_name(text.substr(kHeader.size()))
                                               : std::nullopt;
    if (!named) {
        *why = "line 1: not a board recording (\"# board recording: KIND\")";
        return std::nullopt;
    }
    *kind = *named;
    std::vector<RecordedLine> lines;
    // Counts lines as in the file, the header being 1 and blank lines included, for the messages
    // of fail().
    long number = 1;
    double last = 0;
    auto fail = [&](std::string_view reason) {
        *why = "line " + std::to_string(number) + ": " + std::string(reason);
        return std::nullopt;
    };
    while (std::getline(in, text)) {
        ++number;
        if (text.empty()) continue;
        char* end = nullptr;
        const double time = std::strtod(text.c_str(), &end);
        const std::size_t at = static_cast<std::size_t>(end - text.c_str());
        // Negating >= also refuses a NaN time; equal times pass, and negative ones fail against
        // the initial 0. The length is tested before the indexing. In "0.012345 < 8600", at is 8,
        // the direction is at 9 and the data starts at 11; the data may be empty.
        if (end == text.c_str() || !(time >= last) || at + 2 >= text.size() + 1 ||
            text.size() < at + 3 || text[at] != ' ' || text[at + 2] != ' ')
            return fail("expected SECONDS DIRECTION DATA, with times in order");
        RecordedLine& line = lines.emplace_back();
        line.time = time;
        last = time;
        line.direction = text[at + 1];
        const std::string_view data = std::string_view(text).substr(at + 3);
        if (line.direction == '!') {
            line.data = data;
            continue;
        }
        // Two digits make a byte, so an odd count is refused before the loop reads data[i + 1].
        if ((line.direction != '<' && line.direction != '>') || data.size() % 2 != 0)
            return fail("expected < or > and bytes in hex");
        for (std::size_t i = 0; i < data.size(); i += 2) {
            const int high = hex_digit(data[i]);
            const int low = hex_digit(data[i + 1]);
            if (high < 0 || low < 0) return fail("expected bytes in hex");
            line.data += static_cast<char>(high << 4 | low);
        }
    }
    return lines;
}

}  // namespace mh
