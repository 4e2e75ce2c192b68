// The match test of a search: whether a stored record meets the conditions
// that a search record carries. The catalogue's items compare with it
// (Library_item::operator==), and its search looks for them with std::find.
#ifndef TAVRIK_SEARCH_MATCHING_H_
#define TAVRIK_SEARCH_MATCHING_H_

#include "records/medium.h"

// True when the record `stored` is of the kind of `search` and meets every
// condition `search` gives: each non-empty text exactly, the loan status when
// it was asked for, each number within its range or, without a range, equal
// to a wanted value other than 0. Not symmetric: `search` always goes on the
// right. The conditions are tested in a fixed order and the first that fails
// ends the test; when that is the rating, a trace line is written where
// `search` says (Medium::trace; the search dialog's records say standard
// output): "this：<stored rating> rhv：<searched rating>". The match test of
// the catalogue's items (Library_item::operator==) is this test on their
// records.
bool meets_conditions(const Medium& stored, const Medium& search);

#endif  // TAVRIK_SEARCH_MATCHING_H_
