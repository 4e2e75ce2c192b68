// CSV as RFC 4180 has it: fields separated by commas, rows ending in CR LF,
// a field quoted when it holds a comma, a quote, a CR or an LF, and a quote
// inside a quoted field doubled. The list command writes its CSV here; the
// reading of such a file belongs beside it. The bytes are those of any
// encoding in which these four characters are single bytes that no other
// character contains (UTF-8, GBK, GB18030).
#ifndef TAVRIK_COMMANDS_CSV_H_
#define TAVRIK_COMMANDS_CSV_H_

#include <string>
#include <string_view>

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

}  // namespace csv

#endif  // TAVRIK_COMMANDS_CSV_H_
