// Which locale makes the console UTF-8, and the conversion put under
// std::cin, std::cout and std::cerr. Ordinary literals in this file hold GBK
// bytes (the program's texts); u8 literals hold UTF-8, what a UTF-8 console
// shows and sends.

#include "shell/console_encoding.h"

#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stream_buffers.h"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// ---------------------------------------------------------------------------
// Which locale makes the console UTF-8.

TEST(ConsoleLocale, CodesetOfTheLocaleName) {
  struct Case {
    const char* name;
    bool utf8;
  };
  const Case cases[] = {
      {"C.UTF-8", true},          {"en_US.utf8", true},
      {"zh_CN.UTF-8@x", true},    {"sr_RS.utf8@latin", true},
      {"de_DE.Utf-8", true},      {"ja_JP.uTF8", true},
      {"C", false},               {"POSIX", false},
      {"zh_CN.GBK", false},       {"zh_CN.GB18030", false},
      {"UTF-8", false},           {"utf8", false},
      {"", false},                {"en_US.UTF-16", false},
      {"en_US.UTF-8x", false},    {"en_US.UTF", false},
      {"en_US.UTF_8", false},     {"en_US.ISO-8859-1@UTF-8", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(codeset_is_utf8(c.name), c.utf8) << c.name;
}

TEST(ConsoleLocale, FirstVariableSetAndNotEmptyDecides) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"", "", "", false},
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, "C.UTF-8", nullptr, true},
      {nullptr, nullptr, "C.UTF-8", true},
      // LC_ALL beats LC_CTYPE and LANG, either way round.
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"POSIX", nullptr, "en_US.UTF-8", false},
      {"en_US.UTF-8", "C", "zh_CN.GBK", true},
      // LC_CTYPE beats LANG.
      {nullptr, "zh_CN.GBK", "en_US.UTF-8", false},
      {nullptr, "de_DE.Utf-8", "C", true},
      // Empty values are passed over.
      {"", "C.UTF-8", "C", true},
      {"", "", "en_US.utf8", true},
      {"", "", "zh_CN.GBK", false},
      {"", "C", "en_US.UTF-8", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "(unset)") << " / "
        << (c.lc_ctype ? c.lc_ctype : "(unset)") << " / "
        << (c.lang ? c.lang : "(unset)");
  }
}

// ---------------------------------------------------------------------------
// Installation under std::cout, std::cerr and std::cin.

// Puts a source under std::cin and sinks under std::cout and std::cerr for
// one test.
class ConsoleStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    old_out_ = std::cout.rdbuf(&out_);
    old_err_ = std::cerr.rdbuf(&err_);
    old_in_ = std::cin.rdbuf(&in_);
  }
  void TearDown() override {
    std::cout.rdbuf(old_out_);
    std::cerr.rdbuf(old_err_);
    std::cin.rdbuf(old_in_);
  }
  ChunkSource in_;
  Sink out_, err_;
  std::streambuf* old_out_ = nullptr;
  std::streambuf* old_err_ = nullptr;
  std::streambuf* old_in_ = nullptr;
};

TEST_F(ConsoleStreams, ConvertsForTheLifetimeAndPutsTheBuffersBack) {
  {
    const ConsoleEncoding encoding(true);
    ASSERT_TRUE(encoding.converting());
    EXPECT_NE(std::cout.rdbuf(), &out_);
    EXPECT_NE(std::cerr.rdbuf(), &err_);
    EXPECT_EQ(std::cin.tie(), &std::cout);

    in_.put(u8"水滸傳.txt\n");
    std::cout << "请輸入數據文件的名字：";
    std::string name;
    ASSERT_TRUE(std::cin >> name);
    // The prompt reached the sink before the answer was read.
    ASSERT_FALSE(out_.flushed.empty());
    EXPECT_EQ(out_.flushed.front(), u8"请輸入數據文件的名字：");
    EXPECT_EQ(name, "水滸傳.txt");

    std::cerr << "載入中：" << name << std::endl;
    std::cout << "中\xD6";
  }
  EXPECT_EQ(std::cout.rdbuf(), &out_);
  EXPECT_EQ(std::cerr.rdbuf(), &err_);
  EXPECT_EQ(std::cin.rdbuf(), &in_);
  EXPECT_EQ(std::cin.tie(), &std::cout);
  EXPECT_EQ(out_.str(), u8"请輸入數據文件的名字：中" + kFffd);
  EXPECT_EQ(out_.flushed.back(), out_.str());
  EXPECT_EQ(err_.str(), u8"載入中：水滸傳.txt\n");
}

TEST_F(ConsoleStreams, ChangesNothingWhenNotUtf8) {
  const ConsoleEncoding encoding(false);
  EXPECT_FALSE(encoding.converting());
  EXPECT_EQ(std::cout.rdbuf(), &out_);
  EXPECT_EQ(std::cerr.rdbuf(), &err_);
  EXPECT_EQ(std::cin.rdbuf(), &in_);
  std::cout << "中" << std::flush;
  std::cerr << "中" << std::flush;
  EXPECT_EQ(out_.str(), "中");
  EXPECT_EQ(err_.str(), "中");
}

// The command line's arguments reach the program as typed text does: at a
// UTF-8 console converted to GB18030 (bytes that are not UTF-8 kept, an
// empty argument kept empty), elsewhere unchanged; argv[0] is left out.
TEST_F(ConsoleStreams, ArgumentsAreConvertedAsTypedText) {
  const char* const argv[] = {"tavrik", "--", u8"水滸傳 目錄.txt", "-", "", "a\x80" "b",
                              u8"書" "\xE4\xB8"};
  const int argc = static_cast<int>(std::size(argv));
  const std::vector<std::string> converted = {"--", "水滸傳 目錄.txt", "-", "", "a\x80" "b",
                                              "書\xE4\xB8"};
  const std::vector<std::string> unchanged(argv + 1, argv + argc);
  {
    const ConsoleEncoding encoding(true);
    ASSERT_TRUE(encoding.converting());
    EXPECT_EQ(arguments_as_text(argc, argv, encoding.converting()), converted);
    EXPECT_TRUE(arguments_as_text(1, argv, encoding.converting()).empty());
  }
  const ConsoleEncoding encoding(false);
  EXPECT_EQ(arguments_as_text(argc, argv, encoding.converting()), unchanged);
}

}  // namespace
