#include "commands/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CsvTest, FieldsAreQuotedWhereTheyMustBe) {
  struct Case {
    std::string cell, written;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rhere", "\"cr\rhere\""},
      {" blanks kept ", " blanks kept "},
      {"semi;colon", "semi;colon"},
  };
  for (const Case& c : cases) {
    std::string line;
    csv::RowWriter row(&line);
    row.field(c.cell);
    EXPECT_EQ(line, c.written) << ::testing::PrintToString(c.cell);
  }
}

TEST(CsvTest, TheFormulaGuardIsOneApostropheBeforeTheQuoting) {
  struct Case {
    std::string cell, written;
  };
  const Case cases[] = {
      {"=SUM(A1)", "'=SUM(A1)"},   {"+1", "'+1"},   {"-Lee", "'-Lee"},
      {"@home", "'@home"},         {"\tTab", "'\tTab"}, {"\rCR", "\"'\rCR\""},
      {"'quoted", "''quoted"},     {"=a,b", "\"'=a,b\""}, {"a=b", "a=b"},
      {" =x", " =x"},              {"", ""},
  };
  for (const Case& c : cases) {
    std::string line;
    csv::RowWriter row(&line);
    row.text_field(c.cell);
    EXPECT_EQ(line, c.written) << ::testing::PrintToString(c.cell);
  }
}

TEST(CsvTest, ARowIsItsFieldsSeparatedAndEndedWithCrLf) {
  std::string line = "left over";
  csv::RowWriter row(&line);
  row.field("BOOK");
  row.text_field("-x");
  row.field("");
  row.field("a,b");
  row.end();
  EXPECT_EQ(line, "BOOK,'-x,,\"a,b\"\r\n");
}

}  // namespace
