// Sort keys as values: the keys that an answer such as "2>3<" gives (an
// attribute digit, then ">" for large to small or "<" or nothing for small
// to large), and the order of records of one kind under such keys. The
// catalogue's sort (library/sort_items.h) takes keys; the dialogue makes
// them of the user's answer.
#ifndef TAVRIK_SEARCH_SORT_KEYS_H_
#define TAVRIK_SEARCH_SORT_KEYS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "records/medium.h"

// One key: attribute `index` (from 1) of the records' kind.
struct SortKey {
  unsigned index;
  bool descending;
};

using SortKeys = std::vector<SortKey>;

// The keys of `answer` in scan order: a digit 1 to 9, any blanks, then an
// optional sign; every other character is passed over. A key repeated later
// never decides (where its first occurrence found two records equal, so does
// every later one), so only its first occurrence is kept: at most nine keys,
// however long the answer.
SortKeys parse_sort_keys(const std::string& answer);

// True when `answer` holds a character other than " ": the listing is then
// sorted, even when no key is in it (every pair is then equal).
bool answer_asks_for_sort(const std::string& answer);

// True when `a` comes before `b` under `keys`. Both are of one kind, whose
// attribute table tells each key's type: texts (the loan status's "false"
// and "true" too) compare as texts, numbers as numbers; a key past the
// kind's attributes is passed over.
bool record_less(const Medium& a, const Medium& b, const SortKeys& keys);

// The positions 0 to records.size() - 1 in the order that std::sort with
// record_less gives them, ties placed exactly as it places them, with every
// record's keys read once instead of at every comparison. The records are
// all of one kind.
std::vector<std::size_t> sorted_positions(const std::vector<const Medium*>& records,
                                          const SortKeys& keys);

#endif  // TAVRIK_SEARCH_SORT_KEYS_H_
