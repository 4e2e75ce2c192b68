// Ordinary literals in this file hold GBK bytes, the program's texts.

#include "util/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharactersTest, LengthsReadOffTheBytes) {
  struct Case {
    std::string text;
    std::size_t at, length;
  };
  const Case cases[] = {
      {"a", 0, 1},
      {"說", 0, 2},                  // D5 66: a second byte that is a letter
      {"孿", 0, 2},                  // 8C 5C: a second byte that is a backslash
      {"\x95\x32\x82\x36", 0, 4},  // a four-byte character
      {"\x95\x32\x82", 0, 1},      // cut off: no character begins there
      {"\x95\x32", 0, 1},
      {"\x81", 0, 1},              // a lead byte that the text ends after
      {"\x81\x7F", 0, 1},          // 0x7F is no second byte
      {"\x80", 0, 1},
      {"\xFF", 0, 1},
      {"a說", 1, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(characters::length_at(c.text, c.at), c.length) << ::testing::PrintToString(c.text);
}

TEST(CharactersTest, ContainsAtCharacterBoundariesOnly) {
  struct Case {
    const char* text;
    const char* part;
    bool found;
  };
  const Case cases[] = {
      {"小說", "f", false},         // the f is 說's second byte
      {"小說f", "f", true},
      {"xf 指南", "f", true},
      {"孿生", "\\", false},        // the backslash is 孿's second byte
      {"a\\b孿", "\\", true},
      {"時間", "s", false},         // 時 is 95 73
      {"說書人", "書", true},
      {"說書人", "說書人", true},
      {"說書人", "說書人說", false},
      {"\xD5\xD5\x66", "\xD5\x66", false},  // D5 D5 then 66: the match begins inside a character
      {"\x95\x32\x82\x36" "2", "2", true},  // the four-byte character's digits are its own
      {"\x95\x32\x82\x36", "2", false},
      {"abc", "", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(characters::contains(c.text, c.part), c.found)
        << ::testing::PrintToString(c.text) << " ~ " << ::testing::PrintToString(c.part);
}

TEST(CharactersTest, AppendGbkKeepsWhatGbkHasAndMarksTheRest) {
  std::string out = "x";
  characters::append_gbk("a說\x95\x32\x82\x36" "b\xFF\x80" "c\x81", &out);
  EXPECT_EQ(out, "xa說?b??c?");
}

}  // namespace
