/*
 * Checks how a move is worked out from two board positions, the current state and a new one.
 * Boards are edited as text, parsed into states and passed to determine_move, whose move, refusal
 * reason, piece and trace are gathered in an Outcome. The current state is shared by the whole
 * program, so determine sets it before the call and frees it afterwards; a test that left it set
 * would disturb the one that expects none.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cur_state.h"
#include "move_handler.h"
#include "state_helpers.h"

namespace mh {
namespace {

using namespace mh::testing;

// Holds what one call of determine_move gives back. move owns the record and is null on refusal,
// in which case why and piece tell the reason and the piece concerned.
struct Outcome {
    MovePtr move;
    NoMove why;
    Tag piece;
    std::string trace;
};

// Determines the move from two position texts of eight board lines each.
Outcome determine(const char* side, const std::string& before, const std::string& after) {
    BM_init();
    // Only the old state carries the side under test. The new one says WHITE even in the black
    // cases, so those pass only if the mover is taken from the current state.
    StatePtr old_state = read_state(std::string("x>") + side + "\n" + before);
    StatePtr new_state = read_state("x>WHITE\n" + after);
    EXPECT_NE(old_state, nullptr);
    EXPECT_NE(new_state, nullptr);
    // Both dumps are taken before the call so that any change determine_move makes to its inputs
    // shows up below.
    const std::string old_dump = dump(old_state.get());
    const std::string new_dump = dump(new_state.get());
    // Ownership passes to the current state here, and cur_state_free ends it, so the old state
    // must not be used after that call. The new state stays with its StatePtr and is only lent.
    cur_state_set(old_state.release());
    std::ostringstream trace;
    Outcome outcome;
    outcome.move.reset(determine_move(new_state.get(), trace, &outcome.why, &outcome.piece));
    outcome.trace = trace.str();
    // Has to come before cur_state_free, while the current state still exists.
    EXPECT_EQ(dump(cur_state_get()), old_dump) << "the old state changed";
    EXPECT_EQ(dump(new_state.get()), new_dump) << "the new state changed";
    cur_state_free();
    return outcome;
}

std::string square(LOC loc) { return {row_to_letter(loc.row), col_to_letter(loc.col)}; }

const std::string kCastling =  // both sides may castle both ways
    "r---k--r\nppp-qppp\n--np-n--\n--b-p-B-\n--B-P-b-\n--NP-N--\nPPP-QPPP\nR---K--R\n";

// Moves characters about without knowing any chess rules, so impossible positions can be built
// too. Pairs are applied in order, each on the result of the one before, and whatever stood on the
// target is overwritten, which is how captures are made.
std::string play(std::string board,
                 std::initializer_list<std::pair<const char*, const char*>> moves) {
    auto at = [&board](const char* sq) -> char& {
        // A board line takes 9 characters with its line break, and rank 8 comes first. For c4 this
        // is (8 - 4) * 9 + 2 = 38, the white bishop in kCastling.
        return board[static_cast<std::size_t>(('8' - sq[1]) * 9 + (sq[0] - 'a'))];
    };
    for (const auto& [from, to] : moves) {
        at(to) = at(from);
        at(from) = '-';
    }
    return board;
}

TEST(DetermineMove, MovesOfEachKind) {
    const struct {
        const char* name;
        const char* side;
        std::string after;
        Tag piece;
        const char *src, *dst;
        int m_tag;
        // The rook's starting square when castling. In other moves the field stays zero, which
        // reads as a1, so for white O-O-O only m_tag = 1 tells the two apart.
        const char* rock;
    } cases[] = {
        {"white bishop captures", "WHITE", play(kCastling, {{"c4", "f7"}}), BISHOP, "c4", "f7", 0,
         "a1"},
        {"black knight", "BLACK", play(kCastling, {{"f6", "h5"}}), KNIGHT, "f6", "h5", 0, "a1"},
        {"white rook", "WHITE", play(kCastling, {{"a1", "d1"}}), ROCK, "a1", "d1", 0, "a1"},
        {"black king", "BLACK", play(kCastling, {{"e8", "f8"}}), KING, "e8", "f8", 0, "a1"},
        {"white O-O", "WHITE", play(kCastling, {{"e1", "g1"}, {"h1", "f1"}}), KING, "e1", "g1", 1,
         "h1"},
        {"white O-O-O", "WHITE", play(kCastling, {{"e1", "c1"}, {"a1", "d1"}}), KING, "e1", "c1", 1,
         "a1"},
        {"black O-O", "BLACK", play(kCastling, {{"e8", "g8"}, {"h8", "f8"}}), KING, "e8", "g8", 1,
         "h8"},
        {"black O-O-O", "BLACK", play(kCastling, {{"e8", "c8"}, {"a8", "d8"}}), KING, "e8", "c8", 1,
         "a8"},
        {"king and queen changed: queen wins", "WHITE",
         play(kCastling, {{"e1", "d1"}, {"e2", "d2"}}), QUEEN, "e2", "d2", 0, "a1"},
        {"only the mover's pieces count", "WHITE", play(kCastling, {{"g5", "f6"}, {"a8", "b8"}}),
         BISHOP, "g5", "f6", 0, "a1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same board, so the change in the after text alone decides the
        // result.
        Outcome o = determine(c.side, kCastling, c.after);
        ASSERT_NE(o.move, nullptr);
        EXPECT_EQ(o.why, NoMove::None);
        EXPECT_EQ(move_get_p_tag(o.move.get()), c.piece);
        EXPECT_EQ(square(move_get_poz_src(o.move.get())), c.src);
        EXPECT_EQ(square(move_get_poz_dst(o.move.get())), c.dst);
        EXPECT_EQ(move_get_m_tag(o.move.get()), c.m_tag);
        EXPECT_EQ(move_get_p_tag_pro(o.move.get()), 0);
        EXPECT_EQ(square(move_get_p_rock(o.move.get())), c.rock);
        EXPECT_EQ(move_get_what_col(o.move.get()), c.side[0] == 'W' ? WHITE : BLACK);
    }
}

// The board with one square's content replaced.
std::string put(std::string board, const char* square, char cell) {
    board[static_cast<std::size_t>(('8' - square[1]) * 9 + (square[0] - 'a'))] = cell;
    return board;
}

// The traced grid of a destination mask holding the given squares.
std::string grid(std::initializer_list<const char*> squares) {
    std::string text = "\n";
    for (char rank = '8'; rank >= '1'; --rank) {
        for (char file = 'a'; file <= 'h'; ++file) {
            // Scans the whole list for each square, so the order of the squares and repeated ones
            // make no difference to the text.
            bool set = false;
            for (const char* sq : squares) set = set || (sq[0] == file && sq[1] == rank);
            text += set ? "1 " : "0 ";
        }
        text += '\n';
    }
    return text;
}

TEST(DetermineMove, NoMoveAndItsTrace) {
    const std::string castled = play(kCastling, {{"e1", "g1"}, {"h1", "f1"}});
    // The six digits tell which kinds of the mover's pieces changed. By the cases below, the
    // second is the queen, the fifth the knight and the sixth the pawn; castling sets the first
    // and third, for king and rook.
    const std::string castling_flags = "2 8\n1 0 1 0 0 0 ROCADAAAAAAAA\n";
    // A pawn change ends the search even when another flag is set, as in the promotion, where
    // queen and pawn both changed. A destination must be a single newly held square: a vanished
    // knight gives none, and g1 with h3 gives two. A second queen on d5 has a destination but left
    // no square. With the rook set down on f1 while h1 keeps its own, the rook has no source.
    const struct {
        const char* name;
        std::string after;
        NoMove why;
        Tag piece;
        std::string trace;
    } cases[] = {
        {"pawn push", play(kCastling, {{"a2", "a4"}}), NoMove::Pawn, NO_TAG, "2 8\n0 0 0 0 0 1 "},
        {"pawn capture", play(kCastling, {{"e4", "e5"}}), NoMove::Pawn, NO_TAG,
         "2 8\n0 0 0 0 0 1 "},
        {"promotion", put(play(kCastling, {{"b2", "b8"}}), "b8", 'Q'), NoMove::Pawn, NO_TAG,
         "2 8\n0 1 0 0 0 1 "},
        {"nothing changed", kCastling, NoMove::NothingChanged, NO_TAG, "2 8\n0 0 0 0 0 0 "},
        {"only the other side moved", play(kCastling, {{"f6", "h5"}}), NoMove::NothingChanged,
         NO_TAG, "2 8\n0 0 0 0 0 0 "},
        {"castling without one king square", put(castled, "b1", 'K'), NoMove::CastlingUnmatched,
         KING, castling_flags},
        {"a knight vanishes", put(kCastling, "f3", '-'), NoMove::DestinationNotFound, KNIGHT,
         "2 8\n0 0 0 0 1 0 Caluuu sugeeeeeeee\n" + grid({}) + "\n"},
        {"a knight moves and one appears", put(play(kCastling, {{"f3", "g1"}}), "h3", 'N'),
         NoMove::DestinationNotFound, KNIGHT,
         "2 8\n0 0 0 0 1 0 Caluuu sugeeeeeeee\n" + grid({"g1", "h3"}) + "\n"},
        {"a second queen appears", put(kCastling, "d5", 'Q'), NoMove::SourceNotFound, QUEEN,
         "2 8\n0 1 0 0 0 0 " + grid({"d5"}) + "\n"},
        {"castling, the rook set down", put(play(kCastling, {{"e1", "g1"}}), "f1", 'R'),
         NoMove::RookSourceNotFound, ROCK, castling_flags},
        {"castling, the rook onto the king's square", play(kCastling, {{"e1", "g1"}, {"h1", "e1"}}),
         NoMove::SourceNotFound, KING, castling_flags},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = determine("WHITE", kCastling, c.after);
        EXPECT_EQ(o.move, nullptr);
        EXPECT_EQ(o.why, c.why);
        EXPECT_EQ(o.piece, c.piece);
        EXPECT_EQ(o.trace, c.trace);
    }
}

TEST(DetermineMove, KnightTraceByteForByte) {
    // Drops the first 15 characters so that the text begins at the board, as the index arithmetic
    // in play requires; determine adds its own side line.
    const std::string initial = read_file(fixture_path("initial.txt")).substr(15);
    Outcome o = determine("WHITE", initial, play(initial, {{"g1", "f3"}}));
    ASSERT_NE(o.move, nullptr);
    std::string grid = "\n";
    for (int line = 0; line < 8; ++line)
        grid += line == 5 ? "0 0 0 0 0 1 0 0 \n" : "0 0 0 0 0 0 0 0 \n";
    EXPECT_EQ(o.trace, "2 8\n0 0 0 0 1 0 Caluuu sugeeeeeeee\n" + grid + "\n");
}

TEST(DetermineMove, NeedsACurrentStateWithAColourToMove) {
    BM_init();
    StatePtr any = read_state(read_file(fixture_path("initial.txt")));
    NoMove why{};
    std::ostringstream trace;
    // Relies on no current state being left over from earlier tests in the same process.
    EXPECT_EQ(determine_move(any.get(), trace, &why), nullptr);
    EXPECT_EQ(why, NoMove::NoCurrentState);
    // The side line names neither colour, so the state exists but can't say who is to move.
    cur_state_set(read_state("x>GREEN\n" + std::string(64, '-')).release());
    EXPECT_EQ(determine_move(any.get(), trace, &why), nullptr);
    EXPECT_EQ(why, NoMove::BadSide);
    // Covers both calls above: each refusal comes before anything is traced.
    EXPECT_EQ(trace.str(), "");
    cur_state_free();
    EXPECT_EQ(cur_state_get(), nullptr);
    cur_state_free();  // nothing set: does nothing
}

}  // namespace
}  // namespace mh
