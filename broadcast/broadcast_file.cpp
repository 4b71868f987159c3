/*
 * Turns the JSON list of boards into a checked plan. read_broadcast_file parses the file, gathers
 * the common tags and passes each entry to board_of, which resolves its source, lays its own tags
 * over the common ones and builds the key its files are named by. The helpers report a fault by
 * throwing; the one catch in read_broadcast_file turns it into *why and an empty result, so a plan
 * is given whole or not at all.
 */
#include "broadcast_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace mh {

namespace {

using Json = nlohmann::json;

// Lower-case letters and digits, runs of anything else one "-".
std::string slug(std::string_view text) {
    // "Smith, Ann" becomes "smith-ann": the comma and the space together give one dash. Leading
    // separators add nothing, trailing ones are cut off, and a text with nothing left, such as
    // "?", becomes "x", so that a part of a key is never empty.
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (std::isalnum(byte)) {
            out += static_cast<char>(std::tolower(byte));
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "x" : out;
}

// A missing or null field gives the fallback, and a whole number is taken as its text, so "round":
// 3 and "round": "3" mean the same. Other types throw.
std::string text_field(const Json& object, const char* name, const std::string& fallback = "") {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return fallback;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer()) return std::to_string(found->get<long long>());
    throw std::runtime_error(std::string("\"") + name + "\" must be a text");
}

// An empty value leaves the tag as the common tags have it. A tag already present is changed in
// place, so it keeps its position and is not doubled.
void set_tag(std::vector<PgnTag>& tags, const std::string& name, const std::string& value) {
    if (value.empty()) return;
    const auto found =
        std::find_if(tags.begin(), tags.end(), [&](const PgnTag& tag) { return tag.name == name; });
    if (found != tags.end())
        found->value = value;
    else
        tags.push_back({name, value});
}

BroadcastBoard board_of(const Json& item, const std::vector<PgnTag>& common,
                        const std::filesystem::path& base) {
    if (!item.is_object()) throw std::runtime_error("each board is an object");
    BroadcastBoard board;
    const auto number = item.find("board");
    // The range is checked on the long long, before the value is narrowed to int.
    if (number == item.end() || !number->is_number_integer() || number->get<long long>() < 1 ||
        number->get<long long>() > 100000)
        throw std::runtime_error("\"board\" must be a number from 1");
    board.board = number->get<int>();
    board.source = text_field(item, "source");
    const std::size_t colon = board.source.find(':');
    if (colon == std::string::npos || colon + 1 == board.source.size())
        throw std::runtime_error("\"source\" must be KIND:PATH, lines:PATH or occupancy:PATH");
    const std::string kind = board.source.substr(0, colon);
    if (kind == "lines") {
        board.kind = BroadcastBoard::Kind::Lines;
    } else if (kind == "occupancy") {
        board.kind = BroadcastBoard::Kind::Occupancy;
    } else if (const std::optional<BoardKind> family = board_kind_from_name(kind)) {
        // board.kind needs no setting here, as Board is its default.
        board.family = *family;
    } else {
        throw std::runtime_error("source kind \"" + kind + "\" is none of lines, occupancy, " +
                                 board_kind_names());
    }
    // Joining with an absolute path gives that path alone, so "/dev/ttyUSB0" stays as it is while
    // "feeds/board2" is put under the file's folder.
    board.path = (base / board.source.substr(colon + 1)).lexically_normal().string();
    if (const auto flip = item.find("flip"); flip != item.end()) {
        if (!flip->is_boolean()) throw std::runtime_error("\"flip\" must be true or false");
        board.flip = flip->get<bool>();
        board.options.flip = board.flip;
    }
    board.tags = common;
    board.round = text_field(item, "round");
    // A board that names no round takes the common one, so that its key and its round's file agree
    // with its tags.
    if (board.round.empty())
        for (const PgnTag& tag : common)
            if (tag.name == "Round") board.round = tag.value;
    board.white = text_field(item, "white");
    board.black = text_field(item, "black");
    set_tag(board.tags, "Round", board.round);
    set_tag(board.tags, "Board", std::to_string(board.board));
    set_tag(board.tags, "White", board.white);
    set_tag(board.tags, "Black", board.black);
    set_tag(board.tags, "WhiteFideId", text_field(item, "white_fide_id"));
    set_tag(board.tags, "BlackFideId", text_field(item, "black_fide_id"));
    // Round "3" with "Smith, Ann" and "Jones, Bob" gives "round-3-smith-ann-jones-bob". If one
    // player is missing, "x" stands there; if both are, board 2 gives "round-3-board-2".
    const std::string round = board.round.empty() ? "round" : "round-" + slug(board.round);
    board.key = board.white.empty() && board.black.empty()
                    ? round + "-board-" + std::to_string(board.board)
                    : round + "-" + slug(board.white.empty() ? "?" : board.white) + "-" +
                          slug(board.black.empty() ? "?" : board.black);
    return board;
}

}  // namespace

std::optional<BroadcastPlan> read_broadcast_file(const std::string& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot open";
        return std::nullopt;
    }
    try {
        const Json json = Json::parse(in);
        if (!json.is_object()) throw std::runtime_error("the file must hold one object");
        const std::filesystem::path base = std::filesystem::path(path).parent_path();
        BroadcastPlan plan;
        plan.folder = (base / text_field(json, "folder", "broadcast")).lexically_normal().string();
        std::vector<PgnTag> common;
        if (const auto tags = json.find("tags"); tags != json.end()) {
            if (!tags->is_object()) throw std::runtime_error("\"tags\" must be an object");
            for (const auto& [name, value] : tags->items()) {
                std::string error;
                // A value that is not a string is used as JSON writes it, so 3 becomes "Round=3"
                // and is checked like any other tag.
                const std::optional<PgnTag> tag = pgn_tag_from_text(
                    name + "=" + (value.is_string() ? value.get<std::string>() : value.dump()),
                    &error);
                if (!tag) throw std::runtime_error("tags: " + error);
                common.push_back(*tag);
            }
        }
        const auto boards = json.find("boards");
        if (boards == json.end() || !boards->is_array() || boards->empty())
            throw std::runtime_error("\"boards\" must list at least one board");
        std::set<int> numbers;
        std::set<std::string> keys;
        for (const Json& item : *boards) {
            BroadcastBoard board = board_of(item, common, base);
            if (!numbers.insert(board.board).second)
                throw std::runtime_error("board " + std::to_string(board.board) +
                                         " is listed twice");
            // The key names the board's files, so two boards sharing one would overwrite each
            // other. Names that differ in case or punctuation alone also meet here, as slug makes
            // them equal.
            if (!keys.insert(board.key).second)
                throw std::runtime_error("board " + std::to_string(board.board) +
                                         ": the same players and round as another board");
            plan.boards.push_back(std::move(board));
        }
        // The numbers are unique by now, so the order does not depend on how the file lists the
        // boards.
        std::sort(
            plan.boards.begin(), plan.boards.end(),
            [](const BroadcastBoard& a, const BroadcastBoard& b) { return a.board < b.board; });
        return plan;
    } catch (const std::exception& error) {
        *why = error.what();
        return std::nullopt;
    }
}

}  // namespace mh
