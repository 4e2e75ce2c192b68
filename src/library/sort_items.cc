/*
 * Sorts item handles by gathering pointers to their records, letting sorted_positions rank those,
 * and rebuilding the list in that order.
 */
#include "library/sort_items.h"

#include <cstddef>

bool sort_less(Library_item a, Library_item b, const SortKeys& keys) {
  return record_less(*a.record(), *b.record(), keys);
}

void sort_items(std::vector<Library_item>& items, const SortKeys& keys) {
  std::vector<const Medium*> records;
  records.reserve(items.size());
  for (const Library_item& item : items) records.push_back(&*item.record());
  const std::vector<std::size_t> order = sorted_positions(records, keys);
  std::vector<Library_item> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(items[i]);
  // The caller's vector changes only here, so an exception thrown earlier leaves it untouched.
  items.swap(sorted);
}
