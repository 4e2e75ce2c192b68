// The user-chosen order of a listing. The answer to the sort-order prompt, a
// line of keys such as "2>3<" (an attribute digit, then ">" for large to small
// or "<" or nothing for small to large), is kept in sort_order and read by the
// comparison. Used by the listing of commands 2 and 3; the prompt itself,
// Library::ask_sort_order, is defined in sort_order.cc.
#ifndef TAVRIK_SEARCH_SORT_ORDER_H_
#define TAVRIK_SEARCH_SORT_ORDER_H_

#include <string>
#include <vector>

#include "library/library_item.h"

// The last answer to the sort-order prompt.
extern std::string sort_order;

// For tests, as the order sort_items must give: true when `a` comes before
// `b` under the keys in sort_order. Keys whose attribute the kind lacks, and
// characters that are no key, are passed over.
bool TEST_sort_less(Library_item a, Library_item b);

// True when sort_order asks for a sort: it holds a character other than " ".
bool sort_requested();

// Sorts `items`, all of one kind, with std::sort. The order is exactly the
// one that std::sort with TEST_sort_less gives, but every item's keys are
// read once instead of at every comparison.
void sort_items(std::vector<Library_item>& items);

#endif  // TAVRIK_SEARCH_SORT_ORDER_H_
