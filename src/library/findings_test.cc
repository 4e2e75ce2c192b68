// What a data file's bytes show before it is read: the encoding found
// (file_encoding.h) and the findings of its bytes (findings.h scan_text).
#include "library/findings.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "library/file_encoding.h"
#include "support/temp_file.h"
#include "util/encoding.h"

namespace {

std::shared_ptr<files::InputFile> opened(const TempFile& file) {
  auto input = std::make_shared<files::InputFile>();
  EXPECT_TRUE(input->open(file.path(), nullptr));
  return input;
}

// The encoding is found from the bytes: the mark, else UTF-8 text with a
// byte above 0x7F, else GBK, however far into the file the first byte that
// is no UTF-8 stands (past the first read, past several); --file-encoding
// forces either, the mark still seen.
TEST(FileEncodingTest, FoundFromTheBytesOrGiven) {
  const std::string ascii(3 << 20, 'a');
  const struct {
    std::string bytes;
    ReadAs as;
    FileEncoding encoding;
    bool mark;
  } cases[] = {
      {"", ReadAs::kFound, FileEncoding::kGbk, false},
      {"BOOK\nT\n", ReadAs::kFound, FileEncoding::kGbk, false},
      {"BOOK\n\xE9\x82\x8A\n", ReadAs::kFound, FileEncoding::kUtf8, false},
      {"\xEF\xBB\xBF" "BOOK\n", ReadAs::kFound, FileEncoding::kUtf8WithMark, true},
      {"\xEF\xBB\xBF" "BOOK\n\xB1\xDF\n", ReadAs::kFound, FileEncoding::kUtf8WithMark, true},
      {"BOOK\n\xB1\xDF\xB3\xC7\n", ReadAs::kFound, FileEncoding::kGbk, false},
      {ascii + "\xE9\x82\x8A", ReadAs::kFound, FileEncoding::kUtf8, false},
      {ascii + "\xE9\x82\x8A\xB1\xDF", ReadAs::kFound, FileEncoding::kGbk, false},
      {"\xE9\x82\x8A" + ascii + "\xFF", ReadAs::kFound, FileEncoding::kGbk, false},
      {ascii + "\xE9\x82", ReadAs::kFound, FileEncoding::kGbk, false},
      {"BOOK\n\xE9\x82\x8A\n", ReadAs::kGbk, FileEncoding::kGbk, false},
      {"\xEF\xBB\xBF" "BOOK\n", ReadAs::kGbk, FileEncoding::kGbk, true},
      {"BOOK\n", ReadAs::kUtf8, FileEncoding::kUtf8, false},
      {"\xEF\xBB\xBF" "BOOK\n", ReadAs::kUtf8, FileEncoding::kUtf8WithMark, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size() > 64 ? c.bytes.substr(c.bytes.size() - 8) : c.bytes);
    TempFile file("tavrik-encoding-", c.bytes);
    const EncodingFound found = find_encoding(*opened(file), c.as);
    EXPECT_EQ(found.encoding, c.encoding);
    EXPECT_EQ(found.mark, c.mark);
  }
}

TEST(FileEncodingTest, TheNamesOfTheOption) {
  ReadAs as = ReadAs::kFound;
  EXPECT_TRUE(read_as_named("GBK", &as));
  EXPECT_EQ(as, ReadAs::kGbk);
  EXPECT_TRUE(read_as_named("utf-8", &as));
  EXPECT_EQ(as, ReadAs::kUtf8);
  for (const char* name : {"", "utf8", "gb18030", "latin1", "gbk "}) {
    EXPECT_FALSE(read_as_named(name, &as)) << name;
    EXPECT_EQ(as, ReadAs::kUtf8) << name;
  }
}

// "KIND LINE COLUMN COUNT;" for each finding of the bytes.
std::string scanned(const std::string& bytes, FileEncoding encoding, bool mark) {
  TempFile file("tavrik-scan-", bytes);
  std::string seen;
  EncodingFound found;
  found.encoding = encoding;
  found.mark = mark;
  EXPECT_TRUE(scan_text(*opened(file), found, [&seen](const Finding& f) {
    static const char* const kKinds[] = {"remark", "bytes", "crlf", "mark", "encoding"};
    seen += std::string(kKinds[static_cast<int>(f.kind)]) + " " + std::to_string(f.line) + " " +
            std::to_string(f.column) + " " + std::to_string(f.count) + ";";
  }));
  return seen;
}

// The first byte of each line at which no character starts, GB18030 or
// UTF-8 as the file is read, with its column; a character cut off by the
// line's end or the file's; one finding a line; a character that a read of
// the file cuts in two is whole. CR LF ends counted once, at the first.
TEST(FindingsTest, TheBytesOfEachLine) {
  const std::string mb(1 << 20, 'a');
  const FileEncoding gbk = FileEncoding::kGbk, utf8 = FileEncoding::kUtf8;
  const struct {
    std::string bytes;
    FileEncoding encoding;
    bool mark;
    const char* seen;
  } cases[] = {
      {"BOOK\n\xB1\xDF\n", gbk, false, ""},
      {"BOOK\n\x81\x30\x81\x30\n", gbk, false, ""},
      {"BOOK\nab\xFF\xFF\nx\x80\n\xB1\n\xB1", gbk, false,
       "bytes 2 3 0;bytes 3 2 0;bytes 4 1 0;bytes 5 1 0;"},
      {"A\r\nB\nC\r\n", gbk, false, "crlf 1 0 2;"},
      {"\r\n\r\n", gbk, false, "crlf 1 0 2;"},
      {"\xE9\x82\x8A\n\xE9\x82\nab\xB1\xDF\n", utf8, false,
       "encoding 1 0 0;bytes 2 1 0;bytes 3 3 0;"},
      {"\xEF\xBB\xBF\xE9\x82\x8A\n", FileEncoding::kUtf8WithMark, true, "encoding 1 0 0;mark 1 0 0;"},
      {"\xEF\xBB\xBF" "BOOK\n", gbk, true, "mark 1 0 0;"},
      {mb.substr(1) + "\xB1\xDF" + "\n\xFF", gbk, false, "bytes 2 1 0;"},
      {mb.substr(2) + "\x81\x30\x81\x30\n", gbk, false, ""},
      {mb.substr(1) + "\xE9\x82\x8A\r\n", utf8, false, "encoding 1 0 0;crlf 1 0 1;"},
      {mb.substr(1) + "\r\n", gbk, false, "crlf 1 0 1;"},
      {mb + "\xFF\n", gbk, false, "bytes 1 1048577 0;"},
      {mb.substr(1) + "\xFF" + "abc\n", gbk, false, "bytes 1 1048576 0;"},
      {"\xFF" + mb + mb + "\xFF\nok\n\xFF", gbk, false, "bytes 1 1 0;bytes 3 1 0;"},
      {"a\nb\n" + mb + "\n\r\n\xB1\xDF\xFF\n", gbk, false, "bytes 5 3 0;crlf 4 0 1;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size() > 64 ? c.bytes.substr(c.bytes.size() - 8) : c.bytes);
    EXPECT_EQ(scanned(c.bytes, c.encoding, c.mark), c.seen);
  }
}

// A reader's text is kept to its first whole characters within kMostText
// bytes, marked as cut.
TEST(FindingsTest, ARemarksTextIsCut) {
  EXPECT_EQ(remark_finding(3, Remark::kNotANumber, "19x7", 19).text, "19x7");
  const std::string long_text(100, 'x');
  EXPECT_EQ(remark_finding(3, Remark::kNotANumber, long_text, 0).text,
            std::string(Finding::kMostText, 'x') + "...");
  std::string chinese;
  for (int i = 0; i < 30; ++i) chinese += "\xB1\xDF";
  EXPECT_EQ(remark_finding(3, Remark::kUnknownStatus, "a" + chinese, 0).text,
            "a" + chinese.substr(0, Finding::kMostText - 2) + "...");
}

// On random lines of ASCII, GBK and GB18030 characters and stray bytes, the
// scan finds on each line the byte that first_not_gb18030 finds in that line
// alone (its runs of ASCII skipped a block at a time, the rest decided in
// windows): the same lines, the same columns.
TEST(FindingsTest, TheBytesOfRandomLinesAreThoseOfEachLineAlone) {
  std::mt19937 random(7);
  // Whole characters mostly, so that runs of them outlast the scan's
  // windows; now and then a byte or a sequence that is none.
  const std::string good[] = {"a", "1", " ", "\xB1\xDF", "\x81\x40", "\xFE\xFE", "\x81\x30\x81\x30",
                              "\x84\x31\xA4\x39", "\x90\x30\x81\x30"};
  const std::string bad[] = {"\xFF", "\x80", "\x81", "\x84\x31\xA5\x30", "\x81\x30\x81", "\xB1\x7F"};
  for (int round = 0; round < 300; ++round) {
    std::string bytes, expected;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int line = 1; line <= lines; ++line) {
      std::string text;
      const std::size_t length = random() % 120;
      for (std::size_t i = 0; i < length; ++i)
        text += random() % 60 == 0 ? bad[random() % 6] : good[random() % 9];
      const std::size_t at = encoding::first_not_gb18030(text);
      if (at != std::string_view::npos)
        expected += "bytes " + std::to_string(line) + " " + std::to_string(at + 1) + " 0;";
      bytes += text + "\n";
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(scanned(bytes, FileEncoding::kGbk, false), expected);
  }
}

// A file large enough to be scanned in parts on helper threads gives what
// its lines give alone, numbered in the whole file: the bytes of lines in
// every part, CR LF ends counted across them all and named at the first.
TEST(FindingsTest, ALargeFileScannedInPartsGivesWhatItsLinesGive) {
  std::mt19937 random(11);
  std::string bytes, expected;
  std::uint64_t crlf = 0, first_crlf = 0;
  const std::string texts[] = {"BOOK", "\xB1\xDF\xB3\xC7", "1987", "GENERAL", "",
                               "\x81\x30\x81\x30x", "AVAILABLE"};
  for (std::uint64_t line = 1; bytes.size() < (std::size_t{10} << 20); ++line) {
    std::string text = texts[random() % 7];
    if (random() % 20000 == 0) text += "\xFF";
    const std::size_t bad = encoding::first_not_gb18030(text);
    if (bad != std::string_view::npos)
      expected += "bytes " + std::to_string(line) + " " + std::to_string(bad + 1) + " 0;";
    if (random() % 50000 == 0) {
      text += "\r";
      if (crlf++ == 0) first_crlf = line;
    }
    bytes += text + "\n";
  }
  ASSERT_GT(crlf, 1u);
  ASSERT_GT(expected.size(), 40u);
  expected += "crlf " + std::to_string(first_crlf) + " 0 " + std::to_string(crlf) + ";";
  EXPECT_EQ(scanned(bytes, FileEncoding::kGbk, false), expected);
}

}  // namespace
