// The match test, operator== of search/matching.h, with a stored item on the
// left and a search item on the right. Stored records are read from data-file
// lines by the kinds' stream constructors, search records are filled through
// their readers, as the search dialog does.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library/library_item.h"
#include "records/book.h"
#include "records/painting.h"
#include "records/video.h"
#include "search/matching.h"
#include "search/search_records.h"
#include "support/test_support.h"

namespace {

using Reader = void (Medium::*)(std::istream&, bool);

// One answer of the search dialog: the reader of the picked attribute and the
// line typed for it. A null reader stands for the status choice.
struct Answer {
  Reader reader;
  std::string line;
};

template <class S>
Library_item search(const std::vector<Answer>& answers = {}) {
  Library_item item;
  item = Ptr<Medium>(new S(&std::cout));
  Ptr<Medium> record = item.record();
  CoutCapture quiet;
  for (const Answer& a : answers) {
    if (a.reader == nullptr) {
      std::istringstream in(a.line + "\n");
      record->read_status_choice(in);
    } else {
      // The title reader drops the rest of the line before its answer.
      std::istringstream in((a.reader == &Medium::read_title ? "\n" : "") + a.line + "\n");
      ((*record).*a.reader)(in, false);
    }
  }
  return item;
}

// Which of `items` match `s`, as a string of 0 and 1, and what was printed.
struct Outcome {
  std::string matched;
  std::string printed;
};

Outcome match_all(const std::vector<Library_item>& items, const Library_item& s) {
  Outcome o;
  CoutCapture out;
  for (const Library_item& item : items) o.matched += (item == s) ? '1' : '0';
  o.printed = out.text();
  return o;
}

// Every attribute of every kind that a search can pick: the reader that fills
// it, a stored item holding a value there (and fixed values elsewhere), and
// the search of its kind.
struct PickedAttribute {
  const char* name;
  bool number;
  Reader reader;
  Library_item (*make_stored)(const std::string&);
  Library_item (*make_search)(const std::vector<Answer>&);
};

const std::vector<PickedAttribute>& picked_attributes() {
  static const std::vector<PickedAttribute> attributes = {
      {"book title", false, &Medium::read_title, [](const std::string& v) { return book(v); },
       search<SearchBook>},
      {"book author", false, &Medium::read_author,
       [](const std::string& v) { return book("t", v); }, search<SearchBook>},
      {"book rating", false, &Medium::read_rating,
       [](const std::string& v) { return book("t", "A", v); }, search<SearchBook>},
      {"book publisher", false, &Medium::read_publisher,
       [](const std::string& v) { return book("t", "A", "R", true, v); }, search<SearchBook>},
      {"book ISBN", false, &Medium::read_isbn,
       [](const std::string& v) { return book("t", "A", "R", true, "P", v); },
       search<SearchBook>},
      {"book year", true, &Medium::read_year,
       [](const std::string& v) { return book("t", "A", "R", true, "P", "I", v); },
       search<SearchBook>},
      {"book pages", true, &Medium::read_pages,
       [](const std::string& v) { return book("t", "A", "R", true, "P", "I", "2000", v); },
       search<SearchBook>},
      {"painting title", false, &Medium::read_title,
       [](const std::string& v) { return painting(v); }, search<SearchPainting>},
      {"painting author", false, &Medium::read_author,
       [](const std::string& v) { return painting("t", v); }, search<SearchPainting>},
      {"painting rating", false, &Medium::read_rating,
       [](const std::string& v) { return painting("t", "A", v); }, search<SearchPainting>},
      {"painting country", false, &Medium::read_country,
       [](const std::string& v) { return painting("t", "A", "R", true, v); },
       search<SearchPainting>},
      {"painting length", true, &Medium::read_length,
       [](const std::string& v) { return painting("t", "A", "R", true, "C", v); },
       search<SearchPainting>},
      {"painting width", true, &Medium::read_width,
       [](const std::string& v) { return painting("t", "A", "R", true, "C", "100", v); },
       search<SearchPainting>},
      {"video title", false, &Medium::read_title, [](const std::string& v) { return video(v); },
       search<SearchVideo>},
      {"video author", false, &Medium::read_author,
       [](const std::string& v) { return video("t", v); }, search<SearchVideo>},
      {"video rating", false, &Medium::read_rating,
       [](const std::string& v) { return video("t", "A", v); }, search<SearchVideo>},
      {"video producer", false, &Medium::read_producer,
       [](const std::string& v) { return video("t", "A", "R", true, v); },
       search<SearchVideo>},
      {"video year", true, &Medium::read_year,
       [](const std::string& v) { return video("t", "A", "R", true, "D", v); },
       search<SearchVideo>},
      {"video duration", true, &Medium::read_duration,
       [](const std::string& v) { return video("t", "A", "R", true, "D", "2000", v); },
       search<SearchVideo>},
  };
  return attributes;
}

TEST(MatchingTest, EmptySearchMatchesEveryItemOfItsKindOnly) {
  const std::vector<Library_item> items = {book("b1"), painting("p1"), video("v1"),
                                           book("b2"), video("v2"), painting("p2")};
  EXPECT_EQ(match_all(items, search<SearchBook>()).matched, "100100");
  EXPECT_EQ(match_all(items, search<SearchPainting>()).matched, "010001");
  EXPECT_EQ(match_all(items, search<SearchVideo>()).matched, "001010");
}

TEST(MatchingTest, KindDecidesEvenWhenEveryOtherFieldAgrees) {
  const std::vector<Library_item> items = {painting("Same", "A", "R"),
                                           video("Same", "A", "R")};
  Outcome o = match_all(items, search<SearchBook>({{&Medium::read_title, "Same"},
                                                   {&Medium::read_rating, "Other"}}));
  EXPECT_EQ(o.matched, "00");
  EXPECT_EQ(o.printed, "");
}

// A wanted text must equal the stored text as a whole, byte for byte.
TEST(MatchingTest, TextsMatchWholeAndCaseSensitive) {
  struct Row {
    std::string stored, wanted;
    bool match;
  };
  const std::vector<Row> rows = {
      {"Dune", "Dune", true},       {"Dune", "dune", false},
      {"Dune ", "Dune", false},     {"Dune", "Dune ", false},
      {" Dune", "Dune", false},     {"Dunes", "Dune", false},
      {"Dun", "Dune", false},       {"紅樓夢", "紅樓夢", true},
      {"紅樓夢續", "紅樓夢", false}, {"a\tb", "a\tb", true},
  };
  // Every text attribute of every kind, each picked through its reader.
  for (const PickedAttribute& a : picked_attributes()) {
    if (a.number) continue;
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(a.name) + ": stored \"" + r.stored + "\" wanted \"" +
                   r.wanted + "\"");
      CoutCapture quiet;
      EXPECT_EQ(a.make_stored(r.stored) == a.make_search({{a.reader, r.wanted}}), r.match);
    }
  }
}

