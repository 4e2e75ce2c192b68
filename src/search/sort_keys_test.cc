// The keys an answer gives, apart from any records: what the catalogue's
// sort is handed.

#include "search/sort_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The keys as a text: the digit, then ">" or "<" for each key.
std::string keys_text(const SortKeys& keys) {
  std::string text;
  for (const SortKey& key : keys) text += std::to_string(key.index) + (key.descending ? ">" : "<");
  return text;
}

TEST(SortKeysTest, AnswersGiveTheirKeysInScanOrder) {
  const struct {
    std::string answer;
    const char* keys;
  } cases[] = {
      {"2>3<", "2>3<"},
      {"7", "7<"},
      {"7 >", "7>"},  // blanks between digit and sign
      {" 7   < ", "7<"},
      {">7", "7<"},     // a sign before the digit belongs to no key
      {"12>", "1<2>"},  // one digit a key
      {"2 3", "2<3<"},
      {"0>2", "2<"},        // 0 is no key
      {"a<2>\t9", "2>9<"},  // 9 is a key, whatever the kind has
      {"2>2<", "2>"},       // only the first occurrence of a key
      {"2" + std::string(100000, '2') + "3>", "2<3>"},
      {"987654321123", "9<8<7<6<5<4<3<2<1<"},
      {"", ""},
      {"紅樓夢", ""},
      {"<>", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys_text(parse_sort_keys(c.answer)), c.keys)
        << "answer \"" << c.answer.substr(0, 20) << "\"";
  }
}

TEST(SortKeysTest, AnyCharacterButTheBlankAsksForASort) {
  for (const char* answer : {"", " ", "     "})
    EXPECT_FALSE(answer_asks_for_sort(answer)) << "\"" << answer << "\"";
  for (const char* answer : {"2", " 0 ", "\t", "x", "  >"})
    EXPECT_TRUE(answer_asks_for_sort(answer)) << "\"" << answer << "\"";
}

}  // namespace
