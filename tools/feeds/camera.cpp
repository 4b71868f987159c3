#include "camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "movegen.h"

namespace mh::feeds {

namespace {

// The twelve piece codes are KING..PAWN and BLACK_OFFSET + KING..PAWN.
std::uint8_t any_piece(Random& random) {
    const int index = random.pick(12);
    return static_cast<std::uint8_t>(index < 6 ? KING + index : BLACK_OFFSET + KING + index - 6);
}

// The squares one step from sq towards a side of the board (0 White's,
// 1 Black's, 2 the a-file's, 3 the h-file's); NO_SQUARE off the board.
Square towards(Square sq, int side) {
    const int file = file_of(sq) + (side == 2 ? -1 : side == 3 ? 1 : 0);
    const int rank = rank_of(sq) + (side == 0 ? -1 : side == 1 ? 1 : 0);
    return on_board(file, rank) ? make_square(file, rank) : NO_SQUARE;
}

}  // namespace

Camera::Camera(Writer& writer, Random& random, const CameraOptions& options, bool flip,
               std::uint32_t seed)
    : writer_(writer),
      random_(random),
      options_(options),
      flip_(flip),
      hands_(stream(seed, Stream::Hands)),
      occlusion_(stream(seed, Stream::Occlusion)),
      resting_(stream(seed, Stream::RestingHand)),
      dropouts_(stream(seed, Stream::Dropouts)),
      wander_(stream(seed, Stream::Wander)),
      jadoube_(stream(seed, Stream::Jadoube)),
      lighting_(stream(seed, Stream::Lighting)),
      pieces_(stream(seed, Stream::PieceMisread)) {
    // Each game's hands and camera, drawn once.
    const auto draw_look = [](Random& stream_of_look) {
        HandLook drawn;
        drawn.empty = stream_of_look.uniform(0.2, 0.9);
        drawn.skin = stream_of_look.uniform(0.3, 0.9);
        drawn.skin_code = any_piece(stream_of_look);
        drawn.spread = stream_of_look.uniform(0.1, 0.6);
        drawn.reach = stream_of_look.uniform(0.3, 0.9);
        drawn.flicker = stream_of_look.uniform(0.1, 1);
        return drawn;
    };
    hand_look_ = draw_look(hands_);
    rest_look_ = draw_look(resting_);
    camera_side_ = occlusion_.pick(4);
    far_from_ = occlusion_.between(3, 5);
    occlusion_note_ = occlusion_.uniform(0, 0.5);
    fps_ = options_.wander_min > 0 ? wander_.uniform(options_.wander_min, options_.wander_max)
                                   : options_.fps;
}

void Camera::stand(const Board& board) {
    if (lighting_.maybe(options_.lighting)) {
        // Glare or shadow over one rank or file for 1 to 2 s.
        const int line = lighting_.pick(8);
        glare_.squares = lighting_.chance(2) ? rank_bb(line) : file_bb(line);
        glare_.kind = lighting_.pick(3);
        glare_.until = now() + lighting_.millis(1, 2);
    }
    Square stuck = NO_SQUARE;
    std::uint8_t stuck_reading = EMPTY;
    if (random_.maybe(options_.persistent)) {
        stuck = misread_square(board, 0);
        stuck_reading = wrong_reading(board[stuck], random_);
    }
    for (int count = random_.between(options_.still_min, options_.still_max); count > 0; --count)
        frame(board, 0, stuck, stuck_reading);
}

void Camera::move(const Position& pos, ChessMove move) {
    if (gap_until_ >= 0 && now() < gap_until_ && ++gap_plies_ > 3) gap_until_ = -1;
    if (dropouts_.maybe(options_.dropouts) && (gap_until_ < 0 || now() >= gap_until_)) {
        gap_until_ = now() + dropouts_.millis(2, 10);
        gap_plies_ = 1;
    }
    if (resting_.maybe(options_.resting_hand)) rest(pos.board, pos, move);
    if (jadoube_.maybe(options_.jadoube)) nudge(pos);

    const Square from = move.from();
    const Square to = move.to();
    const std::uint8_t placed =
        move.is_promotion() ? piece_code(pos.side, move.promotion_piece()) : pos.board[from];
    Actions changes;
    if (move.kind() == ChessMove::CASTLING) {
        const int rank = rank_of(from);
        const bool kingside = file_of(to) > file_of(from);
        const Square rook_from = make_square(kingside ? 7 : 0, rank);
        const Square rook_to = make_square(kingside ? 5 : 3, rank);
        const bool rook_first = random_.chance(2);
        for (int piece = 0; piece < 2; ++piece) {
            const bool rook = (piece == 0) == rook_first;
            const Square origin = rook ? rook_from : from;
            changes.push_back({origin, EMPTY});
            changes.push_back({rook ? rook_to : to, pos.board[origin]});
        }
    } else if (move.kind() == ChessMove::EN_PASSANT) {
        const Square victim = make_square(file_of(to), rank_of(from));
        const bool victim_first = random_.chance(2);
        if (victim_first) changes.push_back({victim, EMPTY});
        changes.push_back({from, EMPTY});
        changes.push_back({to, placed});
        if (!victim_first) changes.push_back({victim, EMPTY});
    } else {
        const bool capture = pos.board[to] != EMPTY;
        const CaptureStep order =
            capture ? capture_step(options_.captures, random_) : CaptureStep::NeverEmpty;
        if (capture && order == CaptureStep::VictimFirst) changes.push_back({to, EMPTY});
        changes.push_back({from, EMPTY});
        if (capture && order == CaptureStep::AfterLift) changes.push_back({to, EMPTY});
        changes.push_back({to, placed});  // never empty: swept off under the hand
    }
    Board board = pos.board;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        hand(board, changes[i].sq, pos.side);
        board[changes[i].sq] = changes[i].code;
        if (i + 1 < changes.size()) in_air(board);
    }
}

