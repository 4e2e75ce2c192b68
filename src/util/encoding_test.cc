// Ordinary literals in this file hold GBK bytes (the program's texts); u8
// literals hold UTF-8, what a UTF-8 console shows and sends.

#include "util/encoding.h"

#include "platform/charset.h"

#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gbk_only_converter.h"
#include "support/stream_buffers.h"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Where the platform converts with GBK only (charset.h), a four-byte GB18030
// sequence is no character: one replacement for each of its two lead
// bytes, the digits after them kept; and typed characters that only four
// bytes encode pass on as their UTF-8 bytes.
bool full() { return charset::knows_all_of_gb18030(); }
std::string four_out(const std::string& gb, const std::string& utf8) {
  return full() ? utf8 : kFffd + gb[1] + kFffd + gb[3];
}
std::string four_in(const std::string& utf8, const std::string& gb) {
  return full() ? gb : utf8;
}

// ---------------------------------------------------------------------------
// Output: GB18030 in, UTF-8 out.

// Writes the pieces one after another, flushing after each, then finishes.
std::string convert_out(const std::vector<std::string>& pieces) {
  Sink sink;
  encoding::Gb18030ToUtf8Buf buf(&sink);
  EXPECT_TRUE(buf.ready());
  std::ostream os(&buf);
  for (const std::string& piece : pieces) os << piece << std::flush;
  EXPECT_TRUE(os.good());
  EXPECT_TRUE(buf.finish());
  return sink.str();
}

TEST(ConsoleOutput, ConvertsWholeTexts) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"Tavrik$ 12 ab\t~\n", "Tavrik$ 12 ab\t~\n"},
      {"\x1b[H\x1b[2J", "\x1b[H\x1b[2J"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"请輸入數據文件的名字：", u8"请輸入數據文件的名字："},
      {"* 3.顯示滿足搜索條件的物品； *\n", u8"* 3.顯示滿足搜索條件的物品； *\n"},
      {"對不起，你當前的輸入不合法，請重新輸入!", u8"對不起，你當前的輸入不合法，請重新輸入!"},
      {"\xA2\xE3", full() ? u8"\u20AC" : u8"\uE76C"},
      // Four-byte sequences, in and beyond the Basic Multilingual Plane.
      {"\x81\x30\x81\x30", four_out("\x81\x30\x81\x30", u8"\u0080")},
      {"\x81\x30\x86\x38", four_out("\x81\x30\x86\x38", u8"\u00C0")},
      {"\x84\x31\xA4\x37", four_out("\x84\x31\xA4\x37", u8"\uFFFD")},
      {"\x90\x30\x81\x30", four_out("\x90\x30\x81\x30", u8"\U00010000")},
      {"\x95\x32\x82\x36", four_out("\x95\x32\x82\x36", u8"\U00020000")},
      {"\xE3\x32\x9A\x35", four_out("\xE3\x32\x9A\x35", u8"\U0010FFFF")},
      {"x\x95\x32\x82\x36y", "x" + four_out("\x95\x32\x82\x36", u8"\U00020000") + "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_out({c.gbk}), c.utf8) << c.gbk;
}

TEST(ConsoleOutput, EachByteThatStartsNoCharacterBecomesOneReplacement) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"\x80", kFffd},
      {"\xFF", kFffd},
      {"\x80\xFF", kFffd + kFffd},
      {"中\x80中", u8"中" + kFffd + u8"中"},
      // A lead byte before a byte that cannot follow it: decoding goes on
      // at that next byte.
      {"\x81\x20", kFffd + " "},
      {"\x81\x7F", kFffd + "\x7F"},
      {"\xD6\xFF", kFffd + kFffd},
      {"\x81\x30\x20", kFffd + "0 "},
      {"\x81\x30\x81\x20", kFffd + "0" + kFffd + " "},
      // A four-byte sequence that no character has.
      {"\x84\x31\xA5\x30", kFffd + "1" + kFffd + "0"},
      // Unfinished at the end of the output.
      {"a\x81", "a" + kFffd},
      {"\xD6", kFffd},
      {"\x81\x30", kFffd + "0"},
      {"\x81\x30\x81", kFffd + "0" + kFffd},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_out({c.gbk}), c.utf8) << c.gbk;
}

