// Sorting the catalogue's items by sort keys passed as a value
// (search/sort_keys.h): the listing's order, for the dialogue and any other
// front end.
#ifndef TAVRIK_LIBRARY_SORT_ITEMS_H_
#define TAVRIK_LIBRARY_SORT_ITEMS_H_

#include <vector>

#include "library/library_item.h"
#include "search/sort_keys.h"

// True when `a` comes before `b` under `keys` (record_less on their
// records); false when `b` comes first or both are equal on every key. The
// items are of one kind.
bool sort_less(Library_item a, Library_item b, const SortKeys& keys);

// Sorts `items`, all of one kind. The order is exactly the one that std::sort
// with sort_less under `keys` gives, but every item's keys are read once
// instead of at every comparison.
void sort_items(std::vector<Library_item>& items, const SortKeys& keys);

#endif  // TAVRIK_LIBRARY_SORT_ITEMS_H_
