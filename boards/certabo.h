// Certabo boards and TabuTronic boards that speak the same (USB serial
// 38400 8N1): lines ":N N ... \r\n" sent without being asked. A board that
// tells pieces apart sends 320 numbers, the five bytes of the RFID tag on
// each square from a8; which tag is which piece is learned from the start
// position. A board that sees only occupancy sends 8 numbers, one per rank
// from the 8th, bit 7 the a-file.
#pragma once

#include <deque>
#include <map>

#include "board_reader.h"

namespace mh {

class CertaboReader : public BoardReader {
public:
    explicit CertaboReader(BoardOptions options = {});

    [[nodiscard]] BoardKind kind() const override { return BoardKind::Certabo; }
    [[nodiscard]] LineSettings line() const override { return {38400, 8, 'N'}; }
    // Known once the first frame came: until then, pieces.
    [[nodiscard]] bool occupancy() const override { return occupancy_; }

    void connect(double time) override;

    // The tags are learned (the start position stood for a few frames).
    [[nodiscard]] bool calibrated() const { return !pieces_.empty(); }

private:
    using Tags = std::array<std::uint64_t, 64>;  // 0: empty

    void parse(double time) override;
    void frame(double time);
    void tags_frame(double time);
    void learn(const Tags& start, bool turned);

    // The frame being read.
    bool in_frame_ = false;
    std::vector<int> numbers_;
    int number_ = -1;  // digits so far, -1 between numbers
    // The last frames of tags, for a majority per square.
    std::deque<Tags> recent_;
    std::map<std::uint64_t, std::uint8_t> pieces_;  // tag -> content code
    Tags start_{};                                  // the frame learned from
    bool occupancy_ = false;
};

}  // namespace mh
