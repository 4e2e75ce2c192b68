// CSV files as RFC 4180 has them, for the commands that hand the catalogue
// to spreadsheets and take it back: list's CSV format writes them, import
// reads them. A field is a run of bytes; the encodings are decided around
// this module, which parses bytes in which a comma, a quote, CR and LF are
// never part of another character (UTF-8 and GB18030 alike).
#ifndef TAVRIK_COMMANDS_CSV_H_
#define TAVRIK_COMMANDS_CSV_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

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
  // other than a comma or a line end after a field's closing quote) is
  // still read to its end, and `error` (otherwise emptied) says what broke.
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
