#include "squares.h"

namespace mh {

std::string square_text(Square sq) {
    return {static_cast<char>('a' + file_of(sq)), static_cast<char>('1' + rank_of(sq))};
}

Square square_from_text(std::string_view text) {
    if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8')
        return NO_SQUARE;
    return make_square(text[0] - 'a', text[1] - '1');
}

}  // namespace mh
