#include "list.h"

#include <iostream>
#include <string>

namespace mh {

std::ostream& standard_output() { return std::cout; }

void print_list(const ListNode<std::int32_t>* list, std::ostream& out) {
    // Built as text, so the caller's format flags do not apply.
    std::string text;
    if (is_empty_list(list)) {
        text = "Lista vida";
    } else {
        for (const ListNode<std::int32_t>* node = list->next; node != nullptr; node = node->next)
            text += std::to_string(*node->data) + ',';
        text += '\n';
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace mh
