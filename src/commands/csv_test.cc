/*
 * Checks the CSV module from both ends: the exact bytes that RowWriter produces, and the rows,
 * line numbers, errors and encodings found when text is read. The writer tests use one row per
 * case and compare the whole line. The reader tests flatten each row into one string through
 * rows_of, so that fields, starting line and error are compared together.
 */
#include "commands/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Blanks at the ends and semicolons need no quotes; only a comma, a quote, a CR or an LF brings
// them. A lone quote becomes four: two around the field and two for the doubled one.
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

// Only the first byte decides the guard, so a=b and a formula after a blank stay as they are. The
// cell that begins with CR needs both treatments: the guard for its first byte, and quotes because
// a CR is in it.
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
  // The old content must be gone from the result, which shows that the constructor clears the
  // string it is given.
  std::string line = "left over";
  csv::RowWriter row(&line);
  row.field("BOOK");
  row.text_field("-x");
  // An empty field adds nothing but its comma, which gives the two commas in a row in the expected
  // line.
  row.field("");
  row.field("a,b");
  row.end();
  EXPECT_EQ(line, "BOOK,'-x,,\"a,b\"\r\n");
}

// The rows of `text`, each as "line:field|field|..." and "!error" after it
// when the row broke the form.
std::vector<std::string> rows_of(std::string_view text) {
  csv::Reader reader(text);
  std::vector<std::string> rows, fields;
  std::string error;
  // next empties the error for each row, so a message is attached only to the row that broke.
  while (reader.next(&fields, &error)) {
    // line() is asked after next and gives the line where the row began, not where the cursor now
    // stands.
    std::string row = std::to_string(reader.line()) + ":";
    for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "|" : "") + fields[i];
    if (!error.empty()) row += " !" + error;
    rows.push_back(row);
  }
  return rows;
}

TEST(CsvReaderTest, RowsFieldsAndTheLinesTheyBeginOn) {
  const struct {
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"", {}},
      {"\r\n\n", {}},
      {"a,b\r\nc,d\r\n", {"1:a|b", "2:c|d"}},
      {"a,b\nc,d", {"1:a|b", "2:c|d"}},
      {"a\rb\r", {"1:a", "2:b"}},
      // Empty fields, and the empty lines between rows that are no rows.
      {",,\r\n\r\nx,\r\n", {"1:||", "3:x|"}},
      // Quotes: commas, doubled quotes and line ends inside; the line
      // numbers count the lines inside a field.
      {"\"a,b\",\"say \"\"hi\"\"\"\r\n", {"1:a,b|say \"hi\""}},
      {"\"one\r\ntwo\",x\r\nnext\r\n", {"1:one\r\ntwo|x", "3:next"}},
      {"\"\",\"\"\"\"", {"1:|\""}},
      // GBK's two-byte characters whose second byte is a letter, and UTF-8.
      {"\xC4\x61,\xE8\x80\x81\r\n", {"1:\xC4\x61|\xE8\x80\x81"}},
      // What breaks the form: still read to the row's end.
      {"\"open,x\r\ny\r\n", {"1:open,x\r\ny\r\n !a quoted field that the file ends inside"}},
      {"\"a\"b,c\r\nd\r\n", {"1:ab|c !text after a quoted field's closing quote", "2:d"}},
      {"a\"b,c\r\n", {"1:a\"b|c !a quote inside an unquoted field"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(rows_of(c.text), c.rows);
  }
}

// The mark is tested before the content, so bytes that are not valid UTF-8 still count as UTF-8
// after its mark. Without a mark, a character cut off at the end is enough to make the answer
// GB18030.
TEST(CsvReaderTest, TheEncodingByItsMarkElseUtf8ElseGb18030) {
  const struct {
    std::string bytes;
    csv::Encoding encoding;
    // How many bytes the body must leave out; 0 for UTF-16, whose mark stays in the body.
    std::size_t mark;
  } cases[] = {
      {"kind\r\n", csv::Encoding::kUtf8, 0},
      {"", csv::Encoding::kUtf8, 0},
      {"\xEF\xBB\xBFkind\r\n", csv::Encoding::kUtf8Mark, 3},
      {"\xEF\xBB\xBF\xC0\xCF", csv::Encoding::kUtf8Mark, 3},  // marked, whatever follows
      {"\xE8\x80\x81\xE8\x88\x8D", csv::Encoding::kUtf8, 0},
      {"\xC0\xCF\xC9\xE1", csv::Encoding::kGb18030, 0},       // GBK
      {"\xE8\x80", csv::Encoding::kGb18030, 0},               // UTF-8 cut off
      {"\xFF\xFEk\0", csv::Encoding::kUtf16Mark, 0},
      {"\xFE\xFF\0k", csv::Encoding::kUtf16Mark, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::string_view body;
    EXPECT_EQ(csv::encoding_of(c.bytes, &body), c.encoding);
    EXPECT_EQ(body, std::string_view(c.bytes).substr(c.mark));
  }
}

}  // namespace
