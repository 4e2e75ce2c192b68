#include "search/sort_keys.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "records/kinds.h"

namespace {

enum class KeyType { kText, kNumber, kNone };

// Texts compare as texts; so does the loan status, whose data texts are
// "false" and "true", so that an ascending key puts checked-out items first.
// A key past the kind's attributes is none.
KeyType key_type(const Medium& record, unsigned index) {
  const Attribute* attribute = record.attribute_at(index);
  if (!attribute) return KeyType::kNone;
  return attribute->type == ValueType::kUnsigned ? KeyType::kNumber : KeyType::kText;
}

unsigned number_of(const std::string& data) {
  return static_cast<unsigned>(std::strtoul(data.c_str(), nullptr, 10));
}

}  // namespace

SortKeys parse_sort_keys(const std::string& answer) {
  SortKeys keys;
  bool seen[10] = {};
  std::string::size_type i = 0;
  while (i < answer.size()) {
    char c = answer[i];
    if (c < '1' || c > '9') {
      ++i;
      continue;
    }
    SortKey key{static_cast<unsigned>(c - '0'), false};
    ++i;
    while (i < answer.size() && answer[i] == ' ') ++i;
    if (i < answer.size() && (answer[i] == '>' || answer[i] == '<')) {
      key.descending = answer[i] == '>';
      ++i;
    }
    if (!seen[key.index]) keys.push_back(key);
    seen[key.index] = true;
  }
  return keys;
}

bool answer_asks_for_sort(const std::string& answer) {
  return answer.find_first_not_of(' ') != std::string::npos;
}

bool record_less(const Medium& a, const Medium& b, const SortKeys& keys) {
  for (const SortKey& key : keys) {
    switch (key_type(a, key.index)) {
      case KeyType::kText: {
        const std::string x = a.attribute(key.index, "data");
        const std::string y = b.attribute(key.index, "data");
        if (x != y) return key.descending ? x > y : x < y;
        break;
      }
      case KeyType::kNumber: {
        const unsigned x = number_of(a.attribute(key.index, "data"));
        const unsigned y = number_of(b.attribute(key.index, "data"));
        if (x != y) return key.descending ? x > y : x < y;
        break;
      }
      case KeyType::kNone:
        break;
    }
  }
  return false;
}

std::vector<std::size_t> sorted_positions(const std::vector<const Medium*>& records,
                                          const SortKeys& keys) {
  const std::size_t n = records.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (n == 0) return order;
  // The records share one kind, so the first tells each key's type; keys
  // the kind lacks are dropped here once.
  struct TypedKey {
    unsigned index;
    bool descending;
    KeyType type;
  };
  std::vector<TypedKey> typed;
  for (const SortKey& key : keys) {
    KeyType type = key_type(*records.front(), key.index);
    if (type != KeyType::kNone) typed.push_back({key.index, key.descending, type});
  }

  // Column k of row i holds record i's value of key k.
  const std::size_t width = typed.size();
  std::vector<std::string> texts(n * width);
  std::vector<unsigned> numbers(n * width);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < width; ++k) {
      std::string data = records[i]->attribute(typed[k].index, "data");
      if (typed[k].type == KeyType::kNumber)
        numbers[i * width + k] = number_of(data);
      else
        texts[i * width + k] = std::move(data);
    }
  }

  // Sorting positions with the same comparisons as sorting the records
  // makes std::sort take the same steps, and so give the same order.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < width; ++k) {
      const TypedKey& key = typed[k];
      int c;
      if (key.type == KeyType::kNumber) {
        unsigned x = numbers[a * width + k], y = numbers[b * width + k];
        c = x < y ? -1 : (x > y ? 1 : 0);
      } else {
        c = texts[a * width + k].compare(texts[b * width + k]);
      }
      if (c != 0) return key.descending ? c > 0 : c < 0;
    }
    return false;
  });
  return order;
}
