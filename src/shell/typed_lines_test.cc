// Typed text that the console's conversion cannot hold as typed: the line
// source of such a stream tells those lines, and every reader that asks a
// question refuses them and asks again. Ordinary literals hold GBK bytes
// (the program's texts); u8 literals hold what is typed, in UTF-8.
#include "shell/typed_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records/book.h"
#include "records/painting.h"
#include "records/video.h"
#include "search/search_records.h"
#include "support/gbk_only_converter.h"
#include "support/test_support.h"
#include "util/encoding.h"

namespace {

const std::string kRefusal = "對不起，你當前的輸入不合法，請重新輸入!\n";
const std::string kReason =
    "tavrik: the text typed holds a character that GBK has no code for; it is not taken\n";
// Typed characters that GBK lacks.
const std::string kSmile = u8"\U0001F600";
const std::string kKorean = u8"\uD55C\uAD6D";

// `utf8` typed at a console whose converter knows only GBK, as a stream read
// through its typed-text source.
class Typed {
 public:
  explicit Typed(const std::string& utf8)
      : raw_(utf8, std::ios::in),
        converted_(&raw_, std::make_unique<GbkOnlyConverter>()),
        in_(&converted_),
        source_(in_) {}
  std::istream& in() { return in_; }

 private:
  std::stringbuf raw_;
  encoding::Utf8ToGb18030Buf converted_;
  std::istream in_;
  TypedLineSource source_;
};

TEST(TypedLineSourceTest, IsTheSourceOfTypedTextOnly) {
  std::istringstream plain("x\n");
  {
    const TypedLineSource source(plain);
    EXPECT_NE(&line_source(plain), &source);
  }
  std::stringbuf raw(u8"x\n", std::ios::in);
  encoding::Utf8ToGb18030Buf converted(&raw);
  std::istream typed(&converted);
  LineSource& standard = line_source(typed);
  {
    const TypedLineSource source(typed);
    EXPECT_EQ(&line_source(typed), &source);
  }
  EXPECT_EQ(&line_source(typed), &standard);
}

// Lines and words read as the standard source reads them, and whether each
// is the text typed; refusing one that is not says why on standard error,
// and the refusal is the standard one.
TEST(TypedLineSourceTest, TellsTheLinesAndWordsThatAreNotTheTextTyped) {
  Typed typed(u8"紅樓夢\nA" + kSmile + u8"B\n" + kKorean + u8".txt 書目.txt\n\xFF\n");
  std::istream& in = typed.in();
  const struct {
    bool word;
    std::string text;
    bool held;
  } reads[] = {
      {false, "紅樓夢", true},
      {false, "A\xF0\x9F\x98\x80" "B", false},
      {true, "\xED\x95\x9C\xEA\xB5\xAD.txt", false},
      {true, "書目.txt", true},
      {false, "", true},  // the rest of that line
      {false, "\xFF", true},  // no UTF-8: kept as typed
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.text);
    std::string text;
    ASSERT_TRUE(read.word ? read_word(in, text) : read_line(in, text));
    EXPECT_EQ(text, read.text);
    EXPECT_EQ(last_read_held(in), read.held);
    CoutCapture out;
    CerrCapture err;
    EXPECT_TRUE(refuse_line(in));
    EXPECT_EQ(out.text(), kRefusal);
    EXPECT_EQ(err.text(), read.held ? "" : kReason);
  }
  std::string text;
  EXPECT_FALSE(read_line(in, text));
  EXPECT_TRUE(last_read_held(in));
  // Streams of another source always hold the text given.
  std::istringstream plain("A\xF0\x9F\x98\x80" "B\n");
  ASSERT_TRUE(read_line(plain, text));
  EXPECT_TRUE(last_read_held(plain));
}

// The screen of a record's questions when each is answered first with a
// line that is not the text typed: every question, then the refusal and the
// question again.
std::string refused_once(const std::vector<std::string>& questions) {
  std::string screen;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    screen += questions[i] + kRefusal + questions[i];
    if (i == 0) screen += "以下內容如使用默認值可直接按回車\n";
  }
  return screen;
}

// What the record writes to the data file, line by line.
std::vector<std::string> written(const Medium& record) {
  std::ostringstream out;
  record.write(out);
  std::vector<std::string> lines;
  std::istringstream saved(out.str());
  for (std::string line; std::getline(saved, line);) lines.push_back(line);
  return lines;
}