TEST(ConsoleOutput, CharacterSplitAcrossWritesIsConvertedWhole) {
  struct Case {
    std::vector<std::string> pieces;
    std::string utf8;
  };
  const Case cases[] = {
      {{"\xD6", "\xD0"}, u8"中"},
      {{"a\xD6", "\xD0" "b"}, u8"a中b"},
      {{"\x90", "\x30\x81", "\x30"}, four_out("\x90\x30\x81\x30", u8"\U00010000")},
      {{"\x95\x32\x82", "\x36!"}, four_out("\x95\x32\x82\x36", u8"\U00020000") + "!"},
      // Held, then found to start nothing.
      {{"a\x81", " "}, "a" + kFffd + " "},
      {{"\x81\x30", "\x81\x20"}, kFffd + "0" + kFffd + " "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convert_out(c.pieces), c.utf8) << c.pieces.front();
}

TEST(ConsoleOutput, FlushReachesTheSinkAndHoldsOnlyAnUnfinishedCharacter) {
  Sink sink;
  encoding::Gb18030ToUtf8Buf buf(&sink);
  std::ostream os(&buf);
  os << "Tavrik$ " << std::flush;
  ASSERT_EQ(sink.flushed, std::vector<std::string>{"Tavrik$ "});
  os << "輸入標題:" << "\xD6" << std::flush;
  ASSERT_EQ(sink.flushed.size(), 2u);
  EXPECT_EQ(sink.flushed[1], u8"Tavrik$ 輸入標題:");
  os << "\xD0" << std::endl;
  EXPECT_EQ(sink.flushed.back(), u8"Tavrik$ 輸入標題:中\n");
}

TEST(ConsoleOutput, LongOutputAcrossTheBufferSize) {
  // 1 + 2 * 1500 bytes: characters straddle every internal buffer boundary.
  std::string gbk = "a", utf8 = "a";
  for (int i = 0; i < 1500; ++i) {
    gbk += (i % 7 == 0) ? "\x81\x30\x86\x38" : "書";
    utf8 += (i % 7 == 0) ? four_out("\x81\x30\x86\x38", u8"\u00C0") : u8"書";
  }
  gbk += "\x80" "z";
  utf8 += kFffd + "z";

  // In one write.
  EXPECT_EQ(convert_out({gbk}), utf8);

  // One character at a time, without flushing.
  Sink sink;
  {
    encoding::Gb18030ToUtf8Buf buf(&sink);
    std::ostream os(&buf);
    for (char c : gbk) os.put(c);
    EXPECT_TRUE(os.good());
  }
  EXPECT_EQ(sink.str(), utf8);
}

TEST(ConsoleOutput, DestructionConvertsWhatIsHeldAndFlushes) {
  Sink sink;
  {
    encoding::Gb18030ToUtf8Buf buf(&sink);
    std::ostream os(&buf);
    os << "中\xD6";
  }
  EXPECT_EQ(sink.str(), u8"中" + kFffd);
  EXPECT_EQ(sink.flushed.back(), sink.str());
}

TEST(ConsoleOutput, FailingSinkFailsTheStream) {
  struct Refusing : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  } refusing;
  encoding::Gb18030ToUtf8Buf buf(&refusing);
  std::ostream os(&buf);
  os << "中文" << std::flush;
  EXPECT_TRUE(os.bad());
}

// ---------------------------------------------------------------------------
// Input: UTF-8 from a source, GB18030 to the reader.

// Everything the buffer hands on until the end of input.
std::string convert_in(const std::string& utf8) {
  ChunkSource source;
  source.put(utf8);
  encoding::Utf8ToGb18030Buf buf(&source);
  EXPECT_TRUE(buf.ready());
  std::istream in(&buf);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ConsoleInput, ConvertsTypedText) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"books.txt\n4\n", "books.txt\n4\n"},
      {u8"水滸傳\n", "水滸傳\n"},
      {u8"2>3<\t \r\n", "2>3<\t \r\n"},
      {u8"\u00C0\U00020000", four_in(u8"\u00C0\U00020000", "\x81\x30\x86\x38\x95\x32\x82\x36")},
      {u8"\uFFFD", four_in(u8"\uFFFD", "\x84\x31\xA4\x37")},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_in(c.utf8), c.gbk) << c.utf8;
}

