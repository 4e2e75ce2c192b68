// GCC 12 cannot follow a record's shared count through the copies that
// std::sort makes of Library_item values once they are inlined here, and
// reports a use after free that the counts rule out; the sanitizer build
// checks these tests for real.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

#include "dialogue/sort_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "library/sort_items.h"
#include "records/book.h"
#include "records/painting.h"
#include "records/video.h"
#include "support/test_support.h"

namespace {

// The listing's comparison: sort_less under the keys of the answer in
// sort_order.
bool listing_less(Library_item a, Library_item b) { return sort_less(a, b, sort_keys()); }

// Sorts with the standard sort and listing_less under `order`, giving the
// titles in the resulting order. Used where every item differs in the keys,
// so that the order is fully determined.
std::string sorted_titles(const std::string& order, std::vector<Library_item> items) {
  sort_order = order;
  std::sort(items.begin(), items.end(), listing_less);
  std::string titles;
  for (const Library_item& i : items) titles += i.record()->title() + " ";
  return titles;
}

// The two items are equal under `order`: neither comes first.
void expect_tie(const std::string& order, const Library_item& a, const Library_item& b) {
  sort_order = order;
  EXPECT_FALSE(listing_less(a, b)) << "order \"" << order << "\"";
  EXPECT_FALSE(listing_less(b, a)) << "order \"" << order << "\"";
}

class SortOrderTest : public testing::Test {
 protected:
  void TearDown() override { sort_order.clear(); }
};

TEST_F(SortOrderTest, AuthorDescendingThenRatingAscending) {
  const std::vector<Library_item> books = {book("a", "Kim", "PG"), book("b", "Lee", "R"),
                                           book("c", "Kim", "G"), book("d", "Lee", "PG"),
                                           book("e", "Abe", "Z")};
  EXPECT_EQ(sorted_titles("2>3<", books), "d b c a e ");
}

struct OrderCase {
  const char* order;
  const char* titles;
};

// Books whose year, author and title each give a different order.
std::vector<Library_item> year_books() {
  return {book("b", "Z", "R", true, "P", "I", "1987"), book("c", "X", "R", true, "P", "I", "987"),
          book("a", "Y", "R", true, "P", "I", "2001"),
          book("d", "W", "R", true, "P", "I", "4294967295")};
}

TEST_F(SortOrderTest, KeysSignsAndBlanksOverBooks) {
  const OrderCase cases[] = {
      {"7>", "d a b c "},
      {"7", "c b a d "},   // no sign: small to large; 987 before 1987 by value
      {"7<", "c b a d "},
      {"7 >", "d a b c "},  // blanks between digit and sign
      {"7   <", "c b a d "},
      {" 7> ", "d a b c "},
      {">7", "c b a d "},  // a sign before the digit belongs to no key
      {"2", "d c a b "},
      {"2>", "b a c d "},
      {"0>2", "d c a b "},  // 0 is no key
      {"a<2>", "b a c d "},
      {"9>2", "d c a b "},  // books have no attribute 9
      {"7>2<", "d a b c "},
      {"2>2<", "b a c d "},  // the first of two keys on one attribute decides
      {"1", "a b c d "},
      {"1>", "d c b a "},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(sorted_titles(c.order, year_books()), c.titles) << "order \"" << c.order << "\"";
  }
}

TEST_F(SortOrderTest, DigitsAreOneKeyEach) {
  // "12>": title ascending, then author descending; "2 3": author, then rating.
  const std::vector<Library_item> books = {book("y", "A"), book("x", "B"), book("x", "C"),
                                           book("y", "D")};
  EXPECT_EQ(sorted_titles("12>", books), "x x y y ");
  sort_order = "12>";
  EXPECT_TRUE(listing_less(books[2], books[1]));  // same title: author C before B
  EXPECT_TRUE(listing_less(books[3], books[0]));

  const std::vector<Library_item> rated = {book("p", "K", "2"), book("q", "J", "3"),
                                           book("r", "K", "1"), book("s", "J", "1")};
  EXPECT_EQ(sorted_titles("2 3", rated), "s q r p ");
  EXPECT_EQ(sorted_titles("23", rated), "s q r p ");
  EXPECT_EQ(sorted_titles("3 2", rated), "s r p q ");
}

// A key repeated later never decides, however often it is repeated: a long
// answer orders as its keys' first occurrences do, in listing_less and in
// sort_items alike.
TEST_F(SortOrderTest, RepeatedKeysOrderAsTheirFirstOccurrences) {
  const std::vector<Library_item> books = {book("a", "Kim", "PG"), book("b", "Lee", "R"),
                                           book("c", "Kim", "G"), book("d", "Lee", "PG"),
                                           book("e", "Abe", "Z")};
  const struct {
    std::string answer;
    const char* first_occurrences;
  } cases[] = {
      {"2>" + std::string(200000, '2') + "3<" + std::string(5000, '3') + ">", "2>3<"},
      {std::string(100000, '2') + "2>3<2<", "23<"},  // the first 2 has no sign
      {"3<" + std::string(200000, '3') + ">", "3<"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_occurrences);
    const std::string expected = sorted_titles(c.first_occurrences, books);
    EXPECT_EQ(sorted_titles(c.answer, books), expected);
    sort_order = c.answer;
    std::vector<Library_item> fast = books;
    sort_items(fast, sort_keys());
    std::string titles;
    for (const Library_item& item : fast) titles += item.record()->title() + " ";
    EXPECT_EQ(titles, expected);
  }
}

TEST_F(SortOrderTest, AnswersWithoutKeysLeaveEveryPairEqual) {
  const Library_item a = book("a", "A", "A", true, "A", "A", "1", "1");
  const Library_item b = book("b", "B", "B", false, "B", "B", "2", "2");
  for (const char* order : {"", " ", "0>", "a<", "<>", "0", "\t", "紅樓夢", "9", "9>9<"}) {
    expect_tie(order, a, b);
  }
}

TEST_F(SortOrderTest, KeysPastTheKindsTableArePassedOver) {
  const Library_item p1 = painting("p1", "B", "R", true, "C", "10", "99");
  const Library_item p2 = painting("p2", "A", "R", true, "C", "20", "11");
  const Library_item v1 = video("v1", "B", "R", true, "D", "1990", "99");
  const Library_item v2 = video("v2", "A", "R", true, "D", "1980", "11");
  for (const char* order : {"8", "8>", "9<", "8 9"}) {
    expect_tie(order, p1, p2);
    expect_tie(order, v1, v2);
  }
  EXPECT_EQ(sorted_titles("8>2", {p1, p2}), "p2 p1 ");
  EXPECT_EQ(sorted_titles("8<2>", {p2, p1}), "p1 p2 ");
  EXPECT_EQ(sorted_titles("8>2", {v1, v2}), "v2 v1 ");
  // Key 7 is the last one of these kinds: width and duration.
  EXPECT_EQ(sorted_titles("7", {p1, p2}), "p2 p1 ");
  EXPECT_EQ(sorted_titles("7>", {v2, v1}), "v1 v2 ");
  // A book's key 8 is its pages.
  const Library_item b1 = book("b1", "A", "R", true, "P", "I", "1", "99");
  const Library_item b2 = book("b2", "A", "R", true, "P", "I", "1", "100");
  EXPECT_EQ(sorted_titles("8", {b2, b1}), "b1 b2 ");
}

TEST_F(SortOrderTest, NumbersOrderByValueTextsByBytes) {
  // Painting 6 and 7, video 6 and 7, book 7 and 8 are numbers; book 6 (ISBN)
  // is a text.
  const Library_item p1 = painting("p1", "A", "R", true, "C", "987", "5");
  const Library_item p2 = painting("p2", "A", "R", true, "C", "1987", "10");
  EXPECT_EQ(sorted_titles("6", {p2, p1}), "p1 p2 ");
  EXPECT_EQ(sorted_titles("7", {p2, p1}), "p1 p2 ");
  const Library_item v1 = video("v1", "A", "R", true, "D", "987", "5");
  const Library_item v2 = video("v2", "A", "R", true, "D", "1987", "10");
  EXPECT_EQ(sorted_titles("6", {v2, v1}), "v1 v2 ");
  EXPECT_EQ(sorted_titles("7<", {v2, v1}), "v1 v2 ");
  const Library_item b1 = book("b1", "A", "R", true, "P", "9", "987", "5");
  const Library_item b2 = book("b2", "A", "R", true, "P", "10", "1987", "10");
  EXPECT_EQ(sorted_titles("6", {b1, b2}), "b2 b1 ");  // "10" before "9" as text
  EXPECT_EQ(sorted_titles("8", {b2, b1}), "b1 b2 ");

  // Upper-case Latin before lower-case, Latin before Chinese, Chinese by its
  // GBK bytes ("啊" B0A1 before "紅" BC74), a prefix first.
  const std::vector<Library_item> texts = {
      book("紅", "x"), book("alpha", "x"), book("啊", "x"), book("Zeta", "x"),
      book("Alpha", "x"), book("zeta", "x"), book("al", "x"), book("9", "x")};
  EXPECT_EQ(sorted_titles("1", texts), "9 Alpha Zeta al alpha zeta 啊 紅 ");
  EXPECT_EQ(sorted_titles("1>", texts), "紅 啊 zeta alpha al Zeta Alpha 9 ");
  // Publisher, country and producer are texts too.
  EXPECT_EQ(sorted_titles("5", {book("b", "A", "R", true, "b"), book("a", "A", "R", true, "B")}),
            "a b ");
  EXPECT_EQ(sorted_titles("5>", {painting("a", "A", "R", true, "China"),
                                 painting("b", "A", "R", true, "中國")}),
            "b a ");
  EXPECT_EQ(sorted_titles("5", {video("a", "A", "R", true, "duck"),
                                video("b", "A", "R", true, "Duck")}),
            "b a ");
}

TEST_F(SortOrderTest, StatusKeyOrdersByItsTexts) {
  // "false" before "true": checked-out items first when ascending.
  const std::vector<Library_item> books = {book("a", "X", "R", true), book("b", "Y", "R", false),
                                           book("c", "Z", "R", true), book("d", "W", "R", false)};
  EXPECT_EQ(sorted_titles("4<1", books), "b d a c ");
  EXPECT_EQ(sorted_titles("41", books), "b d a c ");
  EXPECT_EQ(sorted_titles("4>1", books), "a c b d ");
  EXPECT_EQ(sorted_titles("4>2>", books), "c a b d ");
  sort_order = "4";
  EXPECT_TRUE(listing_less(books[1], books[0]));
  EXPECT_FALSE(listing_less(books[0], books[1]));
  expect_tie("4", books[0], books[2]);
  const Library_item p1 = painting("p1", "A", "R", false);
  const Library_item p2 = painting("p2", "A", "R", true);
  sort_order = "4>";
  EXPECT_TRUE(listing_less(p2, p1));
  EXPECT_FALSE(listing_less(p1, p2));
}

TEST_F(SortOrderTest, SortRequestedByAnyCharacterButTheBlank) {
  for (const char* order : {"", " ", "     "}) {
    sort_order = order;
    EXPECT_FALSE(sort_requested()) << "\"" << order << "\"";
  }
  for (const char* order : {"2", " 0 ", "\t", "x", "  >"}) {
    sort_order = order;
    EXPECT_TRUE(sort_requested()) << "\"" << order << "\"";
  }
}

// sort_items() must give exactly the sequence of std::sort with listing_less,
// ties included: the same records in the same places.
class SortItemsPropertyTest : public SortOrderTest {
 protected:
  std::mt19937 rng{20240611};