// Every field of every kind, typed at the keyboard: a line with a character
// that GBK lacks is refused and the question asked again, and the next line
// is taken. Nothing of the refused lines is kept.
TEST(TypedLineSourceTest, EveryFieldRefusesWhatIsNotTheTextTypedAndAsksAgain) {
  const std::vector<std::string> common = {
      "輸入標題:", "輸入作者（默認值為“Ilvar Sentrow”）:", "輸入評級（默認值為“GENERAL”）:",
      "輸入狀態（默認值為“AVAILABLE”）:"};
  const struct {
    const char* kind;
    std::function<Ptr<Medium>(std::istream&)> read;
    std::vector<std::string> questions;
    std::vector<std::string> answers;  // the second answer to each, in UTF-8
    std::vector<std::string> record;   // as the data file holds it, after its tag
  } kinds[] = {
      {"BOOK", [](std::istream& in) { return Ptr<Medium>(new Book(in, true)); },
       {"輸入出版社的名字（默認值為“qvx”）:", "輸入ISBN號（默認值為“12345678901”）:",
        "輸入出版年份（默認值為1987）:", "輸入書的頁數:（默認值為1208）"},
       {u8"紅樓夢", u8"曹雪芹", "", "CHECKED_OUT", u8"人民文學出版社", "", "1982", ""},
       {"紅樓夢", "曹雪芹", "GENERAL", "CHECKED_OUT", "人民文學出版社", "12345678901", "1982",
        "1208"}},
      {"PAINTING", [](std::istream& in) { return Ptr<Medium>(new Painting(in, true)); },
       {"輸入出品國籍（默認值為“China”）:", "輸入作品的長（默認值為175）:",
        "輸入作品的寬（默認值為38）:"},
       {u8"星夜", "", "CLASSIC", "", u8"荷蘭", "73", ""},
       {"星夜", "Ilvar Sentrow", "CLASSIC", "AVAILABLE", "荷蘭", "73", "38"}},
      {"VIDEO", [](std::istream& in) { return Ptr<Medium>(new Video(in, true)); },
       {"輸入出品者的名字（默認值為“Duck”）:", "輸入出品年份（默認值為1987）:",
        "輸入視頻時長（以整分鐘計。默認值為50）:"},
       {u8"霸王別姬", "", "", "", "", "1993", "171"},
       {"霸王別姬", "Ilvar Sentrow", "GENERAL", "AVAILABLE", "Duck", "1993", "171"}},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.kind);
    // The line end left by the kind word, then for each field a line with a
    // character GBK lacks before the answer.
    std::string input = "\n";
    for (std::size_t i = 0; i < kind.answers.size(); ++i)
      input += (i % 2 ? kKorean : u8"1" + kSmile) + "\n" + kind.answers[i] + "\n";
    Typed typed(input);
    CoutCapture out;
    CerrCapture err;
    const Ptr<Medium> record = kind.read(typed.in());
    std::vector<std::string> questions = common;
    questions.insert(questions.end(), kind.questions.begin(), kind.questions.end());
    EXPECT_EQ(out.text(), refused_once(questions));
    std::string reasons;
    for (std::size_t i = 0; i < questions.size(); ++i) reasons += kReason;
    EXPECT_EQ(err.text(), reasons);
    std::vector<std::string> expected = {kind.kind};
    expected.insert(expected.end(), kind.record.begin(), kind.record.end());
    expected.push_back("");
    EXPECT_EQ(written(*record), expected);
  }
}

// The ranges of a search are asked again too.
TEST(TypedLineSourceTest, SearchRangesRefuseWhatIsNotTheTextTyped) {
  Typed typed(u8"1950-19" + kSmile + u8"90\n1950-1990\n");
  CoutCapture out;
  CerrCapture err;
  SearchBook search;
  search.read_year(typed.in(), true);
  const std::string question = "輸入出版年份（默認值為1987-1987）:";
  EXPECT_EQ(out.text(), question + kRefusal + question);
  EXPECT_EQ(err.text(), kReason);
  EXPECT_EQ(search.year_low(), 1950u);
  EXPECT_EQ(search.year_high(), 1990u);
}

}  // namespace
