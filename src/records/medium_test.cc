/*
 * Checks the base record through string streams: its attribute table, the neutral slots seen from
 * Book, Painting and Video, the line, number and status readers, and the search dialog's status
 * choice. Most cases sit in tables of input and expected result. The reader tests compare the
 * stored value, the input left unread (rest_of) and often the screen text held by CoutCapture. The
 * unread tail matters because fields and records follow one another in one stream, so a reader
 * that takes too much would shift whatever comes next.
 */
#include "records/medium.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "records/book.h"
#include "records/painting.h"
#include "records/video.h"
#include "support/test_support.h"

namespace {

// These texts repeat the ones the readers print, since medium.cc keeps its questions in an unnamed
// namespace. Screens are compared whole, so a reworded question has to be changed in both places.
const std::string kRefused = "對不起，你當前的輸入不合法，請重新輸入!\n";
const std::string kTitleQuestion = "輸入標題:";
const std::string kStatusQuestion = "輸入狀態（默認值為“AVAILABLE”）:";
const std::string kChoiceQuestion = "輸入狀態（1为可用，0为已借出）:";

// The screen after `n` refused lines: each refusal, then `question` again.
std::string refusals(int n, const std::string& question) {
  std::string screen;
  // The first question is not included: refusals(0, q) is empty and refusals(2, q) is refusal, q,
  // refusal, q. Callers put the opening question in front themselves.
  for (int i = 0; i < n; ++i) screen += kRefused + question;
  return screen;
}

// A case of a status reader: the input, the status read, how many lines are
// refused on the way, and what is left of the input.
struct StatusCase {
  const char* input;
  bool available;
  int refusals;
  // Compared from the first unread character on, so "\nnext" means that the line end was left
  // behind.
  const char* rest;
};

// Runs `read` on each case, on a record that holds the other status first, so
// that the status read must be set; the screen is `first` and the refusals,
// each followed by `question`, and the record is left with `criterion`.
void expect_status_reads(const std::vector<StatusCase>& cases,
                         void (*read)(Medium&, std::istream&), const std::string& first,
                         const std::string& question, bool criterion) {
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    std::istringstream in(c.input);
    std::istringstream checked_out("CHECKED_OUT\n");
    Medium m;
    // A new Medium is already available, so only the cases that expect "available" need this first
    // read to turn the status round.
    if (c.available) m.read_status(checked_out, false);
    ASSERT_EQ(m.available(), !c.available);
    // Starts after the setup read, so the captured screen belongs to `read` alone.
    CoutCapture cap;
    read(m, in);
    EXPECT_EQ(m.available(), c.available);
    EXPECT_EQ(cap.text(), first + refusals(c.refusals, question));
    EXPECT_EQ(rest_of(in), c.rest);
    // read_status leaves the flag at its initial false, while read_status_choice sets it; this
    // tells the two readers apart.
    EXPECT_EQ(m.status_criterion(), criterion);
  }
}

// --- The attribute table --------------------------------------------------

struct AttributeCase {
  unsigned index;
  const char* column;
  const char* expected;
};

// Takes a pointer and a length so that one table can serve several records; `what` names the
// record in a failure message, where index and column alone would not tell which one failed.
void expect_table(const Medium& record, const AttributeCase* cases, size_t n,
                  const char* what) {
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(record.attribute(cases[i].index, cases[i].column),
              cases[i].expected)
        << what << " attribute(" << cases[i].index << ", \"" << cases[i].column
        << "\")";
  }
}

// Rows 1 to 4 and the answers outside every kind's table, the same for all.
const AttributeCase kCommonCases[] = {
    {0, "name", "不可能！"},
    {0, "data", "不可能！"},
    {0, "type", "不可能！"},
    {1, "name", "標題"},
    {2, "name", "作者"},
    {3, "name", "評級"},
    {4, "name", "借出狀態"},
    {1, "type", "string"},
    {2, "type", "string"},
    {3, "type", "string"},
    {4, "type", "bool"},
    {2, "Name", "Only to not warning!"},
    {1, "", "Only to not warning!"},
    {0, "value", "Only to not warning!"},
    {12, "value", "Only to not warning!"},
    {4, "data ", "Only to not warning!"},
};