Board Camera::act(const Board& board, Tag side, const Actions& actions) {
    Board now_board = board;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        hand(now_board, actions[i].sq, side);
        now_board[actions[i].sq] = actions[i].code;
        if (actions[i].pause_ms > 0) {
            for (int count = frames_for(static_cast<double>(actions[i].pause_ms) / 1000); count > 0;
                 --count)
                frame(now_board, 0);
        } else if (i + 1 < actions.size()) {
            in_air(now_board);
        }
    }
    return now_board;
}

// The board while the piece is in the air: 1 to 3 frames, or 0.1 to 0.8 s
// with timed hands.
void Camera::in_air(const Board& board) {
    const int count =
        options_.hand_min > 0 ? frames_for(hands_.uniform(0.1, 0.8)) : random_.between(1, 3);
    for (int left = count; left > 0; --left) frame(board, 0);
}

// 1 to 3 frames of a hand over sq and 0 to 2 squares beside it.
void Camera::hand(const Board& board, Square sq, Tag side) {
    if (options_.hand_min > 0) return timed_hand(board, sq, side);
    BMAP covered = square_bb(sq);
    BMAP around = king_attacks(sq);
    for (int count = random_.between(0, 2); count > 0; --count) {
        const Square near = pick_square(around, random_);
        covered |= square_bb(near);
        around &= ~square_bb(near);
    }
    for (int count = random_.between(1, 3); count > 0; --count) frame(board, covered);
}

// A hand over sq for a time drawn from the options' range, covering each
// square beside it with the game's spread and the square on the player's
// side of it with the game's reach.
void Camera::timed_hand(const Board& board, Square sq, Tag side) {
    BMAP covered = square_bb(sq);
    for (BMAP around = king_attacks(sq); around != 0;) {
        const Square near = pop_lowest(around);
        if (hands_.maybe(hand_look_.spread)) covered |= square_bb(near);
    }
    const Square player_side = towards(sq, side == WHITE ? 0 : 1);
    if (player_side != NO_SQUARE && hands_.maybe(hand_look_.reach))
        covered |= square_bb(player_side);
    for (int count = frames_for(hands_.uniform(options_.hand_min, options_.hand_max)); count > 0;
         --count)
        frame(board, covered);
}

// A hand resting over 2 to 6 squares for 5 to 20 s while the player thinks,
// near the piece the player is about to move or anywhere on the player's
// half; its squares are not marked.
void Camera::rest(const Board& board, const Position& pos, ChessMove move) {
    Square centre = move.from();
    if (resting_.chance(2)) {
        const int rank = pos.side == WHITE ? resting_.between(0, 3) : resting_.between(4, 7);
        centre = make_square(resting_.pick(8), rank);
    }
    BMAP squares = square_bb(centre);
    for (int size = resting_.between(2, 6); count_squares(squares) < size;) {
        BMAP around = 0;
        for (BMAP left = squares; left != 0;) around |= king_attacks(pop_lowest(left));
        squares |= square_bb(pick_square(around & ~squares, resting_));
    }
    rest_squares_ = squares;
    for (int count = frames_for(resting_.uniform(5, 20)); count > 0; --count) frame(board, 0);
    rest_squares_ = 0;
}

