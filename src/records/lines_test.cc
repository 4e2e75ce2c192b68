#include "records/lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "records/kinds.h"
#include "records/medium.h"
#include "support/test_support.h"

namespace {

const std::string kRefusal = "對不起，你當前的輸入不合法，請重新輸入!\n";

// A line source that writes down every call it gets, answers with fixed
// texts, and takes refusals quietly or hands them to the standard source.
class LoggingSource : public LineSource {
 public:
  explicit LoggingSource(bool quiet) : quiet_(quiet) {}

  bool read_line(std::istream& is, std::string& line) override {
    note("line", is);
    line = "a line";
    return true;
  }
  bool read_word(std::istream& is, std::string& word, std::size_t) override {
    note("word", is);
    word = "a word";
    return true;
  }
  void skip_line(std::istream& is) override { note("skip", is); }
  bool refuse_line(std::istream& is) override {
    note("refuse", is);
    if (!quiet_) return LineSource::refuse_line(is);
    is.setstate(std::ios::failbit);
    return false;
  }

  std::string log;
  const std::istream* stream = nullptr;

 private:
  void note(const char* what, std::istream& is) {
    log += what;
    log += ' ';
    stream = &is;
  }
  bool quiet_;
};

TEST(LineSourceTest, AStreamWithoutASourceIsReadTheStandardWay) {
  std::istringstream in("one\r\ntwo words\nthree\n");
  std::istringstream other("");
  EXPECT_EQ(&line_source(in), &line_source(other));
  std::string text;
  ASSERT_TRUE(read_line(in, text));
  EXPECT_EQ(text, "one");
  ASSERT_TRUE(read_word(in, text));
  EXPECT_EQ(text, "two");
  skip_line(in);
  ASSERT_TRUE(read_line(in, text));
  EXPECT_EQ(text, "three");
  EXPECT_FALSE(read_line(in, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(in.eof() && in.fail());
}

TEST(LineSourceTest, EveryReadGoesToTheAttachedSourceUntilItIsDetached) {
  std::istringstream in("x y\nz\n");
  std::istringstream other("other\n");
  LoggingSource source(false);
  attach_line_source(in, &source);
  EXPECT_EQ(&line_source(in), &source);
  EXPECT_NE(&line_source(other), &source);

  std::string text;
  EXPECT_TRUE(read_line(in, text));
  EXPECT_EQ(text, "a line");
  EXPECT_TRUE(read_word(in, text));
  EXPECT_EQ(text, "a word");
  skip_line(in);
  CoutCapture cap;
  EXPECT_TRUE(refuse_line(in));
  EXPECT_EQ(source.log, "line word skip refuse ");
  EXPECT_EQ(source.stream, &in);
  EXPECT_EQ(rest_of(in), "x y\nz\n");  // the source read nothing itself

  // The other stream is read the standard way, and tells the source nothing.
  EXPECT_TRUE(read_line(other, text));
  EXPECT_EQ(text, "other");
  EXPECT_EQ(source.log, "line word skip refuse ");

  attach_line_source(in, nullptr);
  std::istringstream again("plain\n");
  attach_line_source(again, &source);
  attach_line_source(again, nullptr);
  EXPECT_TRUE(read_line(again, text));
  EXPECT_EQ(text, "plain");
  EXPECT_EQ(source.log, "line word skip refuse ");
  EXPECT_EQ(cap.text(), kRefusal);
}

// A word read with a limit is the word that operator>> reads, cut to the
// limit, with the same stream state after it: the rest of a longer word is
// read and dropped, and the next read starts at the next word.
TEST(LineSourceTest, AWordPastTheLimitIsReadToItsEndButNotKept) {
  const struct {
    const char* input;
    std::size_t most;
  } cases[] = {
      {"PAINTINGS VIDEO", 9},         // as long as the limit, then the next word
      {"ABCDEFGHIJKLMN BOOK", 9},     // longer: the rest is dropped, BOOK comes next
      {"ABCDEFGHIJKLMN\nBOOK", 9},
      {"ABCDEFGHIJKLMN", 9},          // longer, up to the end of the input
      {"ABCDEFGHI", 9},               // as long, up to the end
      {"  AB\n\tCD", 9},              // shorter
      {"BOOKBOOKBOOK", 1},
      {"   ", 9},                     // nothing but white space
      {"", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)) + " to " +
                 std::to_string(c.most));
    std::istringstream limited(c.input), plain(c.input);
    std::string word = "before", whole = "before";
    const bool read = read_word(limited, word, c.most);
    ASSERT_EQ(read, static_cast<bool>(plain >> whole));
    EXPECT_EQ(word, read ? whole.substr(0, c.most) : "before");
    EXPECT_EQ(limited.rdstate(), plain.rdstate());
    limited.clear();
    plain.clear();
    std::string next = "none", plain_next = "none";
    limited >> next;
    plain >> plain_next;
    EXPECT_EQ(next, plain_next);
  }
}

TEST(LineSourceTest, TheStandardRefusalPrintsAndAsksAgain) {
  for (const char* input : {"", "x\n"}) {
    SCOPED_TRACE(input);
    std::istringstream in(input);
    std::string line;
    read_line(in, line);
    const std::ios::iostate state = in.rdstate();
    CoutCapture cap;
    EXPECT_TRUE(refuse_line(in));
    EXPECT_EQ(cap.text(), kRefusal);
    EXPECT_EQ(in.rdstate(), state);
  }
}

// A source that only counts the refusals it is handed: quiet, it fails the
// stream and stops the reader; loud, it lets the standard source print them.
class RefusalCounter : public LineSource {
 public:
  explicit RefusalCounter(bool quiet) : quiet_(quiet) {}
  bool refuse_line(std::istream& is) override {
    ++count;
    if (!quiet_) return LineSource::refuse_line(is);
    is.setstate(std::ios::failbit);
    return false;
  }
  int count = 0;

