#include "list.h"

namespace mh {

void print_list(const ListNode<std::int32_t>* list, std::ostream& out) {
    if (is_empty_list(list)) {
        out << "Lista vida";
        return;
    }
    for (const ListNode<std::int32_t>* node = list->next; node != nullptr; node = node->next)
        out << *node->data << ',';
    out << '\n';
}

}  // namespace mh
