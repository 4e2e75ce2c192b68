#include "search/sort_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// A text's code: its first kCodeBytes bytes, the first the highest, then
// its length, or kLongText when it is longer. Two codes compare as their
// texts do (bytes as unsigned, a text before any longer one it begins),
// except that two equal codes that end in kLongText leave the order to the
// whole texts.
constexpr std::size_t kCodeBytes = 7;
constexpr std::uint64_t kLongText = 0xFF;

std::uint64_t code_of(const std::string& text) {
  std::uint64_t code = 0;
  for (std::size_t b = 0; b < kCodeBytes; ++b)
    code = code << 8 | (b < text.size() ? static_cast<unsigned char>(text[b]) : 0u);
  return code << 8 | (text.size() > kCodeBytes ? kLongText : text.size());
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
                                          const SortKeys& keys, std::size_t most_ranked) {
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
  const std::size_t width = typed.size();

  // Each value of a key as one code whose order is the key's (code_of). The
  // first kInRow codes go in the record's row, which std::sort moves
  // whole, so that most comparisons read nothing but the two rows; the
  // codes of later keys, and the texts that their codes leave undecided,
  // are looked up by position.
  constexpr std::size_t kInRow = 2;
  struct Row {
    std::uint64_t code[kInRow];
    std::size_t position;
  };
  struct Span {
    std::size_t at, size;
  };
  std::vector<Row> rows(n);
  for (std::size_t i = 0; i < n; ++i) rows[i].position = i;
  std::vector<std::uint64_t> later_codes(width > kInRow ? n * (width - kInRow) : 0);
  const auto code = [&](std::size_t i, std::size_t k) -> std::uint64_t& {
    return k < kInRow ? rows[i].code[k] : later_codes[i * (width - kInRow) + (k - kInRow)];
  };
  std::string long_texts;  // the texts of more than kCodeBytes bytes, end to end
  std::vector<std::vector<Span>> long_text(width);
  for (std::size_t k = 0; k < width; ++k) {
    const unsigned index = typed[k].index;
    if (typed[k].type == KeyType::kNumber) {
      for (std::size_t i = 0; i < n; ++i) code(i, k) = number_of(records[i]->attribute(index, "data"));
      continue;
    }
    // A key of few texts (an author, a rating, a publisher) is coded by
    // each text's rank among them: it is then a number, and no comparison
    // reads a text. A key of more is given up at the first text past
    // `most_ranked`.
    std::unordered_map<std::string, std::uint64_t> ids;
    std::size_t i = 0;
    for (; i < n && ids.size() <= most_ranked; ++i)
      code(i, k) = ids.emplace(records[i]->attribute(index, "data"), ids.size()).first->second;
    if (i == n && ids.size() <= most_ranked) {
      std::vector<const std::pair<const std::string, std::uint64_t>*> texts;
      for (const auto& text : ids) texts.push_back(&text);
      std::sort(texts.begin(), texts.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
      std::vector<std::uint64_t> rank(texts.size());
      for (std::size_t r = 0; r < texts.size(); ++r) rank[texts[r]->second] = r;
      for (i = 0; i < n; ++i) code(i, k) = rank[code(i, k)];
      typed[k].type = KeyType::kNumber;
      continue;
    }
    ids.clear();
    long_text[k].resize(n);
    for (i = 0; i < n; ++i) {
      const std::string data = records[i]->attribute(index, "data");
      code(i, k) = code_of(data);
      if (data.size() > kCodeBytes) {
        long_text[k][i] = {long_texts.size(), data.size()};
        long_texts += data;
      }
    }
  }

  const auto text_of = [&](std::size_t k, std::size_t i) {
    const Span span = long_text[k][i];
    return std::string_view(long_texts.data() + span.at, span.size);
  };
  // Sorting rows with the same comparisons as sorting the records makes
  // std::sort take the same steps, and so give the same order.
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    for (std::size_t k = 0; k < width; ++k) {
      const TypedKey& key = typed[k];
      const std::uint64_t x = k < kInRow ? a.code[k]
                                         : later_codes[a.position * (width - kInRow) + (k - kInRow)];
      const std::uint64_t y = k < kInRow ? b.code[k]
                                         : later_codes[b.position * (width - kInRow) + (k - kInRow)];
      int c = x < y ? -1 : (x > y ? 1 : 0);
      if (c == 0 && key.type == KeyType::kText && (x & 0xFF) == kLongText)
        c = text_of(k, a.position).compare(text_of(k, b.position));
      if (c != 0) return key.descending ? c > 0 : c < 0;
    }
    return false;
  });
  for (std::size_t i = 0; i < n; ++i) order[i] = rows[i].position;
  return order;
}