TEST(ConsoleInput, BytesThatAreNotUtf8PassUnchanged) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"\xFF", "\xFF"},
      {"\x80", "\x80"},
      {"a\x80" "b", "a\x80" "b"},
      {"\xC0\x80", "\xC0\x80"},                  // overlong
      {"\xED\xA0\x80", "\xED\xA0\x80"},          // a surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
      {"\xE4\x41", "\xE4\x41"},                  // cut short by ASCII
      {u8"中" "\xFF" u8"文\n", "中\xFF" "文\n"},
      // Cut off by the end of input.
      {"\xE4\xB8", "\xE4\xB8"},
      {u8"書" "\xF0\x9F\x98", "書\xF0\x9F\x98"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_in(c.utf8), c.gbk) << c.utf8;
}

TEST(ConsoleInput, CharacterSplitAcrossReadsIsConvertedWhole) {
  const std::string title = u8"書名";  // E6 9B B8 E5 90 8D
  ChunkSource source;
  encoding::Utf8ToGb18030Buf buf(&source);
  std::istream in(&buf);

  // The first read ends inside 書. What came before it is handed on at once,
  // without asking the source for more: at a console that would wait for a
  // line not typed yet.
  source.put("A" + title.substr(0, 2));
  EXPECT_EQ(in.get(), 'A');
  EXPECT_EQ(source.taken(), 1u);

  source.put(title.substr(2, 2));
  source.put(title.substr(4) + "\n");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "書名");
}

TEST(ConsoleInput, LongInputAcrossTheBufferSize) {
  // Three- and two-byte characters straddle every read; the two-byte ones
  // take four bytes in GB18030.
  std::string utf8, gbk;
  for (int i = 0; i < 2000; ++i) {
    utf8 += (i % 3 == 0) ? u8"\u00C0" : u8"中";
    gbk += (i % 3 == 0) ? four_in(u8"\u00C0", "\x81\x30\x86\x38") : "中";
  }
  EXPECT_EQ(convert_in(utf8 + "\n"), gbk + "\n");
}

TEST(ConsoleInput, StreamOperationsWorkThroughTheBuffer) {
  ChunkSource source;
  encoding::Utf8ToGb18030Buf buf(&source);
  std::istream in(&buf);

  source.put(u8"12 書名\n第二行\n");
  unsigned n = 0;
  ASSERT_TRUE(in >> n);
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(in.peek(), ' ');
  in.ignore();
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "書名");
  in.unget();
  EXPECT_EQ(in.get(), '\n');
  in.putback('x');
  EXPECT_EQ(in.get(), 'x');
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "第二行");

  // Putting back reaches into what an earlier read delivered.
  source.put("c");
  EXPECT_EQ(in.get(), 'c');
  ASSERT_TRUE(in.unget());
  ASSERT_TRUE(in.unget());
  EXPECT_EQ(in.get(), '\n');
  EXPECT_EQ(in.get(), 'c');

  source.put(u8"字 詞\n");
  std::string word;
  ASSERT_TRUE(in >> word);
  EXPECT_EQ(word, "字");
  in.ignore(100, '\n');
  source.put("next\n");
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "next");
}

TEST(ConsoleInput, EndOfInputIsEndOfFile) {
  {
    ChunkSource source;
    encoding::Utf8ToGb18030Buf buf(&source);
    std::istream in(&buf);
    source.put("2");
    unsigned n = 0;
    ASSERT_TRUE(in >> n);  // a number right before the end still counts
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in >> n);
  }
  {
    ChunkSource source;
    encoding::Utf8ToGb18030Buf buf(&source);
    std::istream in(&buf);
    source.put(u8"書\xE6\x9B");
    std::string word;
    ASSERT_TRUE(in >> word);
    EXPECT_EQ(word, "書\xE6\x9B");
    EXPECT_TRUE(in.eof());
    in.clear();
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(in.eof());
    // A later read tries the source again.
    in.clear();
    source.put("more\n");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "more");
  }
}