// A blank answer searches for the default value, not for any value.
TEST(MatchingTest, BlankAnswersSearchForTheDefaults) {
  const std::vector<Library_item> books = {book("t", "Ilvar Sentrow", "GENERAL", true, "qvx",
                                                "12345678901"),
                                           book("t", "Other", "PG", true, "Pub", "999")};
  for (Reader r : {&Medium::read_author, &Medium::read_rating, &Medium::read_publisher,
                   &Medium::read_isbn}) {
    EXPECT_EQ(match_all(books, search<SearchBook>({{r, ""}})).matched, "10");
  }
  const std::vector<Library_item> paintings = {painting("t", "A", "R", true, "China"),
                                               painting("t", "A", "R", true, "Chinese")};
  EXPECT_EQ(match_all(paintings, search<SearchPainting>({{&Medium::read_country, ""}})).matched,
            "10");
  const std::vector<Library_item> videos = {video("t", "A", "R", true, "Duck"),
                                            video("t", "A", "R", true, "duck")};
  EXPECT_EQ(match_all(videos, search<SearchVideo>({{&Medium::read_producer, ""}})).matched,
            "10");
}

// Each number attribute against a table of ranges over a list of stored values.
TEST(MatchingTest, RangesAreInclusiveAndZeroZeroIsNoCondition) {
  const std::vector<std::string> values = {"0", "1979", "1980", "1985", "1990", "1991",
                                           "4294967295"};
  struct Row {
    std::string range;
    std::string matched;  // over `values`
  };
  const std::vector<Row> rows = {
      {"1980-1990", "0011100"},  // both ends included
      {"1985-1985", "0001000"},
      {"1990-1980", "0000000"},  // lower above upper matches nothing
      {"0-0", "1111111"},        // no condition
      {"abc-xyz", "1111111"},    // converts to 0 and 0
      {"0-1985", "1111000"},     // at most 1985
      {"1985-0", "0000000"},     // at least 1985 and at most 0
      {"1985", "0001000"},       // no dash: exactly 1985
      {"1991-", "0000000"},      // upper bound 0
      {"1991--1", "0000011"},    // -1 wraps to the largest value
  };
  for (const PickedAttribute& a : picked_attributes()) {
    if (!a.number) continue;
    std::vector<Library_item> items;
    for (const std::string& v : values) items.push_back(a.make_stored(v));
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(a.name) + " in " + r.range);
      EXPECT_EQ(match_all(items, a.make_search({{a.reader, r.range}})).matched, r.matched);
    }
  }
}