// A piece set right on its square (j'adoube): nudged onto an empty square
// beside it, sometimes one a legal move reaches, left there 1 to 3 s and
// put back. Mostly one of the side to move's pieces.
void Camera::nudge(const Position& pos) {
    const Tag colour = jadoube_.chance(4) ? not_col(pos.side) : pos.side;
    const BMAP own = pos.bb[colour];
    BMAP movable = 0;
    for (BMAP left = own; left != 0;) {
        const Square sq = pop_lowest(left);
        if ((king_attacks(sq) & ~pos.occupied()) != 0) movable |= square_bb(sq);
    }
    if (movable == 0) return;
    Square from = pick_square(movable, jadoube_);
    BMAP targets = king_attacks(from) & ~pos.occupied();
    if (colour == pos.side && jadoube_.chance(3)) {
        // Onto a square a legal move of that piece reaches, where one does.
        MoveList legal;
        generate_legal(pos, legal);
        BMAP reached = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(legal.size()); ++i)
            if (legal.moves[i].from() == from) reached |= square_bb(legal.moves[i].to());
        if ((targets & reached) != 0) targets &= reached;
    }
    const Square to = pick_square(targets, jadoube_);
    const std::uint8_t piece = pos.board[from];
    act(pos.board, pos.side,
        {{from, EMPTY, 0}, {to, piece, jadoube_.millis(1, 3)}, {to, EMPTY, 0}, {from, piece, 0}});
}

int Camera::frames_for(double seconds) const {
    const double rate = options_.wander_min > 0 ? fps_ : options_.fps;
    return std::max(1, static_cast<int>(std::lround(seconds * rate)));
}

std::int64_t Camera::now() const {
    if (timed_model()) return std::llround(clock_);
    return std::llround(static_cast<double>(frames_) * 1000 / options_.fps);
}

void Camera::advance() {
    ++frames_;
    if (!timed_model()) return;
    clock_ += 1000 / fps_;
    if (options_.wander_min > 0)
        fps_ = std::clamp(fps_ * std::exp(wander_.uniform(-0.15, 0.15)), options_.wander_min,
                          options_.wander_max);
}

// What a square under a hand reads: empty, the skin-coloured blob's piece,
// or any other piece.
std::uint8_t Camera::garbage(const HandLook& look, std::uint8_t truth, Random& random) {
    if (random.maybe(look.empty)) return EMPTY;
    if (random.maybe(look.skin)) return look.skin_code;
    return wrong_piece(truth, random);
}

// A tall piece far from the camera hides the square behind it, which reads
// as that piece (a hand over either square hides the piece).
void Camera::occlude(const Board& board, Board& seen, BMAP covered,
                     std::array<std::string, 64>& notes) {
    for (Square sq = 0; sq < 64; ++sq) {
        const std::uint8_t code = board[sq];
        if (code == EMPTY ||
            options_.occluders.find(piece_letter(code_piece(code))) == std::string::npos)
            continue;
        const int distance = camera_side_ == 0   ? rank_of(sq)
                             : camera_side_ == 1 ? 7 - rank_of(sq)
                             : camera_side_ == 2 ? file_of(sq)
                                                 : 7 - file_of(sq);
        const Square behind = towards(sq, camera_side_ ^ 1);
        if (distance < far_from_ || behind == NO_SQUARE || has_square(covered, sq) ||
            has_square(covered, behind))
            continue;
        seen[behind] = code;
        notes[behind].clear();
        if (options_.annotate && board[behind] != code && occlusion_.maybe(occlusion_note_))
            notes[behind] = misread_note(code, board[behind], occlusion_);
    }
}