 private:
  bool quiet_;
};

int refusals_in(const std::string& text) {
  int n = 0;
  for (auto at = text.find(kRefusal); at != std::string::npos;
       at = text.find(kRefusal, at + kRefusal.size()))
    ++n;
  return n;
}

// What reading `input` with `read` printed, and whether the stream failed;
// read through `source` when there is one.
struct Reading {
  std::string printed;
  bool failed;
};

Reading read_with(const std::function<void(Medium&, std::istream&)>& read,
                  const std::string& input, LineSource* source) {
  std::istringstream in(input);
  if (source) attach_line_source(in, source);
  Medium m;
  CoutCapture cap;
  read(m, in);
  return {cap.text(), in.fail()};
}

// Every reader that refuses a line does it through refuse_line: a loud
// source sees each refusal that is printed, and the screen is the standard
// one; a quiet source stops the reader at the first, with nothing printed.
TEST(LineSourceTest, ReadersRefuseOnlyThroughTheStreamsSource) {
  const struct {
    const char* what;
    std::function<void(Medium&, std::istream&)> read;
    const char* input;
    int refusals;
  } cases[] = {
      {"title", [](Medium& m, std::istream& is) { m.read_title(is, false); },
       "\n \n\n T\n", 2},
      {"title at the keyboard", [](Medium& m, std::istream& is) { m.read_title(is, true); },
       "\n\n T\n", 1},
      {"status", [](Medium& m, std::istream& is) { m.read_status(is, false); },
       "available\nBORROWED\nCHECKED_OUT\n", 2},
      {"status choice", [](Medium& m, std::istream& is) { m.read_status_choice(is); },
       "7\nx\n1\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading standard = read_with(c.read, c.input, nullptr);
    EXPECT_EQ(refusals_in(standard.printed), c.refusals);
    EXPECT_FALSE(standard.failed);

    RefusalCounter loud(false);
    const Reading through_loud = read_with(c.read, c.input, &loud);
    EXPECT_EQ(through_loud.printed, standard.printed);
    EXPECT_FALSE(through_loud.failed);
    EXPECT_EQ(loud.count, c.refusals);

    RefusalCounter quiet(true);
    const Reading through_quiet = read_with(c.read, c.input, &quiet);
    EXPECT_EQ(refusals_in(through_quiet.printed), 0);
    EXPECT_TRUE(through_quiet.failed);
    EXPECT_EQ(quiet.count, 1);
  }
}

// A source that reads the standard way, lets refusals print, and writes
// down every note: "WHAT TEXT NUMBER;".
class NoteTaker : public LineSource {
 public:
  void note(std::istream&, Remark what, std::string_view text, unsigned number) override {
    static const char* const kNames[] = {"blank-title", "status", "number", "not-a-tag",
                                         "cut-off",     "no-title"};
    notes += std::string(kNames[static_cast<int>(what)]) + " '" + std::string(text) + "' " +
             std::to_string(number) + ";";
  }
  std::string notes;
};

// Every reader notes what it reads past or refuses, and a record's reader
// a record that the input cuts short: a source that takes the notes sees
// each one, in order; the records read are the same as without it.
TEST(LineSourceTest, ReadersNoteWhatTheyReadPastOrRefuse) {
  const struct {
    const char* input;
    const char* notes;
  } cases[] = {
      {"BOOK\nT\nA\nR\nAVAILABLE\nP\nI\n1987\n1208\n\n", ""},
      {"BOOK\nT\nA\nR\nAVAILABLE\nP\nI\n1987\n1208", ""},
      {"BOOK\nT\n\n\n\n\n\n\n\n\n", ""},
      {"VIDEO\n \n\nT\nA\nR\nCHECKED_OUT\nP\n2001\n90\n\n", "blank-title '' 0;blank-title '' 0;"},
      {"PAINTING\nT\nA\nR\navailable\n AVAILABLE\n\nC\n1\n2\n\n",
       "status 'available' 0;status ' AVAILABLE' 0;"},
      {"BOOK\nT\nA\nR\nAVAILABLE\nP\nI\n19x7\n  12\n\n", "number '19x7' 19;number '  12' 12;"},
      {"VIDEO\nT\nA\nR\nAVAILABLE\nP\n-1\n4294967296\n\n",
       "number '-1' 4294967295;number '4294967296' 0;"},
      {"PAINTING\nT\nA\nR\nAVAILABLE\nC\n007\n4294967295\n\n", ""},
      {"book\n", "not-a-tag 'book' 0;"},
      {"MAGAZINE T\n", "not-a-tag 'MAGAZINE' 0;not-a-tag 'T' 0;"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n",
       "not-a-tag 'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345' 0;"},
      {"BOOK\nT\nA\nR", "cut-off 'BOOK' 0;"},
      {"VIDEO\nT\nA\nR\nAVAILABLE\nP\n2001\n", "cut-off 'VIDEO' 0;"},
      {"PAINTING\n", "no-title 'PAINTING' 0;"},
      {"BOOK", "no-title 'BOOK' 0;"},
      {"BOOK\n  \n", "blank-title '' 0;no-title 'BOOK' 0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream plain(c.input), noted(c.input);
    NoteTaker taker;
    attach_line_source(noted, &taker);
    std::string read_plain, read_noted, printed_plain, printed_noted;
    for (auto* in : {&plain, &noted}) {
      CoutCapture cap;
      std::ostringstream records;
      while (*in) {
        if (Medium* record = read_record(*in, false)) {
          record->write(records);
          delete record;
        }
      }
      (in == &plain ? read_plain : read_noted) = records.str();
      (in == &plain ? printed_plain : printed_noted) = cap.text();
    }
    EXPECT_EQ(taker.notes, c.notes);
    EXPECT_EQ(read_noted, read_plain);
    EXPECT_EQ(printed_noted, printed_plain);
  }
}

TEST(LineSourceTest, PlainNumbers) {
  const struct {
    const char* text;
    bool plain;
    unsigned value;
  } cases[] = {
      {"0", true, 0},         {"1987", true, 1987},     {"007", true, 7},
      {"4294967295", true, 4294967295u},                {"4294967296", false, 0},
      {"04294967295", false, 0},                        {"", false, 0},
      {" 1", false, 0},       {"1 ", false, 0},         {"+1", false, 0},
      {"-1", false, 0},       {"12a", false, 0},        {"99999999999", false, 0},
  };
  for (const auto& c : cases) {
    unsigned value = 12345;
    EXPECT_EQ(is_plain_number(c.text, &value), c.plain) << c.text;
    EXPECT_EQ(value, c.plain ? c.value : 12345u) << c.text;
  }
}

}  // namespace
