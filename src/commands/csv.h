// CSV as RFC 4180 has it: fields separated by commas, rows ending in CR LF,
// a field quoted when it holds a comma, a quote, a CR or an LF, and a quote
// inside a quoted field doubled. The list command writes its CSV here, and
// the import command reads such a file back. The bytes are those of any
// encoding in which these four characters are single bytes that no other
// character contains (UTF-8, GBK, GB18030); the encodings are decided around
// this module.
#ifndef TAVRIK_COMMANDS_CSV_H_
#define TAVRIK_COMMANDS_CSV_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// The byte-order mark that opens a CSV in UTF-8, so that spreadsheets take
// it for UTF-8.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Whether a text cell begins as a spreadsheet formula would (=, +, -, @, a
// tab or a CR) or with an apostrophe: such a cell is written with one more
// apostrophe in front, which spreadsheets show as a mark of text and a
// reader of this CSV takes away again.
bool needs_guard(std::string_view cell);

// One row being written: fields appended one by one, then the row ended.
class RowWriter {
 public:
  // Starts the row in `line`, which is cleared.
  explicit RowWriter(std::string* line) : line_(line) { line_->clear(); }

  // Appends one field, quoted when it must be.
  void field(std::string_view cell);
  // Appends one text field, with the formula guard (needs_guard) when it
  // begins as a formula would, quoted when it must be.
  void text_field(std::string_view cell);
  // Ends the row with CR LF.
  void end();

 private:
  void separate();
  std::string* line_;
  bool first_ = true;
};

// Reads the rows of CSV text one at a time: fields separated by commas,
// rows ended by CR LF, a lone LF or a lone CR (the last row needs none), a
// field in double quotes holding commas, line ends and doubled quotes. An
// empty line is no row.
class Reader {
 public:
  // Reads `text`, which must outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads the next row into `fields`; false at the end of the text. A row
  // that breaks the form (a quoted field that the text ends inside, a byte
  // other than a comma or a line end after a field's closing quote, a
  // quote inside an unquoted field) is still read to its end, and `error`
  // (otherwise emptied) says what broke.
  bool next(std::vector<std::string>* fields, std::string* error);

  // The number (from 1) of the line on which the row read last began.
  std::uint64_t line() const { return row_line_; }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  // Takes a line end at the current byte: CR LF, LF or CR; false for none.
  bool take_line_end();

  std::string_view text_;
  std::size_t at_ = 0;
  std::uint64_t line_ = 1;      // the line of the current byte
  std::uint64_t row_line_ = 0;  // the line on which the last row began
};

// Where a CSV's encoding was found.
enum class Encoding {
  kUtf8Mark,   // the UTF-8 byte-order mark opens it
  kUtf8,       // no mark, and every byte is UTF-8
  kGb18030,    // anything else: what a spreadsheet on Chinese Windows saves
  kUtf16Mark,  // a UTF-16 byte-order mark (either order): not read
};

// The encoding of a CSV file's bytes, and in `body` the bytes after its
// byte-order mark (all of them when there is none).
Encoding encoding_of(std::string_view bytes, std::string_view* body);

}  // namespace csv

#endif  // TAVRIK_COMMANDS_CSV_H_
