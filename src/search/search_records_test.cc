/*
 * Checks how typed range texts become pairs of bounds, first through read_range alone and then
 * through the range readers of the search classes. One table of texts and expected bounds serves
 * both; a second table, of member pointers into Medium, lets the same loops run over each reader
 * and also watch the fields it must leave alone. Standard output is captured to compare questions,
 * and the rest of the stream shows how much was read. The last tests look at fresh search records
 * and at the attribute tables and text readers of their kinds.
 */
#include "search/search_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records/lines.h"
#include "support/test_support.h"

namespace {

// The rest of the stream after a read: one range line is read, nothing more.
std::string remaining_lines(std::istream& is) {
  // Each line is closed with a bar so that a blank line left over is visible: had a reader stopped
  // before the first line feed of "\nNEXT\n", this would give "|NEXT|" and not "NEXT|".
  std::string rest, line;
  while (read_line(is, line)) rest += line + "|";
  return rest;
}

// A row's input is line followed by after. The defaults of after and rest suit a text that ends in
// a line feed with another line behind it; rows about the end of input set both to empty.
struct RangeCase {
  const char* name;
  std::string line;  // the range text as typed, without its line feed
  unsigned low;
  unsigned high;
  // What follows the range text, and what a reader leaves of it.
  std::string after = "\nNEXT\n";
  std::string rest = "NEXT|";
};

// The default text used below is not any reader's own, so that a row that
// takes the default cannot pass by accident with a reader's constants.
const char* const kDefault = "311-422";

// The first dash splits the text, so "5--3" gives 5 and -3, and -3 modulo 2^32 is 4294967293. In
// "1--4294967297" the upper part is -(2^32 + 1), which leaves 4294967295. A number too large for
// 64 bits first becomes 2^64 - 1, whose low 32 bits are 4294967295 again.
const RangeCase kRangeCases[] = {
    {"empty line takes the default", "", 311, 422},
    {"spaces only take the default", "    ", 311, 422},
    {"plain range", "1990-2000", 1990, 2000},
    {"blanks around both numbers", "  1990  -  2000  ", 1990, 2000},
    {"bounds kept in typed order", "2000-1990", 2000, 1990},
    {"no lower part", "-2000", 0, 2000},
    {"no upper part", "1990-", 1990, 0},
    {"only the first dash separates", "1990-2000-2010", 1990, 2000},
    {"no digits", "abc-xyz", 0, 0},
    {"zero range", "0-0", 0, 0},
    {"negative upper bound wraps", "5--3", 5, 4294967293u},
    {"a dash alone", "-", 0, 0},
    {"blanks before the dash: the lower part holds no sign", "  -2000", 0, 2000},
    {"plus signs", "+7-+9", 7, 9},
    {"digits end each part", "19x90-20y00", 19, 20},
    {"a tab is not blank and holds no number", "\t", 0, 0},
    {"no dash: both bounds take the whole text", "1990", 1990, 1990},
    {"no dash with more after the number", "1990 2000", 1990, 1990},
    {"no dash, not a number", "abc", 0, 0},
    {"carriage return before the line feed is dropped", "1990-2000\r", 1990, 2000},
    {"a carriage return alone is a blank line", "\r", 311, 422},
    {"spaces and a carriage return are a blank line", "  \r", 311, 422},
    {"values kept modulo 2^32", "4294967295-4294967296", 4294967295u, 0},
    {"beyond 64 bits saturates before the modulo", "99999999999999999999-1",
     4294967295u, 1},
    {"the end of input takes the default", "", 311, 422, "", ""},
    {"a last line without a line feed is read", "12-34", 12, 34, "", ""},
    {"a minus beyond 32 bits wraps as a 64-bit value", "1--4294967297", 1,
     4294967295u},
};

TEST(ReadRangeTest, RangeTextsGiveTheirBounds) {
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.line + c.after);
    // No row expects 12345 or 67890, so a bound that read_range left unwritten would show.
    unsigned low = 12345, high = 67890;
    CoutCapture out;
    read_range(in, false, "Q:", kDefault, low, high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(remaining_lines(in), c.rest);
    EXPECT_EQ(out.text(), "");
  }
}

// Both halves read the same line and pass the same question, so the flag alone accounts for the
// difference. Each has its own scope, which ends one capture before the next begins.
TEST(ReadRangeTest, QuestionIsWrittenOnlyWithPrompt) {
  unsigned low, high;
  {
    std::istringstream in("1-2\n");
    CoutCapture out;
    read_range(in, true, "Q?", kDefault, low, high);
    EXPECT_EQ(out.text(), "Q?");
  }
  {
    std::istringstream in("1-2\n");
    CoutCapture out;
    read_range(in, false, "Q?", kDefault, low, high);
    EXPECT_EQ(out.text(), "");
  }
}