  std::string pick(const std::vector<std::string>& pool) {
    return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
  }

  Library_item random_item(int kind) {
    static const std::vector<std::string> texts = {"A", "a", "B", "Ab", "紅", "紅樓", "", " "};
    static const std::vector<std::string> numbers = {"0", "7", "987", "1987", "4294967295",
                                                     "7"};
    const std::string title = pick({"t1", "t2", "t3"});
    const std::string author = pick(texts), rating = pick(texts);
    const bool available = rng() % 2 == 0;
    switch (kind) {
      case 0:
        return book(title, author, rating, available, pick(texts), pick(texts), pick(numbers),
                    pick(numbers));
      case 1:
        return painting(title, author, rating, available, pick(texts), pick(numbers),
                        pick(numbers));
      default:
        return video(title, author, rating, available, pick(texts), pick(numbers),
                     pick(numbers));
    }
  }

  std::string random_order() {
    static const std::string chars = "0123456789<>  a\t";
    std::string order;
    const int n = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int i = 0; i < n; ++i) order += chars[rng() % chars.size()];
    return order;
  }
};

TEST_F(SortItemsPropertyTest, SameSequenceAsStdSortWithSortLess) {
  std::vector<std::string> orders = {"2>3<", "4", "4>", "8>", "9", "12>", "0>", "a<",
                                     "7>6<5", "2>2<", "5 > 1", "3"};
  for (int i = 0; i < 40; ++i) orders.push_back(random_order());
  const std::size_t sizes[] = {0, 1, 2, 3, 5, 16, 17, 33, 64, 150};
  for (int round = 0; round < 6; ++round) {
    for (std::size_t size : sizes) {
      const int kind = static_cast<int>(rng() % 3);
      std::vector<Library_item> items;
      for (std::size_t i = 0; i < size; ++i) items.push_back(random_item(kind));
      for (const std::string& order : orders) {
        sort_order = order;
        std::vector<Library_item> expected = items;
        std::sort(expected.begin(), expected.end(), listing_less);
        std::vector<Library_item> got = items;
        sort_items(got, sort_keys());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
          ASSERT_TRUE(got[i].holds_same_record(expected[i]))
              << "order \"" << order << "\", kind " << kind << ", size " << size
              << ", position " << i;
        }
      }
    }
  }
}

}  // namespace
