/*
 * Checks the three kinds of record from text to object and back, and the tables that describe
 * them. Most tests feed a string stream to a constructor with prompting off, then compare the
 * getters, the displayed text, the written text or the attribute columns with literal values.
 * Input for a constructor begins with a line end, because the title reader first drops the rest of
 * the line that held the tag or menu number. Where a test ends its input with NEXT, it proves that
 * the record took its own lines and no more.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "records/book.h"
#include "records/kinds.h"
#include "records/painting.h"
#include "records/video.h"
#include "search/search_records.h"
#include "support/test_support.h"

namespace {

// The parameter is a Medium on purpose: Book declares only display(std::ostream&), which hides the
// base's form, so the call without an argument has to go through the base class.
std::string displayed(const Medium& record) {
  CoutCapture cap;
  record.display();
  return cap.text();
}

std::string written(const Medium& record) {
  std::ostringstream out;
  record.write(out);
  return out.str();
}

// The names a caller finds by asking 1, 2, 3, ... up to the end mark.
std::vector<std::string> attribute_names(const Medium& record) {
  std::vector<std::string> names;
  // The bound of 100 ends the loop even if the end mark never comes; a table that long would be
  // cut off here.
  for (unsigned i = 1; i < 100; ++i) {
    std::string name = record.attribute(i, "name");
    if (name == "越界了！") break;
    names.push_back(name);
  }
  return names;
}

// --- Display --------------------------------------------------------------

template <class Kind>
Ptr<Medium> read_record(const char* lines) {
  // Kind is the template parameter here, a record class such as Book, and not the struct of the
  // tables. In the same way this template hides the global read_record inside the test's
  // namespace.
  std::istringstream in(lines);
  return Ptr<Medium>(new Kind(in, false));
}

// The unused parameter gives this the same signature as read_record<Kind>, so that either can fill
// the `make` pointer of a case table.
template <class Kind>
Ptr<Medium> empty_record(const char*) {
  return Ptr<Medium>(new Kind);
}

// Each kind prints five lines: the title in brackets, the author, rating and
// loan status in words, then its own fields; a painting's size with one
// space, a video's year and duration around a tab, numbers unsigned.
TEST(KindsDisplayTest, EachKindPrintsItsFiveLines) {
  const struct {
    const char* name;
    Ptr<Medium> (*make)(const char*);
    // The leading "\n" stands for the end of the tag line; after it comes one field a line, where
    // an empty line asks for the default.
    const char* lines;
    const char* shown;
  } cases[] = {
      {"a book with defaults", read_record<Book>, "\n1984\n\n\n\n\n\n\n\n",
       "標題:《1984》\n"
       "作者:Ilvar Sentrow 評級:GENERAL 借出狀態:可用\n"
       "出版社:qvx\tISBN號:12345678901\n"
       "出版年份:1987\t頁數:1208\n"
       "\n"},
      {"a checked-out painting", read_record<Painting>,
       "\n蒙娜麗莎\nLeonardo\nR\nCHECKED_OUT\n\n\n\n",
       "標題:《蒙娜麗莎》\n"
       "作者:Leonardo 評級:R 借出狀態:已借出\n"
       "出品國籍:China\n"
       "作品的長與寬:175 38\n"
       "\n"},
      {"a video with blanks and the largest year", read_record<Video>,
       "\n V \n\t\n PG \n\n 製片 \n4294967295\n0\n",
       "標題:《 V 》\n"
       "作者:\t 評級: PG  借出狀態:可用\n"
       "出品者: 製片 \n"
       "出品年份:4294967295\t視頻時長:0\n"
       "\n"},
      {"an empty book", empty_record<Book>, "",
       "標題:《》\n作者: 評級: 借出狀態:可用\n"
       "出版社:\tISBN號:\n出版年份:0\t頁數:0\n\n"},
      {"an empty painting", empty_record<Painting>, "",
       "標題:《》\n作者: 評級: 借出狀態:可用\n"
       "出品國籍:\n作品的長與寬:0 0\n\n"},
      {"an empty video", empty_record<Video>, "",
       "標題:《》\n作者: 評級: 借出狀態:可用\n"
       "出品者:\n出品年份:0\t視頻時長:0\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ptr<Medium> record = c.make(c.lines);
    EXPECT_EQ(displayed(*record), c.shown);
  }
}

// --- Construction ---------------------------------------------------------

TEST(KindsConstructionTest, DefaultConstructorsGiveEmptyRecordsOfTheirKind) {
  Book book;
  Painting painting;
  Video video;
  // Going through Medium pointers lets one loop ask each record for fields of the other kinds too,
  // which must answer with an empty text or 0.
  const Medium* records[] = {&book, &painting, &video};
  const char* kinds[] = {"Book", "Painting", "Video"};
  for (int i = 0; i < 3; ++i) {
    const Medium& r = *records[i];
    SCOPED_TRACE(kinds[i]);
    EXPECT_EQ(r.kind(), kinds[i]);
    // The joined text is empty only if each part is, so one comparison covers three getters.
    EXPECT_EQ(r.title() + r.author() + r.rating(), "");
    EXPECT_TRUE(r.available());
    EXPECT_FALSE(r.status_criterion());
    EXPECT_EQ(r.publisher() + r.isbn() + r.country() + r.producer(), "");
    EXPECT_EQ(r.year(), 0u);
    EXPECT_EQ(r.pages(), 0u);
    EXPECT_EQ(r.length(), 0u);
    EXPECT_EQ(r.width(), 0u);
    EXPECT_EQ(r.duration(), 0u);
  }
}

TEST(KindsConstructionTest, BookReadsEightLinesAndStopsAtTheNext) {
  // The tag is taken with >>, which leaves " trailing words" on the line; the title must still be
  // the next line, with its outer spaces kept. The page count "-1" wraps to 4294967295, the
  // largest 32-bit unsigned value, and "1791x" counts as 1791.
  std::istringstream in(
      "BOOK trailing words\n 紅樓夢 \n曹雪芹\nA+\nCHECKED_OUT\n人民\n"
      "978-7\n1791x\n-1\nNEXT\n");
  std::string tag;
  in >> tag;
  // Set up before the book is built, so that the empty capture at the end shows that reading
  // without a prompt prints nothing.
  CoutCapture cap;
  Book book(in, false);
  EXPECT_EQ(book.kind(), "Book");
  EXPECT_EQ(book.title(), " 紅樓夢 ");
  EXPECT_EQ(book.author(), "曹雪芹");
  EXPECT_EQ(book.rating(), "A+");
  EXPECT_FALSE(book.available());
  EXPECT_EQ(book.publisher(), "人民");
  EXPECT_EQ(book.isbn(), "978-7");
  EXPECT_EQ(book.year(), 1791u);
  EXPECT_EQ(book.pages(), 4294967295u);
  EXPECT_EQ(rest_of(in), "NEXT\n");
  EXPECT_EQ(cap.text(), "");
}

TEST(KindsConstructionTest, PaintingAndVideoReadSevenLinesAndStopAtTheNext) {
  // Leading spaces before a number are skipped and letters after it are dropped: "  81" gives 81
  // and "65cm" gives 65.
  std::istringstream pin("\nP\nA\nR\nAVAILABLE\nFrance\n  81\n65cm\nNEXT\n");
  Painting painting(pin, false);
  EXPECT_EQ(painting.kind(), "Painting");
  EXPECT_EQ(painting.title(), "P");
  EXPECT_EQ(painting.country(), "France");
  EXPECT_EQ(painting.length(), 81u);
  EXPECT_EQ(painting.width(), 65u);
  EXPECT_EQ(rest_of(pin), "NEXT\n");

  // The duration 4294967296 is one more than a 32-bit unsigned can hold and wraps to 0. It must
  // not fall back to the default of 50. A producer of one tab is kept as a text.
  std::istringstream vin("\nV\nA\nR\nCHECKED_OUT\n\t\n2001\n4294967296\nNEXT\n");
  Video video(vin, false);
  EXPECT_EQ(video.kind(), "Video");
  EXPECT_FALSE(video.available());
  EXPECT_EQ(video.producer(), "\t");
  EXPECT_EQ(video.year(), 2001u);
  EXPECT_EQ(video.duration(), 0u);
  EXPECT_EQ(rest_of(vin), "NEXT\n");
}

TEST(KindsConstructionTest, BlankLinesTakeEveryDefault) {
  // Rating and ISBN are lines of spaces only, and these count as blank like the empty ones. A tab
  // does not, as the test above shows.
  std::istringstream bin("\nB\n\n  \n\n\n \n\n\nNEXT");
  Book book(bin, false);
  EXPECT_EQ(book.author(), "Ilvar Sentrow");
  EXPECT_EQ(book.rating(), "GENERAL");
  EXPECT_TRUE(book.available());
  EXPECT_EQ(book.publisher(), "qvx");
  EXPECT_EQ(book.isbn(), "12345678901");
  EXPECT_EQ(book.year(), 1987u);
  EXPECT_EQ(book.pages(), 1208u);
  EXPECT_EQ(rest_of(bin), "NEXT");

  std::istringstream pin("\nP\n\n\n\n\n\n\n");
  Painting painting(pin, false);
  EXPECT_EQ(painting.country(), "China");
  EXPECT_EQ(painting.length(), 175u);
  EXPECT_EQ(painting.width(), 38u);

  std::istringstream vin("\nV\n\n\n\n\n\n\n");
  Video video(vin, false);
  EXPECT_EQ(video.producer(), "Duck");
  EXPECT_EQ(video.year(), 1987u);
  EXPECT_EQ(video.duration(), 50u);
}

// A record that the end of the input cuts short takes defaults for the rest.
TEST(KindsConstructionTest, EndOfInputGivesDefaultsToTheMissingFields) {
  // The author's line has no line end, yet its "A" must be kept; the defaults begin with the
  // rating.
  std::istringstream bin("\nB\nA");
  Book book(bin, false);
  EXPECT_EQ(book.author(), "A");
  EXPECT_EQ(book.rating(), "GENERAL");
  EXPECT_EQ(book.year(), 1987u);
  EXPECT_EQ(book.pages(), 1208u);
  // With no input at all the title stays empty, since it has no default, while the other fields
  // are still filled in.
  std::istringstream vin("");
  Video video(vin, false);
  EXPECT_EQ(video.kind(), "Video");
  EXPECT_EQ(video.title(), "");
  EXPECT_EQ(video.duration(), 50u);
}

// --- Writing --------------------------------------------------------------

TEST(KindsWriteTest, EachKindWritesItsTagFieldsAndAnEmptyLine) {
  // The number lines are not echoed but written from the stored values: "1987abc" comes back as
  // 1987 and "-1" as 4294967295. The spaces around the title survive.
  std::istringstream bin("\n T \nA\nR\nCHECKED_OUT\nP\nI\n1987abc\n-1\n");
  Book book(bin, false);
  EXPECT_EQ(written(book),
            "BOOK\n T \nA\nR\nCHECKED_OUT\nP\nI\n1987\n4294967295\n\n");

  // A length of "0" is an answer and stays 0; only a blank line would give the default of 175. The
  // blank status line is written out as AVAILABLE.
  std::istringstream pin("\n星夜\n梵高\nR\n\n荷蘭\n0\n 92\n");
  Painting painting(pin, false);
  EXPECT_EQ(written(painting),
            "PAINTING\n星夜\n梵高\nR\nAVAILABLE\n荷蘭\n0\n92\n\n");

  std::istringstream vin("\nV\n\n\nCHECKED_OUT\n\n\n\n");
  Video video(vin, false);
  EXPECT_EQ(written(video),
            "VIDEO\nV\nIlvar Sentrow\nGENERAL\nCHECKED_OUT\nDuck\n1987\n50\n\n");
}

TEST(KindsWriteTest, BlankBookIsWrittenWithItsDefaultsSpelledOut) {
  // Lines ended by "\r\n" must read like those ended by "\n": "B\r" becomes the title "B", and a
  // line holding only "\r" is blank and gives the default author.
  std::istringstream in("BOOK\nB\r\n\r\n\n\n\n\n\n\n");
  std::string tag;
  in >> tag;
  Book book(in, false);
  EXPECT_EQ(written(book),
            "BOOK\nB\nIlvar Sentrow\nGENERAL\nAVAILABLE\nqvx\n12345678901\n"
            "1987\n1208\n\n");
}

// --- Attribute tables of the kinds ------------------------------------------

struct Row {
  unsigned index;
  const char* name;
  const char* data;
  const char* type;
};

// `rows` lists only the kind's own fields, and `end` is the first number past its table. The
// common four are added below for the comparison of the full name list, so an attribute too many
// or too few fails there.
void expect_rows(const Medium& record, const std::vector<Row>& rows,
                 unsigned end) {
  std::vector<std::string> names;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(record.attribute(row.index, "name"), row.name);
    EXPECT_EQ(record.attribute(row.index, "data"), row.data);
    EXPECT_EQ(record.attribute(row.index, "type"), row.type);
    // Column names are matched by exact case, so "Data" is an unknown column and gets the fallback
    // text.
    EXPECT_EQ(record.attribute(row.index, "Data"), "Only to not warning!");
    names.push_back(row.name);
  }
  // Besides the first numbers past the table, this tries the largest 32-bit unsigned value, where
  // arithmetic such as index + 1 would wrap to 0.
  for (unsigned index : {end, end + 1, 100u, 4294967295u}) {
    for (const char* column : {"name", "data", "type"}) {
      EXPECT_EQ(record.attribute(index, column), "越界了！")
          << index << " " << column;
    }
    // An unknown column is answered before the range is looked at: the index is out of range here,
    // yet the reply is the fallback text and not the end mark.
    EXPECT_EQ(record.attribute(index, "value"), "Only to not warning!");
  }
  std::vector<std::string> all = {"標題", "作者", "評級", "借出狀態"};
  all.insert(all.end(), names.begin(), names.end());
  EXPECT_EQ(attribute_names(record), all);
}

// Each kind numbers its own fields from 5 on, after the common four (the
// loan status, 4, as "true" or "false"), and answers out of range past its
// last.
TEST(KindsAttributeTest, EachKindNumbersItsOwnFieldsFromFive) {
  const struct {
    const char* name;
    Ptr<Medium> (*make)(const char*);
    const char* lines;
    // What the "data" column shows for attribute 4. It tells whether the item is available, so
    // CHECKED_OUT gives "false".
    const char* status;
    std::vector<Row> rows;
    // One past the last attribute: a book has 8, so its end is 9.
    unsigned end;
  } cases[] = {
      {"book", read_record<Book>, "\nT\nA\nR\nCHECKED_OUT\n中華\n7-02\n1987\n0\n", "false",
       {{5, "出版社", "中華", "string"},
        {6, "ISBN", "7-02", "string"},
        {7, "出版年份", "1987", "unsigned int"},
        {8, "頁數", "0", "unsigned int"}},
       9},
      {"painting", read_record<Painting>, "\nT\nA\nR\n\n 意 \n4294967295\n38\n", "true",
       {{5, "出品國籍", " 意 ", "string"},
        {6, "長（以釐米計，整數）", "4294967295", "unsigned int"},
        {7, "寬（以釐米計，整數）", "38", "unsigned int"}},
       8},
      {"video", read_record<Video>, "\nT\nA\nR\n\nDuck Inc\n2001\n120\n", "true",
       {{5, "出品者", "Duck Inc", "string"},
        {6, "出品年份", "2001", "unsigned int"},
        {7, "視頻時長（以分鐘計，整數）", "120", "unsigned int"}},
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ptr<Medium> record = c.make(c.lines);
    EXPECT_EQ(record->attribute(4, "data"), c.status);
    expect_rows(*record, c.rows, c.end);
  }
}

// --- The kinds' tables ------------------------------------------------------

TEST(KindsTableTest, TheMenuOrderIsBookVideoPainting) {
  // The order is compared as a list because a kind's place in kKinds decides its place in the
  // menu; moving an entry would change what a typed number selects.
  std::vector<std::string> names, tags;
  for (const Kind* kind : kKinds) {
    names.push_back(kind->name);
    tags.push_back(kind->tag);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Book", "Video", "Painting"}));
  EXPECT_EQ(tags, (std::vector<std::string>{"BOOK", "VIDEO", "PAINTING"}));
}

TEST(KindsTableTest, OnlyATagWordItselfNamesAKind) {
  // The lookup neither trims nor folds case, so " BOOK", "VIDEO\n" and "book" all fail, as do
  // words one letter short or long.
  const struct {
    const char* word;
    const Kind* kind;
  } cases[] = {
      {"BOOK", &kBook},   {"PAINTING", &kPainting}, {"VIDEO", &kVideo},
      {"book", nullptr},  {"Book", nullptr},        {"BOOKS", nullptr},
      {"BOO", nullptr},   {"", nullptr},            {" BOOK", nullptr},
      {"VIDEO\n", nullptr}, {"PAINTIN", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of_tag(c.word), c.kind) << testing::PrintToString(std::string(c.word));
  }
}

TEST(KindsTableTest, ARecordStartIsATagAndWhiteSpace) {
  // The end of the text is not white space, hence "BOOK" alone is no start. The byte 0x80 must
  // fail whether char is signed, where it is negative, or unsigned, where it is 128 and lies above
  // '\r'.
  const struct {
    const char* text;
    bool start;
  } cases[] = {
      {"BOOK\n", true},       {"BOOK x\n", true},   {"PAINTING\r\n", true},
      {"VIDEO\t", true},      {"VIDEO\v", true},    {"VIDEO\f", true},
      {"BOOK", false},        {"BOOKX\n", false},   {" BOOK\n", false},
      {"\nBOOK\n", false},    {"", false},          {"VIDE\n", false},
      {"book\n", false},      {"BOOK\x80", false},  {"PAINTING", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starts_with_tag(c.text), c.start) << testing::PrintToString(std::string(c.text));
  }
}

// Each kind's reader and search maker make records of that kind, which know
// their table and write its tag.
TEST(KindsTableTest, EachKindMakesRecordsOfItself) {
  const struct {
    const Kind* kind;
    // A search record reports the same kind() and table as an ordinary one, so only its dynamic
    // type tells the two apart.
    bool (*is_search)(const Medium&);
  } cases[] = {
      {&kBook, [](const Medium& m) { return dynamic_cast<const SearchBook*>(&m) != nullptr; }},
      {&kPainting,
       [](const Medium& m) { return dynamic_cast<const SearchPainting*>(&m) != nullptr; }},
      {&kVideo, [](const Medium& m) { return dynamic_cast<const SearchVideo*>(&m) != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind->name);
    EXPECT_EQ(kind_of_tag(c.kind->tag), c.kind);
    // Only a title is given; the end of the input supplies defaults for the other fields, which do
    // not matter here.
    std::istringstream in("\nT\n");
    const Ptr<Medium> record(c.kind->read(in, false));
    EXPECT_EQ(record->kind(), c.kind->name);
    EXPECT_EQ(record->kind_table(), c.kind);
    EXPECT_EQ(record->title(), "T");
    EXPECT_FALSE(c.is_search(*record));
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the tag and title lines.
    EXPECT_EQ(written(*record).rfind(std::string(c.kind->tag) + "\nT\n", 0), 0u);

    const Ptr<Medium> search(new_search_record(*c.kind));
    EXPECT_EQ(search->kind(), c.kind->name);
    EXPECT_EQ(search->kind_table(), c.kind);
    EXPECT_TRUE(c.is_search(*search));
    EXPECT_FALSE(search->status_criterion());
  }
  EXPECT_EQ(Medium().kind_table(), nullptr);
}

TEST(KindsTableTest, EveryKindStartsWithTheCommonAttributes) {
  for (const Kind* kind : kKinds) {
    SCOPED_TRACE(kind->name);
    // An ASSERT, because the loop below dereferences attribute(1) to attribute(4), and these would
    // be null in a shorter table.
    ASSERT_GE(kind->attribute_count, 4u);
    for (unsigned i = 1; i <= 4; ++i) {
      const Attribute* a = kind->attribute(i);
      const Attribute& common = kCommonAttributes[i - 1];
      EXPECT_STREQ(a->name, common.name);
      EXPECT_EQ(a->type, common.type);
      // The pointers match because each table copies the same shared entry. A lambda written out
      // again in one table would be a different function, even with the same body.
      EXPECT_EQ(a->read_condition, common.read_condition);
      EXPECT_EQ(a->value, common.value);
    }
    EXPECT_EQ(kind->attribute(0), nullptr);
    EXPECT_EQ(kind->attribute(kind->attribute_count + 1), nullptr);
    // The last valid number must lead to the last entry itself, which catches an error of one in
    // the step from numbers to array indexes.
    EXPECT_EQ(kind->attribute(kind->attribute_count), &kind->attributes[kind->attribute_count - 1]);
  }
  // A record without a kind falls back to the common attributes, so its numbering stops after 4.
  EXPECT_EQ(Medium().attribute_at(4), &kCommonAttributes[3]);
  EXPECT_EQ(Medium().attribute_at(5), nullptr);
  EXPECT_EQ(Medium().attribute_at(0), nullptr);
}

// The search dialog's reader of each text attribute asks its question and
// puts the answer where the attribute's value is read from.
TEST(KindsTableTest, EachTextConditionIsReadIntoItsOwnAttribute) {
  for (const Kind* kind : kKinds) {
    for (unsigned i = 1; i <= kind->attribute_count; ++i) {
      const Attribute& a = *kind->attribute(i);
      // The word "answer" suits only text attributes; the loan status is a choice with a test of
      // its own below.
      if (a.type != ValueType::kString) continue;
      SCOPED_TRACE(std::string(kind->name) + " " + a.name);
      // A fresh record for each attribute, so that an answer left by an earlier one cannot reach
      // the check of the others.
      const Ptr<Medium> search(new_search_record(*kind));
      // The title reader drops the line end of the menu number itself.
      std::istringstream in(i == 1 ? "\nanswer\n" : "answer\n");
      CoutCapture cap;
      a.read_condition(*search, in);
      EXPECT_EQ(a.value(*search), "answer");
      // The question must open the output, which shows that the table's reader asks with its
      // prompt on.
      EXPECT_EQ(cap.text().rfind("輸入", 0), 0u) << cap.text();
      // The other texts must still be empty; this catches a reader that stores its answer in a
      // second field as well.
      for (unsigned j = 1; j <= kind->attribute_count; ++j) {
        if (j != i && kind->attribute(j)->type == ValueType::kString) {
          EXPECT_EQ(kind->attribute(j)->value(*search), "") << j;
        }
      }
    }
  }
}

TEST(KindsTableTest, TheStatusConditionIsAChoice) {
  for (const Kind* kind : kKinds) {
    SCOPED_TRACE(kind->name);
    const Ptr<Medium> search(new_search_record(*kind));
    // The choice 0 stands for a checked-out item, so the value reads "false".
    std::istringstream in("0\n");
    CoutCapture cap;
    kind->attribute(4)->read_condition(*search, in);
    // Needed beside the value: a fresh search record has no status condition, and only the answer
    // turns it on.
    EXPECT_TRUE(search->status_criterion());
    EXPECT_EQ(kind->attribute(4)->value(*search), "false");
    // The choice takes just the digit and leaves the line end in the stream, where a title reader
    // that follows would drop it.
    EXPECT_EQ(rest_of(in), "\n");
  }
}

}  // namespace