TEST(MatchingTest, DefaultRangesOfEachReader) {
  const std::vector<Library_item> books = {
      book("t", "A", "R", true, "P", "I", "1987", "911"),
      book("t", "A", "R", true, "P", "I", "1987", "1208"),
      book("t", "A", "R", true, "P", "I", "1987", "1209"),
      book("t", "A", "R", true, "P", "I", "1988", "1000")};
  EXPECT_EQ(match_all(books, search<SearchBook>({{&Medium::read_year, ""}})).matched, "1110");
  EXPECT_EQ(match_all(books, search<SearchBook>({{&Medium::read_pages, ""}})).matched, "1101");
  const std::vector<Library_item> paintings = {
      painting("t", "A", "R", true, "C", "170", "35"),
      painting("t", "A", "R", true, "C", "178", "41"),
      painting("t", "A", "R", true, "C", "179", "40")};
  EXPECT_EQ(match_all(paintings, search<SearchPainting>({{&Medium::read_length, ""}})).matched,
            "110");
  EXPECT_EQ(match_all(paintings, search<SearchPainting>({{&Medium::read_width, ""}})).matched,
            "101");
  const std::vector<Library_item> videos = {video("t", "A", "R", true, "D", "1987", "1"),
                                            video("t", "A", "R", true, "D", "1986", "50"),
                                            video("t", "A", "R", true, "D", "1987", "51")};
  EXPECT_EQ(match_all(videos, search<SearchVideo>({{&Medium::read_year, ""}})).matched, "101");
  EXPECT_EQ(match_all(videos, search<SearchVideo>({{&Medium::read_duration, ""}})).matched,
            "110");
}

TEST(MatchingTest, StatusIsComparedOnlyWhenChosen) {
  const std::vector<Library_item> items = {book("a", "A", "R", true), book("b", "A", "R", false),
                                           book("c", "A", "R", true)};
  EXPECT_EQ(match_all(items, search<SearchBook>({{nullptr, "0"}})).matched, "010");
  EXPECT_EQ(match_all(items, search<SearchBook>({{nullptr, "1"}})).matched, "101");
  // Without the status choice the search record's own "available" is ignored.
  EXPECT_EQ(match_all(items, search<SearchBook>()).matched, "111");
  // A refused answer is asked again; the next one counts.
  EXPECT_EQ(match_all(items, search<SearchBook>({{nullptr, "2\nx\n0"}})).matched, "010");
}

TEST(MatchingTest, TwoConditionsAreBothRequired) {
  const std::vector<Library_item> books = {
      book("t", "A", "R", true, "P", "I", "1990", "500"),
      book("t", "A", "R", true, "P", "I", "1990", "900"),
      book("t", "A", "R", true, "P", "I", "1970", "500"),
      book("t", "A", "R", true, "P", "I", "1970", "900")};
  EXPECT_EQ(match_all(books, search<SearchBook>({{&Medium::read_year, "1980-2000"},
                                                 {&Medium::read_pages, "400-600"}}))
                .matched,
            "1000");
  const std::vector<Library_item> videos = {
      video("t", "A", "R", true, "Duck", "1990"), video("t", "A", "R", true, "Goose", "1990"),
      video("t", "A", "R", true, "Duck", "1970")};
  EXPECT_EQ(match_all(videos, search<SearchVideo>({{&Medium::read_producer, "Duck"},
                                                   {&Medium::read_year, "1980-2000"}}))
                .matched,
            "100");
  const std::vector<Library_item> paintings = {
      painting("t", "A", "R", false, "C", "172"), painting("t", "A", "R", true, "C", "172"),
      painting("t", "A", "R", false, "C", "180")};
  EXPECT_EQ(match_all(paintings, search<SearchPainting>({{nullptr, "0"},
                                                         {&Medium::read_length, ""}}))
                .matched,
            "100");
}

