// Ordinary literals in this file hold GBK bytes, the program's texts.

#include "commands/conditions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "library/library_item.h"

namespace {

// The text holds the kind's tag and then one line for each field in the order of that kind's
// table, so leaving out a line would shift every later value to the wrong field.
Library_item record_of(const std::string& data_file_text) {
  std::istringstream is(data_file_text);
  return Library_item(is, false);
}

// Each condition is parsed once and put to all three records, so a field that a kind lacks shows
// up as a plain non-match. A byte-wise search would find f inside 說 and the backslash inside 孿, so
// those false results show that a match respects whole characters. Ranges include both ends:
// 0-1990 takes 1990. The ISBN is compared as text, so 12 does not equal 0012.
TEST(ConditionsTest, EachTestOnRecordsOfEachKind) {
  const Library_item book = record_of(
      "BOOK\n小說, x\n說書人\nPG\nCHECKED_OUT\n=SUM\n0012\n1990\n4294967295\n");
  const Library_item painting = record_of("PAINTING\n清明\nAbe\nG\nAVAILABLE\nChina\n0\n25\n");
  const Library_item video = record_of("VIDEO\n孿生\nKim\nR\nAVAILABLE\nBack\\\n1990\n90\n");
  struct Case {
    const char* where;
    bool book, painting, video;
  };
  const Case cases[] = {
      {"kind=BOOK", true, false, false},
      {"kind=pAiNtInG", false, true, false},
      {"title=小說, x", true, false, false},
      {"title=小說", false, false, false},  // equal is the whole text
      {"title~小說", true, false, false},
      {"title~f", false, false, false},     // 說's second byte
      {"author~說", true, false, false},
      {"rating~G", true, true, false},
      {"status=AVAILABLE", false, true, true},
      {"status=CHECKED_OUT", true, false, false},
      {"year=1990", true, false, true},     // a painting has no year
      {"year=1991-4294967295", false, false, false},
      {"year=0-1990", true, false, true},
      {"pages=4294967295", true, false, false},
      {"length=0", false, true, false},     // 0 is a value, not "no condition"
      {"isbn=0012", true, false, false},
      {"isbn=12", false, false, false},
      {"publisher~=", true, false, false},
      {"producer~\\", false, false, true},
      {"title~\\", false, false, false},    // 孿's second byte is 5C
      {"country~hin", false, true, false},
  };
  for (const Case& c : cases) {
    Condition condition;
    std::string error;
    // A condition that fails to parse ends the test here, before the half-filled condition is put
    // to the records.
    ASSERT_TRUE(parse_where(c.where, &condition, &error)) << c.where << ": " << error;
    EXPECT_EQ(meets(*book.record(), condition), c.book) << c.where;
    EXPECT_EQ(meets(*painting.record(), condition), c.painting) << c.where;
    EXPECT_EQ(meets(*video.record(), condition), c.video) << c.where;
  }
}

// The limit is on the value, not on the count of digits: 00000000001 has eleven digits and reads
// as 1, while 4294967296 has ten and is refused.
TEST(ConditionsTest, NumbersAreDecimalDigitsUpToTheLargestUnsigned) {
  struct Case {
    const char* text;
    bool read;
    unsigned value;
  };
  const Case cases[] = {
      {"0", true, 0},           {"007", true, 7},       {"4294967295", true, 4294967295u},
      {"4294967296", false, 0}, {"00000000001", true, 1}, {"", false, 0},
      {"+1", false, 0},         {"-1", false, 0},       {" 1", false, 0},
      {"1 ", false, 0},         {"1e3", false, 0},      {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so a call that returned true without storing a number would be
    // caught.
    unsigned value = 12345;
    EXPECT_EQ(parse_number(c.text, &value), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