TEST(MediumAttributeTest, CommonRowsAndColumnsInEveryKind) {
  // The first line end stands for the rest of the tag line, then come title, author and rating.
  // The blank lines give the defaults: five for Book (status and four own fields), four each for
  // Painting and Video (status and three own fields).
  std::istringstream book_in("\nT\nA\nR\n\n\n\n\n\n");
  std::istringstream painting_in("\nT\nA\nR\n\n\n\n\n");
  std::istringstream video_in("\nT\nA\nR\n\n\n\n\n");
  Medium bare;
  Book book(book_in, false);
  Painting painting(painting_in, false);
  Video video(video_in, false);
  const size_t n = sizeof kCommonCases / sizeof kCommonCases[0];
  expect_table(bare, kCommonCases, n, "Medium");
  expect_table(book, kCommonCases, n, "Book");
  expect_table(painting, kCommonCases, n, "Painting");
  expect_table(video, kCommonCases, n, "Video");
  // The casts give the list one element type; pointers to three different classes would not deduce
  // to a common one.
  for (const Medium* r : {static_cast<const Medium*>(&book),
                          static_cast<const Medium*>(&painting),
                          static_cast<const Medium*>(&video)}) {
    EXPECT_EQ(r->attribute(1, "data"), "T");
    EXPECT_EQ(r->attribute(2, "data"), "A");
    EXPECT_EQ(r->attribute(3, "data"), "R");
  }
}

TEST(MediumAttributeTest, LoanStatusDataIsTrueOrFalse) {
  // Two records share the stream. The blank line after CHECKED_OUT is the one that the second
  // read_common drops as its tag line, and the last three blank lines give the second record its
  // defaults.
  std::istringstream in("\nT\n\n\nCHECKED_OUT\n\nT\n\n\n\n");
  Medium out, in_stock;
  out.read_common(in, false);
  in_stock.read_common(in, false);
  ASSERT_FALSE(out.available());
  EXPECT_EQ(out.attribute(4, "data"), "false");
  EXPECT_EQ(in_stock.attribute(4, "data"), "true");
  EXPECT_EQ(Medium().attribute(4, "data"), "true");
}

TEST(MediumAttributeTest, BareMediumKnowsOnlyTheCommonRows) {
  Medium bare;
  // 5 is the first index past the four common rows, and 4294967295 is the largest 32-bit unsigned
  // value. With no kind table, a bare Medium answers "不可能！" for them, not the "越界了！" that marks
  // the end of a kind's table.
  for (unsigned index : {5u, 8u, 9u, 100u, 4294967295u}) {
    for (const char* column : {"name", "data", "type"}) {
      EXPECT_EQ(bare.attribute(index, column), "不可能！")
          << index << " " << column;
    }
    EXPECT_EQ(bare.attribute(index, "Type"), "Only to not warning!");
  }
  // Row 1 exists here, so the answer is the empty title itself and not one of the marker texts.
  EXPECT_EQ(bare.attribute(1, "data"), "");
}

// --- A bare Medium and the neutral slots -----------------------------------

TEST(MediumTest, BareMediumIsEmptyAndAvailable) {
  Medium bare;
  EXPECT_EQ(bare.title(), "");
  EXPECT_EQ(bare.author(), "");
  EXPECT_EQ(bare.rating(), "");
  EXPECT_EQ(bare.kind(), "");
  EXPECT_TRUE(bare.available());
  EXPECT_FALSE(bare.status_criterion());
}

TEST(MediumTest, BareMediumWritesTheFourCommonLinesAndDisplaysTwo) {
  // After the dropped first line the title keeps its outer and inner spaces, both in the file line
  // and between the title marks. The two blank lines are stored as default words, so the file
  // holds those words and not blanks.
  std::istringstream in("\n 書 名 \n\n\nCHECKED_OUT\n");
  Medium m;
  m.read_common(in, false);
  std::ostringstream file;
  m.write(file);
  EXPECT_EQ(file.str(), " 書 名 \nIlvar Sentrow\nGENERAL\nCHECKED_OUT\n");
  CoutCapture cap;
  m.display();
  EXPECT_EQ(cap.text(),
            "標題:《 書 名 》\n作者:Ilvar Sentrow 評級:GENERAL 借出狀態:已借出\n");
}