// A typed character that the converter has no code for passes on as its
// UTF-8 bytes, and the buffer notes where it stands in what it hands on: the
// reader can tell a line that holds one from one that does not, also when
// the character is cut in two by the source's reads, and as it puts back.
TEST(ConsoleInput, ACharacterWithoutACodeIsNotedWhereItStands) {
  ChunkSource source;
  encoding::Utf8ToGb18030Buf buf(&source, std::make_unique<GbkOnlyConverter>());
  std::istream in(&buf);
  const struct {
    std::vector<std::string> reads;
    std::string line;
    bool held;
  } lines[] = {
      {{u8"紅樓夢\n"}, "紅樓夢", true},
      {{u8"A\U0001F600B\n"}, "A\xF0\x9F\x98\x80" "B", false},
      {{u8"\uD55C\uAD6D.txt\n"}, "\xED\x95\x9C\xEA\xB5\xAD.txt", false},
      {{"x\xF0\x9F", "\x98\x80y\n"}, "x\xF0\x9F\x98\x80y", false},
      // Bytes that are no UTF-8 are kept as typed: no character lacks a code.
      {{"\xFF\x80 plain\n"}, "\xFF\x80 plain", true},
      {{u8"水滸傳\n"}, "水滸傳", true},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.line);
    for (const std::string& read : line.reads) source.put(read);
    const std::uint64_t from = buf.position();
    std::string got;
    ASSERT_TRUE(std::getline(in, got));
    const std::uint64_t to = buf.position();
    EXPECT_EQ(got, line.line);
    EXPECT_EQ(to - from, got.size() + 1);
    EXPECT_EQ(buf.unencodable_between(from, to), !line.held);
    EXPECT_FALSE(buf.unencodable_between(to, to + 100));
  }

  // Where the character stands exactly, and putting back across it.
  source.put(u8"ab\U0001F600\n");
  const std::uint64_t start = buf.position();
  EXPECT_EQ(in.get(), 'a');
  EXPECT_EQ(in.get(), 'b');
  EXPECT_EQ(buf.position(), start + 2);
  EXPECT_FALSE(buf.unencodable_between(start, start + 2));
  EXPECT_TRUE(buf.unencodable_between(start + 2, start + 3));
  EXPECT_FALSE(buf.unencodable_between(start + 3, start + 7));
  std::string rest;
  ASSERT_TRUE(std::getline(in, rest));
  EXPECT_EQ(rest, "\xF0\x9F\x98\x80");
  ASSERT_TRUE(in.unget());
  ASSERT_TRUE(in.unget());
  EXPECT_EQ(buf.position(), start + 5);
  EXPECT_EQ(in.get(), 0x80);
  EXPECT_EQ(in.get(), '\n');
  EXPECT_EQ(buf.position(), start + 7);
}

