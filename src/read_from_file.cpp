/*
 * Fills the move table from its binary file, reads the starting position, and dumps the table as
 * text. The two loaders fail differently: a table file that won't open ends the process, while a
 * position that can't be read comes back as null for the caller to handle.
 */
#include "read_from_file.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace mh {

void Read_all_possible_moves(MoveTable& table) {
    std::ifstream in(ALL_MOVES_FILE, std::ios::binary);
    if (!in) {
        std::cout << "Eroare la deschiderea fisierului All_moves.in" << std::flush;
        std::exit(1);
    }
    std::array<unsigned char, ALL_MOVES_SIZE> bytes{};
    in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    // Integer division drops an incomplete trailing value: 20 bytes read give 2 values.
    const std::size_t values = static_cast<std::size_t>(in.gcount()) / 8;
    for (std::size_t v = 0; v < values; ++v) {
        BMAP value = 0;
        // Starting at the highest byte makes the result independent of the host's byte order.
        for (int b = 7; b >= 0; --b)
            value = (value << 8) | bytes[v * 8 + static_cast<std::size_t>(b)];
        // Value 47 is square 9, piece 2, so it lands in table[2][1][1].
        const std::size_t square = v / TABLE_PIECES;
        table[v % TABLE_PIECES][square / 8][square % 8] = value;
    }
}

State* Read_initial_state() {
    std::ifstream in(INITIAL_STATE_FILE);
    if (!in) return nullptr;
    return state_read(in);
}

void print_all_possible_moves(std::ostream& out, const MoveTable& table) {
    for (int piece = 0; piece < TABLE_PIECES; ++piece) {
        const std::string_view name = tag_to_text(static_cast<Tag>(piece + KING));
        for (std::uint8_t row = 0; row < 8; ++row) {
            for (std::uint8_t col = 0; col < 8; ++col) {
                out << name << " (" << row_to_letter(row) << ' ' << col_to_letter(col) << ")\n";
                BM_print(table[piece][row][col], out);
                out << '\n';
            }
        }
    }
}

}  // namespace mh