// Picking the same attribute twice: the second answer replaces the first.
TEST(MatchingTest, SecondAnswerForTheSameAttributeCounts) {
  const std::vector<Library_item> items = {book("t", "First"), book("t", "Second")};
  EXPECT_EQ(match_all(items, search<SearchBook>({{&Medium::read_author, "First"},
                                                 {&Medium::read_author, "Second"}}))
                .matched,
            "01");
}

// The rating condition writes one line for each stored item of the search's
// kind whose title and author passed and whose rating differs.
TEST(MatchingTest, RatingFailureWritesOneTraceLine) {
  const std::vector<Library_item> items = {
      book("t", "Ann", "GENERAL"),      // rating differs: traced
      painting("t", "Ann", "GENERAL"),  // other kind: silent
      book("t", "Bob", "GENERAL"),      // author fails first: silent
      book("t", "Ann", "PG"),           // matches
      book("t", "Ann", "pg", false, "P", "I", "1"),  // traced, later fields not reached
      book("t", "Ann", "PG ")};                       // traced with its blank
  Outcome o = match_all(items, search<SearchBook>({{&Medium::read_author, "Ann"},
                                                   {&Medium::read_rating, "PG"}}));
  EXPECT_EQ(o.matched, "000100");
  EXPECT_EQ(o.printed,
            "this：GENERAL rhv：PG\n"
            "this：pg rhv：PG\n"
            "this：PG  rhv：PG\n");
}

TEST(MatchingTest, TitleFailureComesBeforeTheRatingTrace) {
  const std::vector<Library_item> items = {video("a", "X", "GENERAL"), video("b", "X", "GENERAL")};
  Outcome o = match_all(items, search<SearchVideo>({{&Medium::read_title, "b"},
                                                    {&Medium::read_rating, ""}}));
  EXPECT_EQ(o.matched, "01");
  EXPECT_EQ(o.printed, "");
  Outcome o2 = match_all(items, search<SearchVideo>({{&Medium::read_title, "a"},
                                                     {&Medium::read_rating, "R18"}}));
  EXPECT_EQ(o2.matched, "00");
  EXPECT_EQ(o2.printed, "this：GENERAL rhv：R18\n");
}

TEST(MatchingTest, OnlyTheRatingPrints) {
  const std::vector<Library_item> items = {
      book("t", "A", "R", false, "P", "I", "1", "2"),
      painting("t", "A", "R", false, "C", "1", "2"),
      video("t", "A", "R", false, "D", "1", "2")};
  Outcome o = match_all(items, search<SearchBook>({{&Medium::read_isbn, "x"}}));
  o.printed += match_all(items, search<SearchBook>({{&Medium::read_pages, "5-6"}})).printed;
  o.printed += match_all(items, search<SearchPainting>({{nullptr, "1"}})).printed;
  o.printed += match_all(items, search<SearchVideo>({{&Medium::read_duration, "5-6"}})).printed;
  o.printed += match_all(items, search<SearchVideo>({{&Medium::read_author, "B"}})).printed;
  EXPECT_EQ(o.printed, "");
}

// With a stored record on the right, every filled text and every number other
// than 0 must be equal; the loan status is not compared.
TEST(MatchingTest, StoredRecordOnTheRightAsksForEqualFields) {
  const Library_item picked = book("t", "A", "R", true, "P", "I", "1990", "300");
  const std::vector<Library_item> items = {
      book("t", "A", "R", false, "P", "I", "1990", "300"),  // status only differs
      book("t", "A", "R", true, "P", "I", "1991", "300"),
      book("t", "A", "R", true, "P", "I", "1990", "301"),
      book("t", "A", "R", true, "Q", "I", "1990", "300"),
      book("t", "A", "R", true, "P", "J", "1990", "300"),
      picked};
  EXPECT_EQ(match_all(items, picked).matched, "100001");
}

}  // namespace