// Typed text says whether it is the text typed: always where the converters
// know all of GB18030; where they know only GBK (wine), not for a character
// that GBK lacks, which stays in UTF-8.
TEST(ConsoleInput, TypedTextSaysWhetherItIsTheTextTyped) {
  const struct {
    std::string utf8;
    bool in_gbk;
    std::string gb18030;
  } cases[] = {
      {u8"紅樓夢.txt", true, "紅樓夢.txt"},
      {"a\x80" "b", true, "a\x80" "b"},
      {u8"\uD55C\uAD6D.txt", false, "\x83\x36\x84\x33\x82\x37\xF4\x30.txt"},
      {u8"A\U0001F600B", false, "A\x94\x39\xFC\x36" "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gb18030);
    bool held = !(c.in_gbk || full());
    const std::string text = encoding::typed_to_gb18030(c.utf8, &held);
    if (c.in_gbk || full()) {
      EXPECT_TRUE(held);
      EXPECT_EQ(text, c.gb18030);
    } else {
      EXPECT_FALSE(held);
      EXPECT_EQ(text, c.utf8);
    }
  }
}

// ---------------------------------------------------------------------------
// Data files in UTF-8: read a large window at a time, replacements noted.

// U+FFFD as the program holds it, or '?' where the converters know only GBK.
std::string held_fffd() { return full() ? "\x84\x31\xA4\x37" : "?"; }

struct Decoded {
  std::string text;
  std::vector<encoding::Utf8FileDecoder::Replacement> replaced;
};

// Everything the decoder hands on, read `raw` source bytes at a time, with
// every replacement taken.
Decoded decode(const std::string& utf8, std::size_t raw, bool drop_mark,
               std::unique_ptr<charset::Converter> converter = nullptr) {
  std::stringbuf source(utf8, std::ios::in);
  auto decoder =
      converter ? std::make_unique<encoding::Utf8FileDecoder>(&source, raw, drop_mark,
                                                              std::move(converter))
                : std::make_unique<encoding::Utf8FileDecoder>(&source, raw, drop_mark);
  EXPECT_TRUE(decoder->ready());
  decoder->keep_replacements();
  Decoded decoded;
  std::istream in(decoder.get());
  decoded.text.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(decoder->position(), decoded.text.size());
  encoding::Utf8FileDecoder::Replacement replacement;
  while (decoder->take_replaced(decoder->position() + 1, &replacement))
    decoded.replaced.push_back(replacement);
  return decoded;
}

TEST(DataFileDecoder, ConvertsWholeFilesAcrossEveryWindow) {
  using Why = encoding::Utf8FileDecoder::Why;
  const struct {
    std::string utf8;
    std::string held;
    std::vector<std::size_t> at;  // where the replacements stand
    Why why = Why::kNotUtf8;
  } cases[] = {
      {"BOOK\n" + std::string(u8"紅樓夢") + "\n", "BOOK\n紅樓夢\n", {}},
      // Without GB18030 (wine), characters that GBK lacks have no code.
      {u8"\u00C0\U00020000",
       full() ? "\x81\x30\x86\x38\x95\x32\x82\x36" : held_fffd() + held_fffd(),
       full() ? std::vector<std::size_t>{} : std::vector<std::size_t>{0, held_fffd().size()},
       Why::kNoCode},
      {"a\xFF" "b", "a" + held_fffd() + "b", {1}},
      {"\xC0\x80", held_fffd() + held_fffd(), {0, held_fffd().size()}},
      {"\xED\xA0\x80!", held_fffd() + held_fffd() + held_fffd() + "!",
       {0, held_fffd().size(), 2 * held_fffd().size()}},
      {u8"中" "\xE4\x41", "中" + held_fffd() + "A", {2}},
      // Cut off by the end of the file.
      {u8"書" "\xE6\x9B", "書" + held_fffd() + held_fffd(), {2, 2 + held_fffd().size()}},
  };
  for (const auto& c : cases) {
    // Raw reads of 16 and 17 bytes cut the characters everywhere.
    for (std::size_t raw : {16u, 17u, 4096u}) {
      std::string utf8 = c.utf8, held = c.held;
      for (int i = 0; i < 20; ++i) utf8 = u8"字 " + utf8, held = "字 " + held;
      const Decoded decoded = decode(utf8, raw, false);
      EXPECT_EQ(decoded.text, held) << c.held << " " << raw;
      ASSERT_EQ(decoded.replaced.size(), c.at.size()) << c.held << " " << raw;
      for (std::size_t i = 0; i < c.at.size(); ++i) {
        EXPECT_EQ(decoded.replaced[i].at, held.size() - c.held.size() + c.at[i]);
        EXPECT_EQ(decoded.replaced[i].why, c.why);
      }
    }
  }
}

TEST(DataFileDecoder, DropsTheMarkThatOpensTheFileOnlyWhenAsked) {
  const std::string mark = "\xEF\xBB\xBF";
  EXPECT_EQ(decode(mark + "BOOK\n", 16, true).text, "BOOK\n");
  EXPECT_EQ(decode(mark, 16, true).text, "");
  EXPECT_EQ(decode("", 16, true).text, "");
  EXPECT_EQ(decode("BO", 16, true).text, "BO");
  // A mark elsewhere, or not asked to be dropped, is the character U+FEFF.
  const std::string feff = full() ? "\x84\x31\x95\x33" : "?";
  EXPECT_EQ(decode("x" + mark, 16, true).text, "x" + feff);
  EXPECT_EQ(decode(mark + "x", 16, false).text, feff + "x");
}

TEST(DataFileDecoder, ACharacterWithoutACodeIsReplacedWhole) {
  const Decoded decoded =
      decode(u8"A\U0001F600B\uD55C", 16, false, std::make_unique<GbkOnlyConverter>());
  // U+FFFD itself, which GBK lacks, is '?' where the platform has no GB18030.
  const std::string fffd = held_fffd();
  EXPECT_EQ(decoded.text, "A" + fffd + "B" + fffd);
  ASSERT_EQ(decoded.replaced.size(), 2u);
  EXPECT_EQ(decoded.replaced[0].at, 1u);
  EXPECT_EQ(decoded.replaced[1].at, 2 + fffd.size());
  for (const auto& r : decoded.replaced) EXPECT_EQ(r.why, encoding::Utf8FileDecoder::Why::kNoCode);
}

TEST(DataFileDecoder, ReplacementsAreTakenInOrderUpToAPosition) {
  std::stringbuf source("\xFF" "ab\xFF" "c", std::ios::in);
  encoding::Utf8FileDecoder decoder(&source, 64, false);
  decoder.keep_replacements();
  std::istream in(&decoder);
  std::string all(std::istreambuf_iterator<char>(in), {});
  const std::size_t r = held_fffd().size();
  encoding::Utf8FileDecoder::Replacement taken;
  EXPECT_FALSE(decoder.take_replaced(0, &taken));
  ASSERT_TRUE(decoder.take_replaced(1, &taken));
  EXPECT_EQ(taken.at, 0u);
  EXPECT_FALSE(decoder.take_replaced(r + 2, &taken));
  ASSERT_TRUE(decoder.take_replaced(r + 3, &taken));
  EXPECT_EQ(taken.at, r + 2);
  EXPECT_FALSE(decoder.take_replaced(UINT64_MAX, &taken));
}

// Unless asked, the decoder keeps nothing of its replacements: a GBK file
// read as UTF-8 has one every byte or two, and the load never takes them.
TEST(DataFileDecoder, KeepsNoReplacementsUnlessAsked) {
  std::string gbk_as_utf8;
  for (int i = 0; i < 1000; ++i) gbk_as_utf8 += "\xD6\xD0\xCE\xC4\n";
  std::stringbuf source(gbk_as_utf8, std::ios::in);
  encoding::Utf8FileDecoder decoder(&source, 64, false);
  std::istream in(&decoder);
  const std::string all(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(all.size(), 1000 * (4 * held_fffd().size() + 1));
  encoding::Utf8FileDecoder::Replacement taken;
  EXPECT_FALSE(decoder.take_replaced(UINT64_MAX, &taken));
}

// F8 to FB began characters of five bytes in UTF-8's first form; the C
// library's converter still waits for all five before it refuses them. Cut
// off by the end of the file after four, they are replaced, as any bytes
// that start no character are.
TEST(DataFileDecoder, ReplacesTheFirstBytesOfAFiveByteFormAtTheEnd) {
  for (const std::string tail : {"\xF8\x88\x80\x80", "\xFA\xB2\x83\x96", "\xFC\x84\x80\x80\x80"}) {
    std::stringbuf source("a" + tail, std::ios::in);
    encoding::Utf8FileDecoder decoder(&source, 64, false);
    std::istream in(&decoder);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    std::string replaced = "a";
    for (std::size_t i = 0; i < tail.size(); ++i) replaced += held_fffd();
    EXPECT_EQ(all, replaced);
  }
}

TEST(DataFileDecoder, RestartsWhereItsSourceWasMoved) {
  std::stringbuf source(u8"\xEF\xBB\xBF" "一\xFF" "\n二\n", std::ios::in);
  encoding::Utf8FileDecoder decoder(&source, 64, true);
  decoder.keep_replacements();
  std::istream in(&decoder);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "一" + held_fffd());
  source.pubseekoff(0, std::ios_base::beg, std::ios_base::in);
  decoder.restart(false);
  in.clear();
  EXPECT_EQ(decoder.position(), 0u);
  encoding::Utf8FileDecoder::Replacement taken;
  EXPECT_FALSE(decoder.take_replaced(UINT64_MAX, &taken));
  const std::string feff = full() ? "\x84\x31\x95\x33" : "?";
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, feff + "一" + held_fffd());
}

