/*
 * Converts between square numbers and names: "e4" is file 4, rank 3, so 4 * 8 + 3 = 35.
 */
#include "squares.h"

namespace mh {

std::string square_text(Square sq) {
    assert(is_square(sq));
    return {file_letter(file_of(sq)), rank_digit(rank_of(sq))};
}

Square square_from_text(std::string_view text) {
    if (text.size() != 2) return NO_SQUARE;
    const int file = file_from_letter(text[0]);
    const int rank = rank_from_digit(text[1]);
    return file < 0 || rank < 0 ? NO_SQUARE : make_square(file, rank);
}

}  // namespace mh
