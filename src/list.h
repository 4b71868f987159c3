// A sentinel-headed singly linked list of element pointers, with equality,
// copy and release supplied by the caller. Insertion is at the front, so
// iteration visits elements in the reverse of the order they were added.
#pragma once

#include <cstdint>
#include <ostream>

namespace mh {

template <class T>
struct ListNode {
    T* data;
    ListNode* next;
};

template <class T>
using EqualFn = int (*)(const T* element, const T* key);
template <class T>
using ReleaseFn = void (*)(T* element);  // must accept null
template <class T>
using CopyFn = T* (*)(const T* element);

// A new empty list: its head node, holding no element.
template <class T>
[[nodiscard]] ListNode<T>* new_list() {
    return new ListNode<T>{nullptr, nullptr};
}

template <class T>
[[nodiscard]] bool is_empty_list(const ListNode<T>* list) {
    return list->next == nullptr;
}

// Links a new node holding element (never null) directly after the head.
template <class T>
void add_nod_list(ListNode<T>* list, T* element) {
    list->next = new ListNode<T>{element, list->next};
}

// Cursor iteration: set *cursor to the list, then call repeatedly; each call
// advances the cursor and returns its element, null at the end (the cursor
// then stays on the last node).
template <class T>
T* first_nod_list(ListNode<T>** cursor) {
    ListNode<T>* next = (*cursor)->next;
    if (next == nullptr) return nullptr;
    *cursor = next;
    return next->data;
}

template <class T>
[[nodiscard]] T* find_nod_list(const ListNode<T>* list, const T* key, EqualFn<T> equal) {
    for (const ListNode<T>* node = list->next; node != nullptr; node = node->next)
        if (equal(node->data, key)) return node->data;
    return nullptr;
}

// Unlinks and releases every matching element; the others keep their order.
template <class T>
void delete_elem_list(ListNode<T>* list, const T* key, EqualFn<T> equal, ReleaseFn<T> release) {
    ListNode<T>* prev = list;
    while (ListNode<T>* node = prev->next) {
        if (equal(node->data, key)) {
            prev->next = node->next;
            release(node->data);
            delete node;
        } else {
            prev = node;
        }
    }
}

// A new list of copies, in the reverse of the source's order.
template <class T>
[[nodiscard]] ListNode<T>* list_copy(const ListNode<T>* list, CopyFn<T> copy) {
    ListNode<T>* result = new_list<T>();
    for (const ListNode<T>* node = list->next; node != nullptr; node = node->next)
        add_nod_list(result, copy(node->data));
    return result;
}

// A reversed copy of the list without the elements that match key.
template <class T>
[[nodiscard]] ListNode<T>* create_without_elem_list(const ListNode<T>* list, const T* key,
                                                    EqualFn<T> equal, ReleaseFn<T> release,
                                                    CopyFn<T> copy) {
    ListNode<T>* result = list_copy(list, copy);
    delete_elem_list(result, key, equal, release);
    return result;
}

// Releases every node, the head included, passing each node's data (null for
// the head) to release. A null list is accepted.
template <class T>
void free_list(ListNode<T>* list, ReleaseFn<T> release) {
    while (list != nullptr) {
        ListNode<T>* next = list->next;
        release(list->data);
        delete list;
        list = next;
    }
}

// Standard output, the design's default stream: a header that names it
// through this needs no <iostream>, whose initialiser each file including it
// runs and registers at start-up.
[[nodiscard]] std::ostream& standard_output();

// Writes a list of 32-bit integers as "v,v,...,\n", or "Lista vida" when empty.
void print_list(const ListNode<std::int32_t>* list, std::ostream& out = standard_output());

}  // namespace mh