// One frame of the board: the hand's squares read as empty or a wrong
// piece, then the misreads, then the annotations.
void Camera::frame(const Board& board, BMAP hand, Square stuck, std::uint8_t stuck_reading) {
    const std::int64_t ms = now();
    advance();
    if (gap_until_ >= 0 && ms < gap_until_) return;  // the camera sends nothing
    Board seen = board;
    std::array<std::string, 64> notes;
    const bool timed_hands = options_.hand_min > 0;
    const BMAP covered_before = under_hand_;
    for (BMAP left = hand; left != 0;) {
        const Square sq = pop_lowest(left);
        if (timed_hands) {
            if (!has_square(covered_before, sq) || hands_.maybe(hand_look_.flicker))
                hand_reading_[sq] = garbage(hand_look_, board[sq], hands_);
            seen[sq] = hand_reading_[sq];
        } else {
            seen[sq] = random_.chance(4) ? wrong_piece(board[sq], random_) : EMPTY;
        }
        if (!options_.annotate) continue;
        if (!options_.hand_misread)
            notes[sq].push_back('?');
        else if (seen[sq] != board[sq] && random_.chance(2))
            notes[sq] = misread_note(seen[sq], board[sq], random_);
    }
    const auto misread = [&](Square sq, std::uint8_t reading, Random& random) {
        seen[sq] = reading;
        if (options_.annotate) notes[sq] = misread_note(reading, board[sq], random);
    };
    if (stuck != NO_SQUARE) misread(stuck, stuck_reading, random_);
    if (random_.maybe(options_.misread)) {
        const Square sq = misread_square(board, hand);
        if (sq != NO_SQUARE) misread(sq, wrong_reading(board[sq], random_), random_);
    }
    for (Square sq = 0; sq < 64 && options_.square_error > 0; ++sq)
        if ((board[sq] != EMPTY || options_.error_every_square) && !has_square(hand, sq) &&
            random_.maybe(options_.square_error))
            misread(sq, wrong_reading(board[sq], random_), random_);
    if (options_.note_share < 0) {
        for (Square sq = 0; sq < 64 && options_.annotate; ++sq)
            if (board[sq] != EMPTY && seen[sq] == board[sq] && notes[sq].empty() &&
                !has_square(hand, sq) && random_.maybe(0.02))
                notes[sq] = sure_note(board[sq], random_);
    }

    // The kinds with streams of their own come over the rest, on the
    // squares no hand covers, so that each leaves the others as they were.
    const BMAP covered = hand | rest_squares_;
    if (!options_.occluders.empty()) occlude(board, seen, covered, notes);
    if (glare_.until > ms) {
        for (BMAP left = glare_.squares & ~covered; left != 0;) {
            const Square sq = pop_lowest(left);
            if (seen[sq] == EMPTY) continue;
            const Tag colour = code_colour(seen[sq]);
            if (glare_.kind != 2 && (glare_.kind == 0) != (colour == WHITE)) continue;
            seen[sq] = piece_code(not_col(colour), code_piece(seen[sq]));
            notes[sq].clear();
        }
    }
    for (BMAP left = rest_squares_ & ~hand; left != 0;) {
        const Square sq = pop_lowest(left);
        if (!has_square(covered_before, sq) || resting_.maybe(rest_look_.flicker))
            hand_reading_[sq] = garbage(rest_look_, board[sq], resting_);
        seen[sq] = hand_reading_[sq];
        notes[sq].clear();
    }
    under_hand_ = covered;
    for (Square sq = 0; sq < 64 && options_.piece_misread > 0; ++sq) {
        if (board[sq] != placed_[sq]) {
            placed_[sq] = board[sq];
            misread_[sq] = kReadRight;
            if (board[sq] != EMPTY && pieces_.maybe(options_.piece_misread))
                misread_[sq] = wrong_reading(board[sq], pieces_);
        }
        if (misread_[sq] != kReadRight && !has_square(covered, sq))
            misread(sq, misread_[sq], pieces_);
    }
    if (options_.note_share >= 0) {
        for (Square sq = 0; sq < 64 && options_.annotate; ++sq)
            if (seen[sq] == board[sq] && notes[sq].empty() && !has_square(covered, sq) &&
                random_.maybe(options_.note_share))
                notes[sq] = sure_note(board[sq], random_);
    }

    line_.clear();
    for (int row = 0; row < 8; ++row) {
        if (row > 0) line_ += '/';
        int empties = 0;
        for (int file = 0; file < 8; ++file) {
            const Square sq = make_square(flip_ ? 7 - file : file, flip_ ? row : 7 - row);
            if (seen[sq] == EMPTY) {
                ++empties;
                continue;
            }
            if (empties > 0) line_ += static_cast<char>('0' + empties);
            empties = 0;
            line_ += tag_to_letter(seen[sq]);
        }
        if (empties > 0) line_ += static_cast<char>('0' + empties);
    }
    for (int cell = 0; cell < 64; ++cell) {
        const Square sq = flip_ ? cell_square(63 - cell) : cell_square(cell);
        if (notes[sq].empty()) continue;
        line_ += ' ';
        line_ += square_text(sq);
        line_ += '=';
        line_ += notes[sq];
    }
    writer_.write_line(line_, ms);
}