// One range reader of a search class, with the bounds it fills.
struct RangeReader {
  const char* name;
  // Gives a new object that the caller owns. The tests hold it in a unique_ptr<Medium> and so
  // delete it through the base, which needs a virtual destructor there.
  std::function<Medium*()> make;
  // Named through Medium so that readers of different classes fit one table. A call through a
  // pointer to a virtual member still runs the object's override, so &Medium::read_year can ask
  // one question for a SearchBook and another for a SearchVideo.
  void (Medium::*read)(std::istream&, bool);
  unsigned (Medium::*low)() const;
  unsigned (Medium::*high)() const;
  // The other pair of bounds of the same class, which must stay 0.
  unsigned (Medium::*other_low)() const;
  unsigned (Medium::*other_high)() const;
  // The record's own number, which a search record never sets.
  unsigned (Medium::*own)() const;
  // Compared whole, so the place of the colon counts: the pages question has it before the
  // bracket, the others at the end.
  const char* question;
  unsigned default_low;
  unsigned default_high;
};

// Each class has two rows, and the bounds of one are the other bounds of its partner, so a reader
// that filled its neighbour's pair would fail. A row added here is picked up by the three tests
// that loop over the table.
const std::vector<RangeReader>& range_readers() {
  static const std::vector<RangeReader> readers = {
      {"SearchBook year", [] { return new SearchBook; }, &Medium::read_year,
       &Medium::year_low, &Medium::year_high, &Medium::pages_low,
       &Medium::pages_high, &Medium::year,
       "輸入出版年份（默認值為1987-1987）:", 1987, 1987},
      {"SearchBook pages", [] { return new SearchBook; }, &Medium::read_pages,
       &Medium::pages_low, &Medium::pages_high, &Medium::year_low,
       &Medium::year_high, &Medium::pages, "輸入書的頁數:（默認值為911-1208）",
       911, 1208},
      {"SearchPainting length", [] { return new SearchPainting; },
       &Medium::read_length, &Medium::length_low, &Medium::length_high,
       &Medium::width_low, &Medium::width_high, &Medium::length,
       "輸入作品的長（默認值為170-178）:", 170, 178},
      {"SearchPainting width", [] { return new SearchPainting; },
       &Medium::read_width, &Medium::width_low, &Medium::width_high,
       &Medium::length_low, &Medium::length_high, &Medium::width,
       "輸入作品的寬（默認值為35-40）:", 35, 40},
      {"SearchVideo year", [] { return new SearchVideo; }, &Medium::read_year,
       &Medium::year_low, &Medium::year_high, &Medium::duration_low,
       &Medium::duration_high, &Medium::year,
       "輸入出品年份（默認值為1987-1987）:", 1987, 1987},
      {"SearchVideo duration", [] { return new SearchVideo; },
       &Medium::read_duration, &Medium::duration_low, &Medium::duration_high,
       &Medium::year_low, &Medium::year_high, &Medium::duration,
       "輸入視頻的時長的搜索范圍（以整分鐘計。輸入范例：1-50）:", 1, 50},
  };
  return readers;
}

TEST(SearchRangeReaderTest, BlankLinesAndEndOfInputTakeEachReadersDefault) {
  for (const RangeReader& r : range_readers()) {
    // An empty line, a line of blanks and the end of input must all lead to the same default.
    for (const std::string input : {"\n", "   \n", ""}) {
      SCOPED_TRACE(std::string(r.name) + " on \"" + input + "\"");
      // A new record for each input, so that bounds stored by the previous round cannot satisfy
      // the checks.
      std::unique_ptr<Medium> m(r.make());
      std::istringstream in(input);
      (m.get()->*r.read)(in, false);
      EXPECT_EQ((m.get()->*r.low)(), r.default_low);
      EXPECT_EQ((m.get()->*r.high)(), r.default_high);
    }
  }
}

TEST(SearchRangeReaderTest, EachReaderStoresTheRangeTextsInItsOwnBounds) {
  for (const RangeReader& r : range_readers()) {
    for (const RangeCase& c : kRangeCases) {
      // A low of 311 serves as the mark of a default row. A new row whose typed lower bound is 311
      // would be skipped here too.
      if (c.low == 311) continue;  // the rows that take read_range's default
      SCOPED_TRACE(std::string(r.name) + ": " + c.name);
      std::unique_ptr<Medium> m(r.make());
      std::istringstream in(c.line + c.after);
      (m.get()->*r.read)(in, false);
      EXPECT_EQ((m.get()->*r.low)(), c.low);
      EXPECT_EQ((m.get()->*r.high)(), c.high);
      // Rows with bounds other than 0, such as 1990-2000, are the ones that would reveal a value
      // stored in the wrong place.
      EXPECT_EQ((m.get()->*r.other_low)(), 0u);
      EXPECT_EQ((m.get()->*r.other_high)(), 0u);
      EXPECT_EQ((m.get()->*r.own)(), 0u);
      EXPECT_EQ(remaining_lines(in), c.rest);
    }
  }
}