using TextReader = void (Medium::*)(std::istream&, bool);
using TextGetter = std::string (Medium::*)() const;
using NumberGetter = unsigned (Medium::*)() const;

// Calls through these member pointers still dispatch virtually, so one list of Medium members
// reaches the overrides of whichever record is tested.
struct Slot {
  const char* name;
  const char* owner;  // the kind that overrides it, or "" for a search bound
  TextReader reader;  // null for getters without a reader
  TextGetter text;
  NumberGetter number;
};

// A row fills either `text` or `number` and leaves the other null. "Book Video" lists two owners
// in one string, which works because the test searches it for the kind's name. A slot added to
// Medium is checked here only once it has a row.
const Slot kSlots[] = {
    {"publisher", "Book", &Medium::read_publisher, &Medium::publisher, nullptr},
    {"isbn", "Book", &Medium::read_isbn, &Medium::isbn, nullptr},
    {"year", "Book Video", &Medium::read_year, nullptr, &Medium::year},
    {"pages", "Book", &Medium::read_pages, nullptr, &Medium::pages},
    {"country", "Painting", &Medium::read_country, &Medium::country, nullptr},
    {"length", "Painting", &Medium::read_length, nullptr, &Medium::length},
    {"width", "Painting", &Medium::read_width, nullptr, &Medium::width},
    {"producer", "Video", &Medium::read_producer, &Medium::producer, nullptr},
    {"duration", "Video", &Medium::read_duration, nullptr, &Medium::duration},
    {"year_low", "", nullptr, nullptr, &Medium::year_low},
    {"year_high", "", nullptr, nullptr, &Medium::year_high},
    {"pages_low", "", nullptr, nullptr, &Medium::pages_low},
    {"pages_high", "", nullptr, nullptr, &Medium::pages_high},
    {"length_low", "", nullptr, nullptr, &Medium::length_low},
    {"length_high", "", nullptr, nullptr, &Medium::length_high},
    {"width_low", "", nullptr, nullptr, &Medium::width_low},
    {"width_high", "", nullptr, nullptr, &Medium::width_high},
    {"duration_low", "", nullptr, nullptr, &Medium::duration_low},
    {"duration_high", "", nullptr, nullptr, &Medium::duration_high},
};

// Every slot that a kind does not own reads nothing and gives "" or 0, even
// on a record whose own fields are all filled.
TEST(MediumTest, SlotsOfOtherKindsAreNeutral) {
  // The blank line is the status; the lines after it fill the kind's own fields with values other
  // than "" and 0, so a slot that returned the wrong field would show.
  std::istringstream book_in("\nT\nA\nR\n\nP\nI\n2001\n300\n");
  std::istringstream painting_in("\nT\nA\nR\n\nC\n90\n60\n");
  std::istringstream video_in("\nT\nA\nR\n\nD\n2001\n95\n");
  Medium bare;
  Book book(book_in, false);
  Painting painting(painting_in, false);
  Video video(video_in, false);
  Medium* records[] = {&bare, &book, &painting, &video};
  for (Medium* r : records) {
    for (const Slot& slot : kSlots) {
      // The empty kind of a bare Medium must be ruled out first: find("") succeeds at position 0
      // of any string, so without this check all slots would be skipped for it. Search bounds have
      // an empty owner, in which no kind name is found, so they are tested on all four records.
      if (!r->kind().empty() &&
          std::string(slot.owner).find(r->kind()) != std::string::npos)
        continue;
      SCOPED_TRACE(std::string(r->kind().empty() ? "Medium" : r->kind()) +
                   "::" + slot.name);
      if (slot.reader) {
        // The line starts with a number and goes on with text, so a text reader and a number
        // reader would both find something to take if the slot were not neutral.
        std::istringstream in("123 text\nnext\n");
        (r->*slot.reader)(in, false);
        EXPECT_EQ(rest_of(in), "123 text\nnext\n");
      }
      if (slot.text) {
        EXPECT_EQ((r->*slot.text)(), "");
      }
      if (slot.number) {
        EXPECT_EQ((r->*slot.number)(), 0u);
      }
    }
    // The calls above must not have disturbed the common fields either.
    EXPECT_EQ(r->title(), r->kind().empty() ? "" : "T");
  }
}