// A square to misread: mostly an occupied one, else any; not under the hand
// (NO_SQUARE when the hand covers every candidate).
Square Camera::misread_square(const Board& board, BMAP hand) {
    BMAP candidates = ~hand;
    if (!random_.chance(4)) {
        BMAP occupied = 0;
        for (Square sq = 0; sq < 64; ++sq)
            if (board[sq] != EMPTY) occupied |= square_bb(sq);
        if ((occupied & ~hand) != 0) candidates = occupied & ~hand;
    }
    return candidates == 0 ? NO_SQUARE : pick_square(candidates, random_);
}

// What a recogniser takes a square's content for when it errs: a piece as
// empty, as one of its look-alikes (bishop, knight and pawn; king and
// queen) or in the other colour; an empty square as a pawn.
std::uint8_t Camera::wrong_reading(std::uint8_t code, Random& random) {
    if (code == EMPTY) return piece_code(random.chance(2) ? WHITE : BLACK, PAWN);
    const Tag colour = code_colour(code);
    const Tag piece = code_piece(code);
    const int kind = random.pick(4);
    if (kind == 0) return EMPTY;
    if (kind == 1) return piece_code(colour == WHITE ? BLACK : WHITE, piece);
    if (piece == KING || piece == QUEEN) return piece_code(colour, piece == KING ? QUEEN : KING);
    if (piece == ROOK)
        return kind == 2 ? EMPTY : piece_code(colour == WHITE ? BLACK : WHITE, piece);
    constexpr Tag kLookAlikes[] = {BISHOP, KNIGHT, PAWN};
    Tag other = kLookAlikes[random.pick(2)];
    if (other == piece) other = PAWN;
    return piece_code(colour, other);
}

// Any piece but the one there: what a hand looks like.
std::uint8_t Camera::wrong_piece(std::uint8_t code, Random& random) {
    const auto first = static_cast<int>(KING);
    if (code == EMPTY) return static_cast<std::uint8_t>(first + random.pick(12));
    int other = first + random.pick(11);
    if (other >= code) ++other;
    return static_cast<std::uint8_t>(other);
}

namespace {

// ".80", "1.00": a probability in hundredths.
void append_probability(std::string& out, int hundredths) {
    if (hundredths >= 100) {
        out += "1.00";
        return;
    }
    out += '.';
    out += static_cast<char>('0' + hundredths / 10);
    out += static_cast<char>('0' + hundredths % 10);
}

void append_class(std::string& out, std::uint8_t code, int hundredths) {
    if (!out.empty()) out += ',';
    out += tag_to_letter(code);
    append_probability(out, hundredths);
}

}  // namespace

// A misread square's classes: what was read on top, the truth next with
// most of the rest, perhaps a third class with what remains.
std::string Camera::misread_note(std::uint8_t reading, std::uint8_t truth, Random& random) {
    const int top = random.between(45, 80);
    const int rest = 100 - top;
    const int second =
        std::clamp((rest * random.between(60, 95) + 50) / 100, 1, std::min(rest, top - 1));
    std::string note;
    append_class(note, reading, top);
    append_class(note, truth, second);
    if (rest > second) {
        // Any of the thirteen classes but those two.
        std::array<std::uint8_t, 13> others{};
        int count = 0;
        for (int code = KING; code <= BLACK_OFFSET + PAWN; ++code)
            if (code != reading && code != truth)
                others[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(code);
        if (reading != EMPTY && truth != EMPTY) others[static_cast<std::size_t>(count++)] = EMPTY;
        append_class(note, others[static_cast<std::size_t>(random.pick(count))], rest - second);
    }
    return note;
}

// A square read right, with a look-alike as the one alternative.
std::string Camera::sure_note(std::uint8_t truth, Random& random) {
    const int top = random.between(55, 95);
    std::string note;
    append_class(note, truth, top);
    append_class(note, wrong_reading(truth, random), 100 - top);
    return note;
}

}  // namespace mh::feeds