TEST(SearchRangeReaderTest, QuestionWrittenExactlyWithPromptOnly) {
  for (const RangeReader& r : range_readers()) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<Medium> m(r.make());
    {
      std::istringstream in("3-4\n");
      CoutCapture out;
      (m.get()->*r.read)(in, true);
      EXPECT_EQ(out.text(), r.question);
    }
    {
      std::istringstream in("3-4\n");
      CoutCapture out;
      (m.get()->*r.read)(in, false);
      EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ((m.get()->*r.low)(), 3u);
    EXPECT_EQ((m.get()->*r.high)(), 4u);
  }
}

TEST(SearchRangeReaderTest, ReadingAgainReplacesTheBounds) {
  SearchBook b;
  // The second line is blank, so the second read must put 1987-1987 over the first read's
  // 1990-2000 instead of keeping it.
  std::istringstream in("1990-2000\n\n");
  b.read_year(in, false);
  b.read_year(in, false);
  EXPECT_EQ(b.year_low(), 1987u);
  EXPECT_EQ(b.year_high(), 1987u);
}

// Every bound getter of every class, so that a fresh record can be checked
// to give 0 for all of them.
const std::vector<std::pair<const char*, unsigned (Medium::*)() const>>&
all_numbers() {
  // Getters of every kind are listed together because each is called on each record: a
  // SearchPainting asked for its pages must answer 0 as well.
  static const std::vector<std::pair<const char*, unsigned (Medium::*)() const>> g = {
      {"year", &Medium::year},
      {"year_low", &Medium::year_low},
      {"year_high", &Medium::year_high},
      {"pages", &Medium::pages},
      {"pages_low", &Medium::pages_low},
      {"pages_high", &Medium::pages_high},
      {"length", &Medium::length},
      {"length_low", &Medium::length_low},
      {"length_high", &Medium::length_high},
      {"width", &Medium::width},
      {"width_low", &Medium::width_low},
      {"width_high", &Medium::width_high},
      {"duration", &Medium::duration},
      {"duration_low", &Medium::duration_low},
      {"duration_high", &Medium::duration_high},
  };
  return g;
}

TEST(SearchRecordTest, FreshRecordsHoldNoCondition) {
  // The text is both the trace and the expected kind(): a search record reports the plain kind,
  // "Book" and not "SearchBook".
  const std::vector<std::pair<std::string, std::function<Medium*()>>> kinds = {
      {"Book", [] { return new SearchBook; }},
      {"Painting", [] { return new SearchPainting; }},
      {"Video", [] { return new SearchVideo; }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.first);
    std::unique_ptr<Medium> m(k.second());
    EXPECT_EQ(m->kind(), k.first);
    EXPECT_EQ(m->title(), "");
    EXPECT_EQ(m->author(), "");
    EXPECT_EQ(m->rating(), "");
    // A bool has no empty value, so a fresh record answers true here, and status_criterion() has
    // to be checked beside it.
    EXPECT_TRUE(m->available());
    EXPECT_FALSE(m->status_criterion());
    // These getters are called on all three kinds, so a record must also answer with an empty text
    // for fields that belong to another kind.
    EXPECT_EQ(m->publisher(), "");
    EXPECT_EQ(m->isbn(), "");
    EXPECT_EQ(m->country(), "");
    EXPECT_EQ(m->producer(), "");
    for (const auto& g : all_numbers()) {
      SCOPED_TRACE(g.first);
      EXPECT_EQ((m.get()->*g.second)(), 0u);
    }
  }
}

// The search records answer the attribute table of their kind unchanged.
TEST(SearchRecordTest, AttributeTableIsTheKinds) {
  SearchBook b;
  SearchPainting p;
  SearchVideo v;
  // The last attribute is 8 for a book and 7 for a painting or a video; one index further gives
  // the out-of-range text.
  EXPECT_EQ(b.attribute(8, "name"), "頁數");
  EXPECT_EQ(b.attribute(8, "type"), "unsigned int");
  EXPECT_EQ(b.attribute(9, "name"), "越界了！");
  EXPECT_EQ(p.attribute(7, "name"), "寬（以釐米計，整數）");
  EXPECT_EQ(p.attribute(8, "name"), "越界了！");
  EXPECT_EQ(v.attribute(7, "name"), "視頻時長（以分鐘計，整數）");
  EXPECT_EQ(v.attribute(8, "name"), "越界了！");
}

// A search record's plain text readers are those of its kind.
TEST(SearchRecordTest, TextReadersOfTheKindKeepTheirDefaults) {
  SearchBook b;
  SearchPainting p;
  SearchVideo v;
  // One blank line for each of the four readers below, which share the stream.
  std::istringstream in("\n\n\n\n");
  b.read_publisher(in, false);
  b.read_isbn(in, false);
  p.read_country(in, false);
  v.read_producer(in, false);
  EXPECT_EQ(b.publisher(), "qvx");
  EXPECT_EQ(b.isbn(), "12345678901");
  EXPECT_EQ(p.country(), "China");
  EXPECT_EQ(v.producer(), "Duck");
}

}  // namespace
