/*
 * Handles LOC squares: heap allocation, access, comparison, printing, and conversion to linear
 * indexes and to letters and digits. A linear index is file * 8 + rank, so row 4, col 3 (e4) is
 * 35, and linear_to_matrix turns 35 back into that square. LOC_new and LOC_alloc hand the caller
 * an object to release with LOC_free.
 */
#include "util.h"

#include <string>

#include "squares.h"

namespace mh {

LOC* LOC_new() { return new LOC{}; }

void LOCp_set_both(LOC* loc, std::uint8_t row, std::uint8_t col) {
    loc->row = row;
    loc->col = col;
}

LOC LOC_get_both(const LOC* loc) { return *loc; }
std::uint8_t LOC_get_row(const LOC* loc) { return loc->row; }
std::uint8_t LOC_get_col(const LOC* loc) { return loc->col; }
void LOC_free(LOC* loc) { delete loc; }
LOC* LOC_alloc(const LOC* loc) { return new LOC{*loc}; }

int fequ_loc(const LOC* a, const LOC* b) { return (a->row == b->row && a->col == b->col) ? 1 : 0; }

// std::to_string takes the one-byte fields as numbers; streamed directly, they would come out as
// characters.
void LOC_print(std::ostream& out, const LOC* loc) {
    // Built as text, so the caller's format flags do not apply.
    const std::string text =
        "\n (" + std::to_string(loc->row) + ',' + std::to_string(loc->col) + ")\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int matrix_to_linear(LOC loc) { return loc.row * 8 + loc.col; }

void linear_to_matrix(std::uint8_t index, LOC* loc) {
    loc->row = static_cast<std::uint8_t>(file_of(index));
    loc->col = static_cast<std::uint8_t>(rank_of(index));
}

bool ok_number(char ch) { return rank_from_digit(ch) >= 0; }

char row_to_letter(std::uint8_t row) { return row < 8 ? file_letter(row) : 'X'; }
char col_to_letter(std::uint8_t col) { return col < 8 ? rank_digit(col) : 'X'; }

// 'c' gives 2; a refused character gives 255, which row_to_letter shows as 'X'.
std::uint8_t letter_to_row(char ch) {
    return ok_letter(ch) ? static_cast<std::uint8_t>(ch - 'a') : std::uint8_t{255};
}

std::uint8_t letter_to_column(char ch) {
    const int rank = rank_from_digit(ch);
    return rank >= 0 ? static_cast<std::uint8_t>(rank) : std::uint8_t{255};
}

}  // namespace mh
