#include "attacks.h"

#include <bit>
#include <vector>

namespace mh {

AttackTables ATTACKS;
bool ATTACKS_BUILT = false;

namespace {

constexpr int ROOK_STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BISHOP_STEPS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Squares reached from sq along the given steps, each ray stopping at the
// first occupied square (included).
BMAP trace_rays(Square sq, BMAP occupied, const int (&steps)[4][2]) {
    BMAP result = 0;
    for (const auto& step : steps) {
        int file = file_of(sq) + step[0];
        int rank = rank_of(sq) + step[1];
        for (; on_board(file, rank); file += step[0], rank += step[1]) {
            const BMAP bit = square_bb(make_square(file, rank));
            result |= bit;
            if (occupied & bit) break;
        }
    }
    return result;
}

// The squares whose occupancy matters: every ray without its last square.
BMAP relevant_mask(Square sq, const int (&steps)[4][2]) {
    BMAP result = 0;
    for (const auto& step : steps) {
        int file = file_of(sq) + step[0];
        int rank = rank_of(sq) + step[1];
        while (on_board(file + step[0], rank + step[1])) {
            result |= square_bb(make_square(file, rank));
            file += step[0];
            rank += step[1];
        }
    }
    return result;
}

// xorshift64*: small, fast, and the same numbers on every machine.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }
    std::uint64_t sparse() { return next() & next() & next(); }
};

// Magics found by the search below with its fixed seed, kept so that start-up
// does not repeat the search (about 0.3 s); each is checked as it is used.
constexpr BMAP ROOK_MAGICS[64] = {
    0x1080004008801020ULL, 0x0840092002c03000ULL, 0x1900200010400900ULL, 0x0880100008000480ULL,
    0x4200100420080200ULL, 0x8100020100080400ULL, 0x0200040110886200ULL, 0x0200008040220411ULL,
    0x0404800084400220ULL, 0x0000401000402000ULL, 0x0086001081220440ULL, 0x0408800800100280ULL,
    0x000a001201040820ULL, 0x8848800200840080ULL, 0x4001000100040200ULL, 0x0442000102105084ULL,
    0x9080010020804100ULL, 0x0040404000201009ULL, 0x0000808010002009ULL, 0x2200090021d00100ULL,
    0x0008008008040080ULL, 0x0004004002010040ULL, 0x0011040008015042ULL, 0x00000a0001768104ULL,
    0x0000800080204009ULL, 0x2010004140002001ULL, 0x9800200280100080ULL, 0x1000100080080080ULL,
    0x0442000a00049020ULL, 0x2100040080020080ULL, 0x0800120400900148ULL, 0x0010040a00128541ULL,
    0x2800804000800030ULL, 0x1010002000400041ULL, 0x4000200011004100ULL, 0x0610008410800800ULL,
    0x0400802402800800ULL, 0xc100020080800400ULL, 0x0002000802000401ULL, 0x0182085882000401ULL,
    0x0220204000808000ULL, 0x2860100040024022ULL, 0x0001002004110040ULL, 0x99101042000a0020ULL,
    0x0004080004008080ULL, 0x0010040002008080ULL, 0x2012004881020004ULL, 0x8300842444820011ULL,
    0x0088403882010200ULL, 0x0820400080210100ULL, 0x0110910040a00300ULL, 0x0801100280080480ULL,
    0x0242009008200600ULL, 0x1002000489500200ULL, 0x0040800200010080ULL, 0x0091800041000080ULL,
    0x0000209300488001ULL, 0x04c1002414824001ULL, 0x020020000b001041ULL, 0x7000100004200901ULL,
    0x8002002004100802ULL, 0x30010002084c0007ULL, 0x0888221800813004ULL, 0x4000002840840112ULL};
constexpr BMAP BISHOP_MAGICS[64] = {
    0x10102002004a1420ULL, 0x8020040400584008ULL, 0x10510800811201c8ULL, 0x5204042080000088ULL,
    0x2204106880000002ULL, 0x1401042004000000ULL, 0x0400880410042004ULL, 0x0028208200a02020ULL,
    0x1500241990010e00ULL, 0x8001200182020a40ULL, 0x40004101030b0000ULL, 0x8002041042000100ULL,
    0x4010011041020038ULL, 0x0000010421044000ULL, 0x1500210808020a00ULL, 0x8000088400880520ULL,
    0x0405004010040100ULL, 0x1005823210040108ULL, 0x2708008102040011ULL, 0x4048200404009100ULL,
    0x0018104101400024ULL, 0x0003000601190101ULL, 0x8004803108491000ULL, 0x8014241200820800ULL,
    0x0006e080100c3040ULL, 0x0501044a11041800ULL, 0x9020300008004045ULL, 0x0894080000220040ULL,
    0x1001010083104000ULL, 0x5004030040900080ULL, 0x000400422c012400ULL, 0x0002128698404812ULL,
    0x1010108404900440ULL, 0x0928021182084100ULL, 0x2006080409020024ULL, 0x1010202020180080ULL,
    0xa010008200202200ULL, 0x2098015100019004ULL, 0x0002041440810811ULL, 0x802a02020000b098ULL,
    0x0009015090004060ULL, 0x4000821082081001ULL, 0x0100210040420800ULL, 0x0800004010488a00ULL,
    0x2000081104004040ULL, 0x4c8e029015000082ULL, 0x0420340322224842ULL, 0x1298260043400210ULL,
    0x0000822802400008ULL, 0x00008a0101600000ULL, 0x3040003412080021ULL, 0x3040290220884800ULL,
    0x4a1500401041004aULL, 0x8010200282020781ULL, 0x0020203142209091ULL, 0x0070300600902110ULL,
    0x0040808800b62048ULL, 0x0000810400c44420ULL, 0x00080400440c0441ULL, 0x8340080020840411ULL,
    0x0000000104208200ULL, 0x0000800810d00080ULL, 0x0400530411080200ULL, 0x4040702400932244ULL};

// The sliding attacks of one piece kind on every occupancy, ray by ray from
// whole rays to the board's edge: each ray is cut behind its first occupied
// square, the nearest one being the lowest square of the ray's occupied ones
// where the step goes up the numbering and the highest where it goes down.
// Some ten operations a ray instead of a walk square by square, for the
// hundred thousand occupancies the tables are built from.
class RayAttacks {
public:
    explicit RayAttacks(const int (&steps)[4][2]) {
        for (std::size_t d = 0; d < 4; ++d) {
            up_[d] = steps[d][0] * 8 + steps[d][1] > 0;
            for (Square sq = 0; sq < 64; ++sq) {
                BMAP ray = 0;
                for (int file = file_of(sq) + steps[d][0], rank = rank_of(sq) + steps[d][1];
                     on_board(file, rank); file += steps[d][0], rank += steps[d][1])
                    ray |= square_bb(make_square(file, rank));
                rays_[d][static_cast<std::size_t>(sq)] = ray;
            }
        }
    }

