// The user-chosen order of a listing. The answer to the sort-order prompt, a
// line of keys such as "2>3<" (search/sort_keys.h), is kept in the
// program-wide sort_order; the listing of commands 2 and 3 sorts its matches
// by the keys made of it (library/sort_items.h). The prompt itself,
// Dialogue::ask_sort_order, is defined in sort_order.cc.
#ifndef TAVRIK_DIALOGUE_SORT_ORDER_H_
#define TAVRIK_DIALOGUE_SORT_ORDER_H_

#include <string>

#include "search/sort_keys.h"

// The last answer to the sort-order prompt.
extern std::string sort_order;

// The keys of sort_order.
SortKeys sort_keys();

// True when sort_order asks for a sort: it holds a character other than " ".
bool sort_requested();

#endif  // TAVRIK_DIALOGUE_SORT_ORDER_H_
