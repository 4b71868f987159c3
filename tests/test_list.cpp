/*
 * Checks a linked list of heap values that is read newest first and works through callbacks for
 * comparing, copying and releasing. The tests build a list by adding values in order, read it
 * through a moving cursor, and compare the result with the reversed order. The release callback
 * counts its calls in two globals, which the fixture resets before each test. An empty list still
 * has a head node with a null value, so freeing a list makes one release call more than it has
 * values.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "list.h"
#include "util.h"

namespace mh {
namespace {

using IntList = ListNode<std::int32_t>;

// Counts release calls, and how many of them were passed null.
int released = 0;
int released_null = 0;
// Must accept null, because freeing a list passes the head's value too; deleting null does
// nothing.
void count_release(std::int32_t* value) {
    ++released;
    if (value == nullptr) ++released_null;
    delete value;
}
// Reads through both pointers, so the list functions must skip the head's null value when they
// compare.
int equal_int(const std::int32_t* a, const std::int32_t* b) { return *a == *b; }
// Allocates a new value, so that a copied list can be freed independently of its source.
std::int32_t* copy_int(const std::int32_t* a) { return new std::int32_t(*a); }

IntList* make_list(std::initializer_list<std::int32_t> values) {
    IntList* list = new_list<std::int32_t>();
    for (std::int32_t v : values) add_nod_list(list, new std::int32_t(v));
    return list;
}

std::vector<std::int32_t> walk(IntList* list) {
    std::vector<std::int32_t> out;
    // Only this local cursor moves; the caller's pointer stays at the head and can still be walked
    // again or freed.
    IntList* cursor = list;
    while (std::int32_t* v = first_nod_list(&cursor)) out.push_back(*v);
    return out;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override { released = released_null = 0; }
};

TEST_F(ListTest, IterationIsReverseOfInsertionAndEndRepeats) {
    IntList* list = make_list({1, 2, 3});
    IntList* cursor = list;
    EXPECT_EQ(*first_nod_list(&cursor), 3);
    EXPECT_EQ(*first_nod_list(&cursor), 2);
    EXPECT_EQ(*first_nod_list(&cursor), 1);
    IntList* last = cursor;
    // At the end the cursor stays on the last node, so asking again gives null again instead of
    // starting over.
    EXPECT_EQ(first_nod_list(&cursor), nullptr);
    EXPECT_EQ(first_nod_list(&cursor), nullptr);
    EXPECT_EQ(cursor, last);
    EXPECT_FALSE(is_empty_list(list));
    free_list(list, count_release);
    // Three values and the head's null make four calls.
    EXPECT_EQ(released, 4);
    EXPECT_EQ(released_null, 1);
}

TEST_F(ListTest, FindAndDelete) {
    IntList* list = make_list({5, 7, 7, 9, 7});  // iterates 7, 9, 7, 7, 5
    const std::int32_t seven = 7, nine = 9, none = 4;
    EXPECT_EQ(*find_nod_list(list, &nine, equal_int), 9);
    EXPECT_EQ(find_nod_list(list, &none, equal_int), nullptr);
    delete_elem_list(list, &seven, equal_int, count_release);  // adjacent matches too
    // All three sevens go, including the one right after the head and the two side by side, where
    // stepping on after a removal would miss the second.
    EXPECT_EQ(released, 3);
    EXPECT_EQ(walk(list), (std::vector<std::int32_t>{9, 5}));
    free_list(list, count_release);
}

TEST_F(ListTest, EmptyListOperations) {
    IntList* list = new_list<std::int32_t>();
    const std::int32_t key = 1;
    EXPECT_TRUE(is_empty_list(list));
    EXPECT_EQ(find_nod_list(list, &key, equal_int), nullptr);
    delete_elem_list(list, &key, equal_int, count_release);
    EXPECT_EQ(released, 0);
    IntList* cursor = list;
    EXPECT_EQ(first_nod_list(&cursor), nullptr);
    // With nothing to read, the cursor does not leave the head.
    EXPECT_EQ(cursor, list);
    free_list(list, count_release);
    EXPECT_EQ(released, 1);
    free_list<std::int32_t>(nullptr, count_release);
    // Freeing a null list makes no release call, so the count stays at the one from the head
    // above.
    EXPECT_EQ(released, 1);
}

TEST_F(ListTest, CopiesReverseAndLeaveSourceUnchanged) {
    IntList* list = make_list({1, 2, 3, 2});  // iterates 2, 3, 2, 1
    IntList* copy = list_copy(list, copy_int);
    // The source is read as 2, 3, 2, 1 and added in that order, so the copy reads back as 1, 2, 3,
    // 2.
    EXPECT_EQ(walk(copy), (std::vector<std::int32_t>{1, 2, 3, 2}));
    const std::int32_t two = 2;
    IntList* without = create_without_elem_list(list, &two, equal_int, count_release, copy_int);
    EXPECT_EQ(walk(without), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(walk(list), (std::vector<std::int32_t>{2, 3, 2, 1}));
    // Each list is freed with its own values; one shared between two lists would be deleted twice.
    for (IntList* l : {list, copy, without}) free_list(l, count_release);
}

TEST_F(ListTest, PrintList) {
    IntList* list = new_list<std::int32_t>();
    std::ostringstream empty;
    print_list(list, empty);
    EXPECT_EQ(empty.str(), "Lista vida");
    add_nod_list(list, new std::int32_t(-4));
    add_nod_list(list, new std::int32_t(12));
    std::ostringstream full;
    print_list(list, full);
    // Newest first, with a comma after the last value too and then a newline, which the empty
    // list's text lacks.
    EXPECT_EQ(full.str(), "12,-4,\n");
    free_list(list, count_release);
}

TEST_F(ListTest, SquareCallbacksFit) {
    ListNode<LOC>* list = new_list<LOC>();
    for (std::uint8_t row : {0, 7, 0}) {
        LOC* loc = LOC_new();
        LOCp_set_both(loc, row, 0);
        add_nod_list(list, loc);
    }
    const LOC a1{0, 0};
    // Both a1 entries, the first and the last read, are left out, so only row 7 remains.
    ListNode<LOC>* others = create_without_elem_list(list, &a1, fequ_loc, LOC_free, LOC_alloc);
    ListNode<LOC>* cursor = others;
    EXPECT_EQ(first_nod_list(&cursor)->row, 7);
    EXPECT_EQ(first_nod_list(&cursor), nullptr);
    free_list(list, LOC_free);
    free_list(others, LOC_free);
}

}  // namespace
}  // namespace mh
