// The order of --sort=KEYS: field names separated by commas, each ascending
// or, after a leading '-', descending ("-year,title"). The sort is stable:
// items equal on every key keep their catalogue order. The list command
// sorts with it; the dialogue's own sort (library/sort_items.h) is apart.
#ifndef TAVRIK_COMMANDS_SORTING_H_
#define TAVRIK_COMMANDS_SORTING_H_

#include <string>
#include <string_view>
#include <vector>

#include "commands/conditions.h"
#include "commands/fields.h"
#include "library/library_item.h"

struct FieldKey {
  const Field* field;
  bool descending;
};

// Reads the keys of `keys`. False with the reason in `error` for an empty
// key, an unknown field, or a field that the kind named by --kind lacks
// (conditions.check_field).
bool parse_sort(std::string_view keys, const Conditions& conditions, std::vector<FieldKey>* out,
                std::string* error);

// Sorts `items` stably under `keys`. Texts compare byte by byte, numbers as
// numbers, kinds by their tag words; the loan status compares as the
// dialogue's sort compares it, checked-out items first when ascending. An
// item whose kind lacks a key's field comes after every item that has it,
// whichever the direction; such items tie on that key.
void sort_by_fields(std::vector<Library_item>& items, const std::vector<FieldKey>& keys);

#endif  // TAVRIK_COMMANDS_SORTING_H_