TEST(DataFileDecoder, TellsTheSourcesPositionOfWhatItConverted) {
  std::stringbuf source(std::string(100, 'a') + u8"中文", std::ios::in);
  encoding::Utf8FileDecoder decoder(&source, 32, false);
  std::istream in(&decoder);
  EXPECT_EQ(in.get(), 'a');
  // The first window holds the 32 bytes read so far, all converted.
  EXPECT_EQ(decoder.pubseekoff(0, std::ios_base::cur, std::ios_base::in), 32);
  std::string all(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(all, std::string(99, 'a') + "中文");
  EXPECT_EQ(decoder.pubseekoff(0, std::ios_base::cur, std::ios_base::in), 106);
  EXPECT_EQ(decoder.pubseekoff(1, std::ios_base::cur, std::ios_base::in), -1);
}

TEST(TextBytes, FirstByteThatIsNotGb18030) {
  const auto npos = std::string_view::npos;
  const struct {
    std::string text;
    std::size_t at;
  } cases[] = {
      {"", npos},
      {"BOOK 12 ab\t~", npos},
      {"紅樓夢", npos},
      {"\xA2\xE3\xFE\xFE\x81\x40", npos},
      {"\x81\x30\x81\x30", npos},
      {"\x84\x31\xA4\x39", npos},
      {"\x90\x30\x81\x30", npos},
      {"\xE3\x32\x9A\x35z", npos},
      {"\x80", 0},
      {"ab\xFF", 2},
      {"中\x81\x20", 2},
      {"中\x81\x7F", 2},
      {"\x81", 0},
      {"x\x81\x30", 1},
      {"\x81\x30\x81", 0},
      {"\x81\x30\x81\x20", 0},
      // Four-byte sequences that no code point has.
      {"\x84\x31\xA5\x30", 0},
      {"a\x85\x30\x81\x30", 1},
      {"\xE3\x32\x9A\x36", 0},
      {"\xFE\x39\xFE\x39", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(encoding::first_not_gb18030(c.text), c.at) << c.text;
}

TEST(TextBytes, FirstByteThatIsNotUtf8) {
  const auto npos = std::string_view::npos;
  const struct {
    std::string text;
    std::size_t at;
  } cases[] = {
      {"", npos},
      {"BOOK 12 ab\t~ and more than eight bytes", npos},
      {u8"紅樓夢", npos},
      {u8"\u00C0\U00020000\U0010FFFF\uFFFD", npos},
      {"\xFF", 0},
      {"abcdefghijk\x80", 11},
      {u8"中" "\xC0\x80", 3},
      {"ab\xE0\x80\x80", 2},  // overlong
      {"\xED\xA0\x80", 0},    // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"x\xE4\xB8\x41", 1},
      {"xy\xE4\xB8", 2},  // cut off at the end
      {"\xD6\xD0\xCE\xC4", 0},  // GBK
  };
  for (const auto& c : cases) EXPECT_EQ(encoding::first_not_utf8(c.text), c.at) << c.text;
}

TEST(TextBytes, Utf8ScanOverStretches) {
  const struct {
    std::string bytes;
    bool utf8;
    bool non_ascii;
  } cases[] = {
      {"", true, false},
      {"BOOK\nplain ASCII text, longer than eight bytes\n", true, false},
      {u8"紅樓夢\n", true, true},
      {u8"\u00C0\U00020000\U0010FFFF\uFFFD", true, true},
      {"\xEF\xBB\xBF" "BOOK", true, true},
      {"\xFF", false, true},
      {"abcdefgh\x80", false, true},
      {"\xC0\x80", false, true},
      {"\xE0\x80\x80", false, true},
      {"\xED\xA0\x80", false, true},
      {"\xF4\x90\x80\x80", false, true},
      {"\xE4\x41", false, true},
      {"\xE4\xB8", false, true},  // cut off at the end
      {"\xD6\xD0\xCE\xC4", false, true},  // GBK
  };
  for (const auto& c : cases) {
    // Whole, and cut in two at every place.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      encoding::Utf8Scan scan;
      if (scan.take(c.bytes.data(), cut)) scan.take(c.bytes.data() + cut, c.bytes.size() - cut);
      EXPECT_EQ(scan.all_utf8(), c.utf8) << c.bytes << " cut at " << cut;
      if (c.utf8) {
        EXPECT_EQ(scan.saw_non_ascii(), c.non_ascii) << c.bytes;
      }
    }
  }
}

}  // namespace

namespace {

TEST(WholeTexts, ConvertEachTextAsTheStreamWouldWithReplacements) {
  encoding::Gb18030ToUtf8Text convert;
  struct Case {
    std::string gb, utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ASCII, \"quoted\"\r\n", "plain ASCII, \"quoted\"\r\n"},
      {"說書人", u8"說書人"},
      {"a\xFF" "b", "a" + kFffd + "b"},
      {"\x80", kFffd},
      {"end\x81", "end" + kFffd},  // a character cut off by the text's end
      {"\x95\x32\x82\x36", four_out("\x95\x32\x82\x36", u8"\U00020000")},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    convert.append(c.gb, &out);
    EXPECT_EQ(out, "<" + c.utf8) << ::testing::PrintToString(c.gb);
  }
  // Long texts: the output grows as it must.
  std::string long_gb, long_utf8;
  for (int i = 0; i < 5000; ++i) long_gb += "紅\xFF";
  for (int i = 0; i < 5000; ++i) long_utf8 += u8"紅" + kFffd;
  std::string out;
  convert.append(long_gb, &out);
  EXPECT_EQ(out, long_utf8);
}

}  // namespace
