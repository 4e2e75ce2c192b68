/*
 * Reads a list of sort keys and orders items by them. parse_sort() turns the text into field keys,
 * refusing those that the conditions rule out. sort_by_fields() takes every key value once through
 * value_of(), sorts positions with compare(), and then rebuilds the vector in that order.
 */
#include "commands/sorting.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "records/medium.h"

namespace {

// One item's value of one key, read once before the sort.
struct KeyValue {
  // Stays false when the item has no such field; compare() then ignores the other members.
  bool has = false;
  unsigned number = 0;
  std::string text;
};

KeyValue value_of(const Medium& record, const Field& field) {
  KeyValue v;
  const Kind* kind = kind_of(record);
  if (kind == nullptr) return v;
  switch (field.type) {
    case FieldType::kKind:
      v.has = true;
      v.text = kind->tag;
      return v;
    case FieldType::kStatus:
      // As the dialogue's key: "false" (checked out) before "true".
      v.has = true;
      v.number = record.available() ? 1 : 0;
      return v;
    case FieldType::kNumber:
    case FieldType::kText:
      break;
  }
  const Attribute* attribute = attribute_of(*kind, field);
  if (attribute == nullptr) return v;
  v.has = true;
  if (field.type == FieldType::kNumber)
    v.number = attribute->number(record);
  else
    v.text = attribute->value(record);
  return v;
}

// <0, 0 or >0 as `a` comes before, ties with or comes after `b`.
int compare(const KeyValue& a, const KeyValue& b, const FieldKey& key) {
  // Items without the field go last in either direction, since this returns before descending is
  // applied. If only a lacks it, 1 - 0 puts a after b; if both do, 0 is a tie.
  if (!a.has || !b.has) return (b.has ? 1 : 0) - (a.has ? 1 : 0);
  int c;
  if (key.field->type == FieldType::kNumber || key.field->type == FieldType::kStatus)
    c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  else
    c = a.text.compare(b.text);
  return key.descending ? -c : c;
}

}  // namespace

// On failure, out may already hold the keys read before the bad one.
bool parse_sort(std::string_view keys, const Conditions& conditions, std::vector<FieldKey>* out,
                std::string* error) {
  out->clear();
  std::size_t at = 0;
  for (;;) {
    // After the last comma find gives npos, cut here to the size, which ends the loop below. In
    // "year,-title" comma is 4, then 11, the size. A trailing comma leaves an empty last name,
    // which is an error.
    const std::size_t comma = std::min(keys.find(',', at), keys.size());
    std::string_view name = keys.substr(at, comma - at);
    FieldKey key{nullptr, false};
    if (!name.empty() && name.front() == '-') {
      key.descending = true;
      name.remove_prefix(1);
    }
    if (name.empty()) {
      *error = "--sort '" + std::string(keys) + "': a key names no field";
      return false;
    }
    key.field = find_field(name);
    if (key.field == nullptr) {
      *error = "--sort '" + std::string(keys) + "': unknown field '" + std::string(name) +
               "'; the fields are " + field_names();
      return false;
    }
    const std::string reason = conditions.check_field(*key.field);
    if (!reason.empty()) {
      *error = "--sort '" + std::string(keys) + "': " + reason;
      return false;
    }
    out->push_back(key);
    if (comma == keys.size()) return true;
    at = comma + 1;
  }
}

void sort_by_fields(std::vector<Library_item>& items, const std::vector<FieldKey>& keys) {
  if (keys.empty() || items.size() < 2) return;
  const std::size_t width = keys.size();
  // One row of width values per item: with two keys, item 3 has places 6 and 7.
  std::vector<KeyValue> values(items.size() * width);
  for (std::size_t i = 0; i < items.size(); ++i)
    for (std::size_t k = 0; k < width; ++k)
      values[i * width + k] = value_of(*items[i].record(), *keys[k].field);
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so items equal in every key keep their order; the comparison must give false for them.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < width; ++k) {
      const int c = compare(values[a * width + k], values[b * width + k], keys[k]);
      if (c != 0) return c < 0;
    }
    return false;
  });
  std::vector<Library_item> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(items[i]);
  items.swap(sorted);
}
