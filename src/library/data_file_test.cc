#include "library/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_file.h"

namespace {

// The same reads, in the same order, on a LineFile and on a plain string
// stream (std::getline, operator>> and ignore): a line, a word, a word cut
// to three bytes (the word that operator>> reads, cut), or the rest of a line
// dropped, as the loader mixes them. Every text read and the stream state
// after every step must agree.
// With `begin` and `end`, the LineFile reads that stretch of the file and
// the string stream holds only those bytes; the LineFile's position is
// counted from the file's start.
void expect_same_reads(const std::string& bytes, const std::string& steps,
                       std::size_t begin = 0, std::size_t end = std::string::npos) {
  TempFile file("data_file_test_", bytes);
  LineFile fast(file.path(), begin, end == std::string::npos ? files::FileReader::kToEnd : end);
  ASSERT_TRUE(fast.good());
  std::istringstream plain(bytes.substr(begin, end == std::string::npos ? end : end - begin));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " '" + steps[i] + "'");
    std::string a, b;
    bool ra = true, rb = true;
    switch (steps[i]) {
      case 'l':
        ra = read_line(fast, a);
        rb = read_line(plain, b);
        break;
      case 'w':
        a = b = "before";  // a failed read leaves the word as it was
        ra = read_word(fast, a);
        rb = static_cast<bool>(plain >> b);
        break;
      case 't':
        a = b = "before";
        ra = read_word(fast, a, 3);
        rb = static_cast<bool>(plain >> b);
        if (rb) b.resize(std::min<std::size_t>(b.size(), 3));
        break;
      case 'i':
        skip_line(fast);
        plain.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        break;
    }
    ASSERT_EQ(ra, rb);
    ASSERT_EQ(a, b);
    ASSERT_EQ(fast.rdstate(), plain.rdstate());
    if (plain.good()) {
      ASSERT_EQ(fast.position(), begin + static_cast<std::size_t>(plain.tellg()));
    }
  }
}

