// The decoder behind the camera and occupancy sources, through the follower:
// noise passed over, moves committed once they have led long enough, readings
// never told apart named, times carried to the events.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "event_text.h"
#include "fen.h"
#include "follower.h"
#include "notation.h"
#include "rules_helpers.h"

namespace mh {
namespace {

using testing::fen;

// The placement of a position with some squares changed ("e4=-" empties e4,
// "c1=N" puts a white knight there).
std::string placement(Position pos, std::initializer_list<std::string_view> changes = {}) {
    for (const std::string_view change : changes) {
        const Square sq = square_from_text(change.substr(0, 2));
        Position edited = empty_position();
        for (Square at = 0; at < 64; ++at) {
            std::uint8_t code = pos.board[at];
            if (at == sq) code = change[3] == '-' ? EMPTY : letter_to_code(change[3]);
            if (code != EMPTY) put_piece(edited, code_colour(code), code_piece(code), at);
        }
        pos = edited;
    }
    const std::string text = fen_text(pos);
    return text.substr(0, text.find(' '));
}

// A camera at 5 frames a second, its clock from `start`.
class Camera {
public:
    explicit Camera(double start = 0) : time_(start) {}
    // `frames` more frames of the board, each with `extra` after the placement.
    void show(const std::string& board, int frames, std::string_view extra = "") {
        for (int i = 0; i < frames; ++i) {
            text_ += '@';
            text_ += std::to_string(time_);
            text_ += ' ';
            text_ += board;
            if (!extra.empty()) {
                text_ += ' ';
                text_ += extra;
            }
            text_ += '\n';
            time_ += 0.2;
        }
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
    double time_ = 0;
};

struct Followed {
    std::string listing;
    std::vector<Event> moves;   // moves and corrections
    std::vector<Event> finals;  // moves that became final
    std::vector<GameRecord> games;
};

Followed follow(FollowerOptions options, const std::string& text) {
    options.keep_games = true;
    Follower follower(options);
    Followed result;
    auto take = [&](std::span<const Event> events) {
        for (const Event& event : events) {
            append_listing(result.listing, event);
            if (event.kind == Event::Kind::Final)
                result.finals.push_back(event);
            else if (event.is_move())
                result.moves.push_back(event);
        }
    };
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        take(follower.push(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    take(follower.finish());
    result.games = follower.games();
    return result;
}

FollowerOptions camera() {
    FollowerOptions options;
    options.source = Source::Camera;
    return options;
}

// Hands over the squares of each lift and set-down, a misread frame, a
// piece misread for a whole stretch (its recogniser unsure): the moves
// played, nothing else, each at the observation that first showed it (the
// first frame is the start, not an observation), with its time.
TEST(Decoder, ACameraPassesOverHandsAndMisreads) {
    const Position p0 = initial_position();
    const Position p1 = play(p0, *move_from_san(p0, "e4"));
    const Position p2 = play(p1, *move_from_san(p1, "e5"));
    const Position p3 = play(p2, *move_from_san(p2, "Nf3"));
    Camera cam;
    cam.show(placement(p0), 8);
    cam.show(placement(p0, {"c1=N"}), 1);  // a bishop read as a knight
    cam.show(placement(p0), 4);
    cam.show(placement(p0, {"e2=-", "d2=-", "f1=-"}), 2);  // the hand at the lift
    cam.show(placement(p0, {"e2=-"}), 2);                  // the pawn in the hand
    cam.show(placement(p1, {"e4=-", "d3=P"}), 2);          // the hand at the set-down
    cam.show(placement(p1), 12);                           // observation 19: 1. e4
    cam.show(placement(p1, {"e7=-", "d8=K"}), 2);
    cam.show(placement(p2, {"f6=n"}), 1);  // 33: 1... e5, its squares shown
    cam.show(placement(p2, {"h7=B"}), 15, "h7=B.60,p.40");
    cam.show(placement(p2, {"g1=-", "h2=-"}), 3);
    cam.show(placement(p3, {"f3=-", "e3=-"}), 1);
    cam.show(placement(p3), 15);  // 53: 2. Nf3
    const Followed followed = follow(camera(), cam.text());
    EXPECT_EQ(followed.listing,
              "19 1. e4 e2e4\n"
              "33 1... e5 e7e5\n"
              "53 2. Nf3 g1f3\n");
    ASSERT_EQ(followed.moves.size(), 3u);
    EXPECT_NEAR(followed.moves[0].time, 3.8, 1e-9);
    // Each shown not final, then final once the next move is under way, or
    // at the end of the input.
    ASSERT_EQ(followed.finals.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(followed.moves[i].get<MoveData>().final) << i;
        EXPECT_EQ(followed.finals[i].get<MoveData>().move, followed.moves[i].get<MoveData>().move)
            << i;
        EXPECT_EQ(followed.finals[i].observation, followed.moves[i].observation) << i;
    }
    ASSERT_EQ(followed.games.size(), 1u);
    EXPECT_EQ(move_comments(followed.games[0]).front(), "[%emt 0:00:04]");
}

// What a recogniser says of a square it is unsure of decides: its best
// guess names no legal move, the guess after it does.
TEST(Decoder, ACameraWeighsWhatItsRecogniserKnows) {
    const Position p0 = initial_position();
    Camera cam;
    cam.show(placement(p0), 5);
    cam.show(placement(p0, {"e2=-", "e4=B"}), 20, "e4=B.55,P.40,-.05");
    cam.show(placement(p0, {"e2=-", "e4=B", "e7=p"}), 20, "e4=B.55,P.40,-.05 e7=?");
    const Followed followed = follow(camera(), cam.text());
    EXPECT_EQ(followed.listing, "5 1. e4 e2e4\n");
}

// A recogniser's first frames many squares wrong at their best guess, the
// initial position among its guesses: the game starts from it, its first
// move followed, and a frame read badly at the very end is no fault.
TEST(Decoder, ACameraStartsFromTheInitialPositionItsRecogniserGuesses) {
    const Position p0 = initial_position();
    const Position p1 = play(p0, *move_from_san(p0, "Nf3"));
    // Ten pawns and two knights read wrong first, each with its content second.
    const std::string unsure =
        "a2=-.6,P.4 b2=-.6,P.4 c2=-.6,P.4 d2=-.6,P.4 e2=-.6,P.4 a7=-.6,p.4 b7=-.6,p.4 "
        "c7=-.6,p.4 d7=-.6,p.4 e7=-.6,p.4 b1=B.6,N.4 g8=b.6,n.4";
    Camera cam;
    cam.show(placement(p0, {"a2=-", "b2=-", "c2=-", "d2=-", "e2=-", "a7=-", "b7=-", "c7=-", "d7=-",
                            "e7=-", "b1=B", "g8=b"}),
             3, unsure);
    cam.show(placement(p0), 10);
    cam.show(placement(p1), 10);
    cam.show(placement(p1, {"a2=-", "b2=-", "c2=-", "a7=-", "b7=-"}), 1,
             "a2=-.6,P.4 b2=-.6,P.4 c2=-.6,P.4 a7=-.6,p.4 b7=-.6,p.4");
    const Followed followed = follow(camera(), cam.text());
    EXPECT_EQ(followed.listing, "13 1. Nf3 g1f3\n");
    ASSERT_EQ(followed.games.size(), 1u);
    EXPECT_EQ(followed.games[0].start, p0);
}

// Moves back to a position the game had (a rook and a king to and fro,
// each piece read as others while the hand takes it, and its square read
// as a pawn as it comes down) are moves, not takebacks, whenever the camera's frames fall; a
// board that no legal move reaches, back where it stood a ply before, is a
// takeback.
TEST(Decoder, ACameraTellsMovesBackFromATakeback) {
    auto play_out = [](Camera& cam, Position pos, std::initializer_list<std::string_view> sans) {
        for (const std::string_view san : sans) {
            const ChessMove move = *move_from_san(pos, san);
            const std::string from = square_text(move.from()), to = square_text(move.to());
            const std::string as_knight = from + "=N", lifted = from + "=-", as_king = from + "=K";
            cam.show(placement(pos, {as_knight}), 1);
            cam.show(placement(pos, {lifted}), 1);
            cam.show(placement(pos, {as_king}), 1);
            cam.show(placement(pos, {lifted}), 2);
            const std::string as_pawn = to + "=p";
            cam.show(placement(pos, {lifted, as_pawn}), 1);
            cam.show(placement(pos, {lifted}), 1);
            pos = play(pos, move);
            cam.show(placement(pos), 20);
        }
        return pos;
    };
    const Position start = fen("8/8/8/5K2/2P1P2k/8/8/1N4R1 w - - 13 112");
    for (const double clock : {0.0, 0.1, 0.2, 0.3, 1000.4, 1767225600.2}) {
        Camera cam(clock);
        cam.show(placement(start), 5);
        play_out(cam, start, {"Rh1+", "Kg3", "Rg1+", "Kh4", "Rh1+", "Kg3", "Rg1+", "Kh4"});
        FollowerOptions options = camera();
        options.start = start;
        const Followed followed = follow(options, cam.text());
        ASSERT_EQ(followed.games.size(), 1u) << clock;
        EXPECT_EQ(followed.games[0].moves.size(), 8u) << clock;
        EXPECT_EQ(followed.listing.find("takeback"), std::string::npos) << clock;
    }
    const Position p0 = initial_position();
    Camera cam;
    cam.show(placement(p0), 5);
    const Position p2 = play_out(cam, p0, {"e4", "e5"});
    play_out(cam, p2, {"Nf3"});
    cam.show(placement(play(p2, *move_from_san(p2, "Nf3"))), 40);
    cam.show(placement(p2), 60);  // the knight home again, black to move still
    play_out(cam, p2, {"d4"});
    const Followed followed = follow(camera(), cam.text());
    EXPECT_EQ(followed.listing,
              "12 1. e4 e2e4\n"
              "39 1... e5 e7e5\n"
              "66 2. Nf3 g1f3\n"
              "126 2. - - takeback to ply 2\n"
              "193 2. d4 d2d4\n");
}

// A move waits for its commit delay (given: by default a move is played as
// soon as it leads clearly); the caller's clock commits it when no frame
// comes.
TEST(Decoder, AMoveIsCommittedOnceItHasLedItsDelay) {
    const Position p0 = initial_position();
    const Position p1 = play(p0, *move_from_san(p0, "d4"));
    FollowerOptions options = camera();
    options.commit_seconds = 2.5;
    Follower follower(options);
    std::string frame = "@0 ";
    frame += placement(p0);
    follower.push(frame);
    int moves = 0;
    auto count = [&](std::span<const Event> events) {
        for (const Event& event : events)
            moves += event.is_move() && event.kind != Event::Kind::Final ? 1 : 0;
    };
    for (int i = 1; i <= 10; ++i) {
        frame = '@';
        frame += std::to_string(i * 0.2);
        frame += ' ';
        frame += placement(p1);
        count(follower.push(frame));
    }
    EXPECT_EQ(moves, 0);  // 1.8 s after the move
    EXPECT_LT(follower.wait_limit(), 2.0);
    count(follower.tick(1.0));
    EXPECT_EQ(moves, 1);
}

// An occupancy board where a capture's victim was never seen lifted and
// nothing after it tells the victims apart: the game keeps one reading and
// names the other, in the events and the PGN; nothing stops.
TEST(Decoder, ReadingsNeverToldApartAreNamed) {
    FollowerOptions options;
    options.source = Source::Occupancy;
    options.start = fen("4k3/8/2p3p1/4N3/8/8/8/4K3 w - - 0 1");
    const Followed followed = follow(options,
                                     "00001000/00000000/00100010/00001000/00000000/00000000/"
                                     "00000000/00001000\n"
                                     "00001000/00000000/00100010/00000000/00000000/00000000/"
                                     "00000000/00001000\n");
    ASSERT_EQ(followed.moves.size(), 1u);
    const MoveData& move = followed.moves[0].get<MoveData>();
    ASSERT_EQ(move.alternatives.size(), 1u);
    const std::string taken = uci_text(move.move);
    EXPECT_TRUE((taken == "e5c6" && move.alternatives[0] == "e5g6") ||
                (taken == "e5g6" && move.alternatives[0] == "e5c6"))
        << taken;
    EXPECT_NE(followed.listing.find(" also fits Nx"), std::string::npos) << followed.listing;
    ASSERT_EQ(followed.games.size(), 1u);
    EXPECT_NE(game_pgn(followed.games[0]).find("{also fits: Nx"), std::string::npos);
}

}  // namespace
}  // namespace mh
