#include "search/sort_order.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <numeric>

#include "library/library.h"
#include "records/kinds.h"
#include "records/lines.h"

std::string sort_order;

namespace {

struct Key {
  unsigned index;
  bool descending;
};

// The keys of sort_order in scan order: a digit 1 to 9, any blanks, then an
// optional sign; anything else is passed over. A key repeated later never
// decides (where its first occurrence found two items equal, so does every
// later one), so only its first occurrence is kept: at most nine keys,
// however long the answer.
std::vector<Key> parse_keys(const std::string& order) {
  std::vector<Key> keys;
  bool seen[10] = {};
  std::string::size_type i = 0;
  while (i < order.size()) {
    char c = order[i];
    if (c < '1' || c > '9') {
      ++i;
      continue;
    }
    Key key{static_cast<unsigned>(c - '0'), false};
    ++i;
    while (i < order.size() && order[i] == ' ') ++i;
    if (i < order.size() && (order[i] == '>' || order[i] == '<')) {
      key.descending = order[i] == '>';
      ++i;
    }
    if (!seen[key.index]) keys.push_back(key);
    seen[key.index] = true;
  }
  return keys;
}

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

bool TEST_sort_less(Library_item a, Library_item b) {
  const Ptr<Medium> ra = a.record();
  const Ptr<Medium> rb = b.record();
  for (const Key& key : parse_keys(sort_order)) {
    switch (key_type(*ra, key.index)) {
      case KeyType::kText: {
        const std::string x = ra->attribute(key.index, "data");
        const std::string y = rb->attribute(key.index, "data");
        if (x != y) return key.descending ? x > y : x < y;
        break;
      }
      case KeyType::kNumber: {
        const unsigned x = number_of(ra->attribute(key.index, "data"));
        const unsigned y = number_of(rb->attribute(key.index, "data"));
        if (x != y) return key.descending ? x > y : x < y;
        break;
      }
      case KeyType::kNone:
        break;
    }
  }
  return false;
}

bool sort_requested() {
  return sort_order.find_first_not_of(' ') != std::string::npos;
}

void sort_items(std::vector<Library_item>& items) {
  if (items.empty()) return;
  // The matches of one search share its kind, so the first item tells each
  // key's type; keys the kind lacks are dropped here once.
  struct TypedKey {
    unsigned index;
    bool descending;
    KeyType type;
  };
  std::vector<TypedKey> keys;
  for (const Key& key : parse_keys(sort_order)) {
    KeyType type = key_type(*items.front().record(), key.index);
    if (type != KeyType::kNone) keys.push_back({key.index, key.descending, type});
  }

  // Column k of row i holds item i's value of key k.
  const std::size_t n = items.size(), width = keys.size();
  std::vector<std::string> texts(n * width);
  std::vector<unsigned> numbers(n * width);
  for (std::size_t i = 0; i < n; ++i) {
    const Ptr<Medium> record = items[i].record();
    for (std::size_t k = 0; k < width; ++k) {
      std::string data = record->attribute(keys[k].index, "data");
      if (keys[k].type == KeyType::kNumber)
        numbers[i * width + k] = number_of(data);
      else
        texts[i * width + k] = std::move(data);
    }
  }

  // Sorting positions with the same comparisons as sorting the items makes
  // std::sort take the same steps, and so give the same order.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < width; ++k) {
      const TypedKey& key = keys[k];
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

  std::vector<Library_item> sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(items[i]);
  items.swap(sorted);
}

void Library::ask_sort_order(const Library_item& search) {
  const Ptr<Medium> record = search.record();
  std::cout << "请选择如何排序（默认为原文件顺序）" << std::endl;
  std::cout << "可用大于小于号标志，大于号为从大到小排序" << std::endl;
  for (unsigned i = 1; const Attribute* attribute = record->attribute_at(i); ++i) {
    std::cout << i << ":按" << attribute->name << "排序" << '\t';
    if (i == 4 || i == 8) std::cout << std::endl;
  }
  std::cout << std::endl;
  std::cout << "如输入\"2>3<\"为先按" << record->attribute(2, "name")
            << "进行从大到小一级排序，" << "再按" << record->attribute(3, "name")
            << "进行从小到大的二级级排序" << std::endl;
  if (line_end_pending) {
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    line_end_pending = false;
  }
  show_prompt();
  sort_order.clear();
  read_line(std::cin, sort_order);
}