TEST(LineFileTest, ReadsAsAStringStreamDoes) {
  const struct {
    const char* bytes;
    const char* steps;
  } cases[] = {
      {"", "lll"},
      {"\n", "lll"},
      {"one\ntwo\n", "llll"},
      {"one\ntwo", "llll"},          // no line end at the end
      {"a\r\r\nb\r\n\r", "llll"},     // carriage returns go
      {"BOOK\n標題\n作者\n", "wilwl"},
      {"  BOOK  x\n\n\nVIDEO", "wilwlll"},
      {"BOOK", "wil"},
      {"PAINTING\nVIDEO x", "tltt"},   // longer than the limit, then as long
      {"ABCD", "tl"},
      {"AB CDE", "ttl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    expect_same_reads(c.bytes, c.steps);
  }
}

TEST(LineFileTest, LinesLongerThanTheBufferAndRandomMixes) {
  std::string huge(3 * (1 << 20) + 17, 'x');
  expect_same_reads("a\n" + huge + "\nb\n" + huge, "llllll");
  expect_same_reads(huge + "\r\n" + huge + " BOOK\n", "lwwl");
  expect_same_reads(huge + "\r\n" + huge + " BOOK\n", "lttl");

  std::mt19937 random(11);
  const char alphabet[] = {'a', ' ', '\n', '\r', '\t', '\v', '\f', 'B', '\0', '\xb1'};
  for (int round = 0; round < 200; ++round) {
    std::string bytes, steps;
    for (unsigned n = random() % 60; n > 0; --n) bytes += alphabet[random() % sizeof alphabet];
    for (int n = 0; n < 30; ++n) steps += "lwit"[random() % 4];
    expect_same_reads(bytes, steps);
  }
}

TEST(LineFileTest, AStretchOfAFileReadsAsAFileOfThoseBytes) {
  expect_same_reads("BOOK\nT\n\nVIDEO\nU\n", "wilwil", 8, 17);
  expect_same_reads("one\ntwo\n", "lll", 4, 100);  // the file ends first
  expect_same_reads("one\ntwo\n", "lw", 3, 3);     // nothing
  std::string huge(300000, 'y');
  expect_same_reads("a\n" + huge + "\nb\n" + huge + "\nc", "llll", 1, huge.size() + 6);

  std::mt19937 random(12);
  const char alphabet[] = {'a', ' ', '\n', '\r', '\t', 'B'};
  for (int round = 0; round < 200; ++round) {
    std::string bytes, steps;
    for (unsigned n = random() % 60; n > 0; --n) bytes += alphabet[random() % sizeof alphabet];
    for (int n = 0; n < 20; ++n) steps += "lwit"[random() % 4];
    const std::size_t begin = random() % (bytes.size() + 1);
    const std::size_t end = begin + random() % (bytes.size() - begin + 1);
    expect_same_reads(bytes, steps, begin, end);
  }
}

TEST(LineFileTest, SkipSpaceStopsAtAWordOrTellsThatNoneIsLeft) {
  TempFile file("data_file_test_", " \n\t BOOK \n\n ");
  LineFile in(file.path());
  ASSERT_TRUE(in.skip_space());
  EXPECT_EQ(in.position(), 4u);
  EXPECT_TRUE(in.good());
  std::string word;
  ASSERT_TRUE(in.read_word(word));
  EXPECT_EQ(word, "BOOK");
  EXPECT_FALSE(in.skip_space());
  EXPECT_TRUE(in.good());  // as it was: the word reader sets the end, not this
}

TEST(LineFileTest, RestartReadsAnotherStretchFromAGoodState) {
  TempFile file("data_file_test_", "one\ntwo\nthree\n");
  LineFile in(file.path(), 0, 4);
  std::string line;
  ASSERT_TRUE(in.read_line(line));
  EXPECT_FALSE(in.read_line(line));
  EXPECT_TRUE(in.fail());
  ASSERT_TRUE(in.restart(4, files::FileReader::kToEnd));
  EXPECT_TRUE(in.good());
  ASSERT_TRUE(in.read_line(line));
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(in.read_line(line));
  EXPECT_EQ(line, "three");
  EXPECT_EQ(in.position(), 14u);
}

// What refuse_line prints and returns on `is`, and whether `is` failed.
struct Refusal {
  std::string printed;
  bool ask_again;
  bool failed;
};

Refusal refuse(std::istream& is) {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  const bool ask_again = refuse_line(is);
  std::cout.rdbuf(old);
  return {out.str(), ask_again, is.fail()};
}

// A refusal sink that writes as the dialogue writes a refusal.
void print_refusal(std::uint64_t, std::string_view question) {
  std::cout << refusal_text() << std::endl << question;
}

TEST(LineFileTest, AQuietStreamNotesARefusalAndFails) {
  const std::string printed = "對不起，你當前的輸入不合法，請重新輸入!\n";
  TempFile file("data_file_test_", "x\n");
  LineFile loud(file.path());
  loud.report_refusals(print_refusal);
  Refusal r = refuse(loud);
  EXPECT_EQ(r.printed, printed);
  EXPECT_TRUE(r.ask_again);
  EXPECT_FALSE(r.failed);
  EXPECT_FALSE(loud.refused());
  LineFile quiet(file.path());
  quiet.report_refusals(print_refusal);
  quiet.set_quiet();
  r = refuse(quiet);
  EXPECT_EQ(r.printed, "");
  EXPECT_FALSE(r.ask_again);
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(quiet.refused());
  std::istringstream other("x\n");
  r = refuse(other);
  EXPECT_EQ(r.printed, printed);
  EXPECT_TRUE(r.ask_again);
  EXPECT_FALSE(r.failed);
  // Restarting clears both.
  ASSERT_TRUE(quiet.restart(0, files::FileReader::kToEnd));
  EXPECT_FALSE(quiet.refused());
  r = refuse(quiet);
  EXPECT_EQ(r.printed, printed);
  EXPECT_TRUE(r.ask_again);
  EXPECT_FALSE(r.failed);
}

// Each refusal goes to the sink with the number of the line that read_line
// read last, whatever else took line feeds before it.
TEST(LineFileTest, RefusalsNameTheLineReadLast) {
  TempFile file("data_file_test_", "\n\n  BOOK rest\nT\r\n\nlast");
  LineFile in(file.path());
  std::string lines;
  in.report_refusals([&lines](std::uint64_t line, std::string_view question) {
    lines += std::to_string(line) + std::string(question) + " ";
  });
  std::string text;
  ASSERT_TRUE(read_word(in, text));  // over two blank lines
  EXPECT_EQ(text, "BOOK");
  skip_line(in);
  EXPECT_EQ(in.line_feeds(), 3u);
  for (const char* expected : {"T", "", "last"}) {
    ASSERT_TRUE(read_line(in, text));
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(refuse_line(in, expected[0] ? "?" : nullptr));
  }
  // Each with the question asked again, when there is one.
  EXPECT_EQ(lines, "4? 5 6? ");
  EXPECT_EQ(in.line_feeds(), 5u);

  // A restart counts from line 1 again, or from the number it is given.
  ASSERT_TRUE(in.restart(0, files::FileReader::kToEnd));
  EXPECT_EQ(in.line_feeds(), 0u);
  ASSERT_TRUE(read_line(in, text));
  refuse_line(in);
  in.number_lines_from(41);
  ASSERT_TRUE(read_line(in, text));
  refuse_line(in);
  EXPECT_EQ(lines, "4? 5 6? 1 41 ");
}

TEST(LineFileTest, AMissingFileFails) {
  LineFile missing(testing::TempDir() + "no_such_file_here");
  EXPECT_TRUE(missing.fail());
  std::string line = "old";
  EXPECT_FALSE(read_line(missing, line));
  EXPECT_EQ(line, "");
}

}  // namespace