// --- Field readers from a data file (prompt false) --------------------------

struct TextCase {
  const char* input;
  const char* expected;
  const char* rest;
};

TEST(FieldReaderTest, AuthorAndRatingTakeLinesOrTheirDefaults) {
  // Only spaces count as blank here: a lone tab is kept as the author. Carriage returns are
  // stripped from the end of a line however many there are, so "x\r\r\r\r" gives "x", but one
  // inside, as in "x\ry", stays. A line holding just spaces and a carriage return is blank and
  // takes the default.
  const TextCase cases[] = {
      {"\nnext", "Ilvar Sentrow", "next"},
      {"   \nnext", "Ilvar Sentrow", "next"},
      {"\t\nnext", "\t", "next"},
      {" 魯 迅 \nnext", " 魯 迅 ", "next"},
      {"a\tb  c\n", "a\tb  c", ""},
      {"Name\r\nnext", "Name", "next"},
      {"Name\r", "Name", ""},
      {"Name\r\r\n", "Name", ""},
      {"Name\r\r\r", "Name", ""},
      {"x\r\r\r\r\nnext", "x", "next"},
      {"\r\nnext", "Ilvar Sentrow", "next"},
      {"  \r\n", "Ilvar Sentrow", ""},
      {"x\ry\n", "x\ry", ""},
      {"", "Ilvar Sentrow", ""},
      {"last", "last", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    CoutCapture cap;
    std::istringstream in(c.input);
    Medium m;
    m.read_author(in, false);
    EXPECT_EQ(m.author(), c.expected);
    EXPECT_EQ(rest_of(in), c.rest);
    // Without a prompt nothing is printed, and taking a default is not a refusal.
    EXPECT_EQ(cap.text(), "");
  }
  std::istringstream in("\n");
  Medium m;
  m.read_rating(in, false);
  EXPECT_EQ(m.rating(), "GENERAL");
  m.read_rating(in, false);  // end of input
  EXPECT_EQ(m.rating(), "GENERAL");
  // The record already holds "GENERAL", so this shows that a typed line replaces an earlier value,
  // spaces included.
  std::istringstream typed("  PG-13 \n");
  m.read_rating(typed, false);
  EXPECT_EQ(m.rating(), "  PG-13 ");
}

TEST(FieldReaderTest, NumberLinesConvertLikeStrtollThenModulo2To32) {
  // Values are reduced modulo 4294967296: 4294967297 gives 1 and -1 gives 4294967295. Beyond the
  // 64-bit range strtoll first clamps, so twenty nines become 2^63-1, whose low 32 bits are all
  // ones, and the negative twin becomes -2^63, whose low 32 bits are 0. A line without a leading
  // number, such as "abc" or "- 5", gives 0 and not the default; so does a tab, which is not
  // blank.
  const struct {
    const char* line;
    unsigned expected;
  } cases[] = {
      {"19a7", 19u},
      {"abc", 0u},
      {"  2001", 2001u},
      {"-1", 4294967295u},
      {"+42", 42u},
      {"\t7", 7u},
      {"0", 0u},
      {"007", 7u},
      {"1987 and letters", 1987u},
      {"2147483647", 2147483647u},
      {"2147483648", 2147483648u},
      {"4294967295", 4294967295u},
      {"4294967296", 0u},
      {"4294967297", 1u},
      {"-4294967295", 1u},
      {"99999999999999999999", 4294967295u},
      {"-99999999999999999999", 0u},
      {"- 5", 0u},
      {"\t", 0u},
      {"12\r", 12u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    std::istringstream in(std::string(c.line) + "\nnext");
    // Neither 1234 nor the default 55 is among the expected results, so an untouched target or a
    // default wrongly taken would fail.
    unsigned target = 1234;
    Medium::read_number_or_default(in, target, 55);
    EXPECT_EQ(target, c.expected);
    EXPECT_EQ(rest_of(in), "next");
  }
  // The empty string is input that has already ended; it takes the default just as a blank line
  // does.
  for (const char* blank : {"", "\n", "   \n", "\r\n", " \r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(blank)));
    std::istringstream in(blank);
    unsigned target = 1234;
    Medium::read_number_or_default(in, target, 55);
    EXPECT_EQ(target, 55u);
  }
}

TEST(FieldReaderTest, LineOrDefaultReplacesTheTargetEveryTime) {
  // The third call finds the input ended, yet "dflt" from the call before is replaced by "end": an
  // old target never survives a read.
  std::istringstream in("first\n \n");
  std::string target = "old";
  Medium::read_line_or_default(in, target, "dflt");
  EXPECT_EQ(target, "first");
  Medium::read_line_or_default(in, target, "dflt");
  EXPECT_EQ(target, "dflt");
  Medium::read_line_or_default(in, target, "end");
  EXPECT_EQ(target, "end");
}

TEST(FieldReaderTest, StatusWordsAcceptedRefusedAndDefaulted) {
  // The words must match exactly, so lower case, a leading space or tab and a trailing space each
  // cost one refusal. With no prompt the opening question is missing, but it is still printed
  // after a refusal. After "BORROWED" the next read meets the end of the input and yields
  // AVAILABLE. The lambda captures nothing, which lets it convert to the plain function pointer.
  expect_status_reads(
      {
          {"CHECKED_OUT\nnext", false, 0, "next"},
          {"AVAILABLE\nnext", true, 0, "next"},
          {"\nnext", true, 0, "next"},
          {"   \nnext", true, 0, "next"},
          {"CHECKED_OUT\r\nnext", false, 0, "next"},
          {"", true, 0, ""},
          {"available\nCHECKED_OUT\nnext", false, 1, "next"},
          {" AVAILABLE\nCHECKED_OUT\nnext", false, 1, "next"},
          {"CHECKED_OUT \n\tAVAILABLE\nchecked_out\nCHECKED_OUT\nnext", false, 3,
           "next"},
          {"CHECKED_OUT\r\r\n\nnext", false, 0, "\nnext"},
          {"BORROWED\n", true, 1, ""},  // the end of input gives the default
      },
      [](Medium& m, std::istream& in) { m.read_status(in, false); }, "", kStatusQuestion,
      false);
}

TEST(FieldReaderTest, TitleDropsTheTagLineAndRefusesBlankLines) {
  // The first line is dropped whole, whatever it holds. Next, blank lines are refused one by one:
  // in the seventh case an empty line, a space, a carriage return and another empty line make four
  // refusals before "T". A refused title is replaced by the next non-blank line, even if that was
  // meant as the author. If the input ends first, the title stays empty.
  const struct {
    const char* input;
    const char* title;
    int refusals;
    const char* rest;
  } cases[] = {
      {"\nWar and Peace\nnext", "War and Peace", 0, "next"},
      {" ignored words\n紅樓夢\nnext", "紅樓夢", 0, "next"},
      {"\n  spaced  \n", "  spaced  ", 0, ""},
      {"\n\t\n", "\t", 0, ""},
      {"\nTitle\r\nnext", "Title", 0, "next"},
      {"\n   \nAuthor line\nnext", "Author line", 1, "next"},
      {"\n\n \n\r\n\nT\n", "T", 4, ""},
      {"\n", "", 0, ""},
      {"", "", 0, ""},
      {"\n  \n", "", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    std::istringstream in(c.input);
    Medium m;
    CoutCapture cap;
    m.read_title(in, false);
    EXPECT_EQ(m.title(), c.title);
    EXPECT_EQ(cap.text(), refusals(c.refusals, kTitleQuestion));
    EXPECT_EQ(rest_of(in), c.rest);
  }
}

// At the keyboard the title reader takes exactly the one line end that the
// kind word left, then asks.
TEST(FieldReaderTest, TitleAtTheKeyboardConsumesOneCharacterThenAsks) {
  // The first line end is the one dropped; the empty line and the two spaces are then refused.
  // Dropping more than one character would lose a refusal from the screen.
  std::istringstream in("\n\n  \nT\nnext");
  Medium m;
  CoutCapture cap;
  m.read_title(in, true);
  EXPECT_EQ(m.title(), "T");
  EXPECT_EQ(cap.text(), kTitleQuestion + kRefused + kTitleQuestion + kRefused +
                            kTitleQuestion);
  EXPECT_EQ(rest_of(in), "next");
}

TEST(FieldReaderTest, CommonFieldsAtTheEndOfInputTakeTheirDefaults) {
  // The title is the last text and has no line end; author, rating and status then each meet the
  // end of the input and take their defaults without a refusal.
  std::istringstream in("\nOnly a title");
  Medium m;
  CoutCapture cap;
  m.read_common(in, false);
  EXPECT_EQ(m.title(), "Only a title");
  EXPECT_EQ(m.author(), "Ilvar Sentrow");
  EXPECT_EQ(m.rating(), "GENERAL");
  EXPECT_TRUE(m.available());
  EXPECT_EQ(cap.text(), "");
}

TEST(FieldReaderTest, InputCommonAsksEveryQuestionAndClearsTheCondition) {
  std::istringstream choice("1\n");
  std::istringstream in("\nT\n\n\nCHECKED_OUT\n");
  Medium m;
  CoutCapture cap;
  // Turns the condition on first, as a new record starts with it off and the clearing would not
  // show. The capture is already running, so the expected screen opens with the choice question.
  m.read_status_choice(choice);
  ASSERT_TRUE(m.status_criterion());
  m.TEST_input_common(in);
  EXPECT_FALSE(m.status_criterion());
  EXPECT_FALSE(m.available());
  EXPECT_EQ(cap.text(),
            kChoiceQuestion + kTitleQuestion +
                "以下內容如使用默認值可直接按回車\n"
                "輸入作者（默認值為“Ilvar Sentrow”）:"
                "輸入評級（默認值為“GENERAL”）:" +
                kStatusQuestion);
}

// --- The search dialog's status choice -----------------------------------

TEST(StatusChoiceTest, OneOrZeroAfterAnyNumberOfRefusals) {
  // Extraction stops right after the number, so its line end or " tail" stays unread. Leading
  // blank lines are skipped as white space without a refusal. "abc def" is refused once as a line,
  // then -1 and 7 once each, which makes three. 99999999999 does not fit an int, so the read fails
  // and it is refused like a word.
  expect_status_reads(
      {
          {"1\nnext", true, 0, "\nnext"},
          {"0\nnext", false, 0, "\nnext"},
          {"\n\n  0 tail", false, 0, " tail"},
          {"2\n1\n", true, 1, "\n"},
          {"x\n0\n", false, 1, "\n"},
          {"abc def\n-1\n7\n1", true, 3, ""},
          {"99999999999\n0\n", false, 1, "\n"},
      },
      [](Medium& m, std::istream& in) { m.read_status_choice(in); }, kChoiceQuestion,
      kChoiceQuestion, true);
}

TEST(StatusChoiceTest, EndOfInputThrowsInputEnded) {
  // Blank input is skipped up to its end and throws without a refusal. A wrong answer is refused
  // and the question repeated before the next read meets the end, so "x" without a line end still
  // gives one refusal, and "x\n5\n" gives two.
  const struct {
    const char* input;
    int refusals;
  } cases[] = {{"", 0}, {"  \n\n", 0}, {"2\n", 1}, {"x", 1}, {"x\n5\n", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    std::istringstream in(c.input);
    Medium m;
    CoutCapture cap;
    EXPECT_THROW(m.read_status_choice(in), console::InputEnded);
    EXPECT_EQ(cap.text(), kChoiceQuestion + refusals(c.refusals, kChoiceQuestion));
  }
}

}  // namespace