    [[nodiscard]] BMAP operator()(Square sq, BMAP occupied) const {
        BMAP result = 0;
        for (std::size_t d = 0; d < 4; ++d) {
            const BMAP ray = rays_[d][static_cast<std::size_t>(sq)];
            const BMAP blockers = ray & occupied;
            if (blockers == 0) {
                result |= ray;
                continue;
            }
            const Square first =
                up_[d] ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
            result |= ray & ~rays_[d][static_cast<std::size_t>(first)];
        }
        return result;
    }

private:
    std::array<std::array<BMAP, 64>, 4> rays_{};
    std::array<bool, 4> up_{};
};

// Fills every square's part of the shared table, with its known magic where
// that works and with a newly searched one otherwise.
void build_magics(std::array<Magic, 64>& magics, BMAP* table, const int (&steps)[4][2],
                  const BMAP (&known)[64]) {
    const RayAttacks attacks_on(steps);
    Random random{0x9E3779B97F4A7C15ULL};
    std::vector<unsigned> epoch(4096, 0);
    unsigned attempt = 0;
    BMAP* next_table = table;
    for (Square sq = 0; sq < 64; ++sq) {
        Magic& m = magics[sq];
        m.mask = relevant_mask(sq, steps);
        const int bits = count_squares(m.mask);
        m.shift = static_cast<unsigned>(64 - bits);
        m.table = next_table;

        for (bool first = true;; first = false) {
            m.magic = first ? known[sq] : random.sparse();
            if (!first && count_squares((m.mask * m.magic) >> 56) < 6) continue;
            ++attempt;
            // Every subset of the mask (carry-rippler) with its attacks,
            // straight into the table until two subsets with different
            // attacks meet at one index.
            bool ok = true;
            BMAP subset = 0;
            do {
                const BMAP attacks = attacks_on(sq, subset);
                const unsigned index = m.index(subset);
                if (epoch[index] != attempt) {
                    epoch[index] = attempt;
                    next_table[index] = attacks;
                } else if (next_table[index] != attacks) {
                    ok = false;
                }
                subset = (subset - m.mask) & m.mask;
            } while (subset != 0 && ok);
            if (ok) break;
        }
        next_table += std::size_t{1} << bits;
    }
}

// Sizes of the shared tables: the sum over squares of 2^(relevant bits).
constexpr std::size_t ROOK_TABLE_SIZE = 102400;
constexpr std::size_t BISHOP_TABLE_SIZE = 5248;
BMAP rook_table[ROOK_TABLE_SIZE];
BMAP bishop_table[BISHOP_TABLE_SIZE];

void build(AttackTables& t) {
    constexpr int KNIGHT_STEPS[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                        {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (Square sq = 0; sq < 64; ++sq) {
        const int file = file_of(sq);
        const int rank = rank_of(sq);
        t.king[sq] = t.knight[sq] = 0;
        t.pawn[0][sq] = t.pawn[1][sq] = 0;
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr)
                if ((df != 0 || dr != 0) && on_board(file + df, rank + dr))
                    t.king[sq] |= square_bb(make_square(file + df, rank + dr));
        for (const auto& step : KNIGHT_STEPS)
            if (on_board(file + step[0], rank + step[1]))
                t.knight[sq] |= square_bb(make_square(file + step[0], rank + step[1]));
        for (int df : {-1, 1}) {
            if (on_board(file + df, rank + 1))
                t.pawn[0][sq] |= square_bb(make_square(file + df, rank + 1));
            if (on_board(file + df, rank - 1))
                t.pawn[1][sq] |= square_bb(make_square(file + df, rank - 1));
        }
    }
    build_magics(t.rook, rook_table, ROOK_STEPS, ROOK_MAGICS);
    build_magics(t.bishop, bishop_table, BISHOP_STEPS, BISHOP_MAGICS);

    for (auto& row : t.between) row.fill(0);
    for (auto& row : t.line) row.fill(0);
    constexpr int DIRECTIONS[8][2] = {{1, 0}, {-1, 0},  {0, 1},  {0, -1},
                                      {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (Square a = 0; a < 64; ++a) {
        for (const auto& dir : DIRECTIONS) {
            // The whole line through a in this direction and its opposite.
            BMAP line = square_bb(a);
            for (int sign : {1, -1})
                for (int f = file_of(a) + sign * dir[0], r = rank_of(a) + sign * dir[1];
                     on_board(f, r); f += sign * dir[0], r += sign * dir[1])
                    line |= square_bb(make_square(f, r));
            BMAP between = 0;
            for (int f = file_of(a) + dir[0], r = rank_of(a) + dir[1]; on_board(f, r);
                 f += dir[0], r += dir[1]) {
                const Square b = make_square(f, r);
                t.between[a][b] = between;
                t.line[a][b] = line;
                between |= square_bb(b);
            }
        }
    }
}

}  // namespace

void ensure_attack_tables() {
    static const bool built = (build(ATTACKS), ATTACKS_BUILT = true);
    (void)built;
}

BMAP slow_rook_attacks(Square sq, BMAP occupied) { return trace_rays(sq, occupied, ROOK_STEPS); }
BMAP slow_bishop_attacks(Square sq, BMAP occupied) {
    return trace_rays(sq, occupied, BISHOP_STEPS);
}

}  // namespace mh
