/*
 * Writes cells as CSV rows, reads CSV text back row by row, and decides which encoding a CSV's
 * bytes are in. The writer appends to the caller's string and remembers only whether a comma is
 * due. The reader moves one cursor forward through the text, with a line count that advances
 * inside quoted fields too. A malformed row does not stop it: the row's first error is kept and
 * parsing goes on to the row's end.
 */
#include "commands/csv.h"

#include "util/encoding.h"

namespace csv {

// The apostrophe is in the list to keep the guard reversible: 'x is written as ''x, and a reader
// that takes one apostrophe away gets 'x back.
bool needs_guard(std::string_view cell) {
  if (cell.empty()) return false;
  switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\'':
      return true;
    default:
      return false;
  }
}

// The flag is needed because an empty line does not mean that no field came before: a row may
// begin with an empty field, as in ",,".
void RowWriter::separate() {
  if (!first_) line_->push_back(',');
  first_ = false;
}

namespace {

bool must_quote(std::string_view cell) {
  for (char c : cell)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

}  // namespace

void RowWriter::field(std::string_view cell) {
  separate();
  if (!must_quote(cell)) {
    line_->append(cell);
    return;
  }
  line_->push_back('"');
  for (char c : cell) {
    if (c == '"') line_->push_back('"');
    line_->push_back(c);
  }
  line_->push_back('"');
}

void RowWriter::text_field(std::string_view cell) {
  if (!needs_guard(cell)) {
    field(cell);
    return;
  }
  std::string guarded;
  guarded.reserve(cell.size() + 1);
  guarded.push_back('\'');
  guarded.append(cell);
  // Guarding comes before quoting, so the apostrophe lands inside the quotes: =a,b becomes
  // "'=a,b".
  field(guarded);
}

void RowWriter::end() { line_->append("\r\n"); }

bool Reader::take_line_end() {
  if (at_end()) return false;
  if (text_[at_] == '\r') {
    ++at_;
    // CR LF must count as one line end, or the line numbers would run ahead.
    if (!at_end() && text_[at_] == '\n') ++at_;
  } else if (text_[at_] == '\n') {
    ++at_;
  } else {
    return false;
  }
  ++line_;
  return true;
}

bool Reader::next(std::vector<std::string>* fields, std::string* error) {
  fields->clear();
  error->clear();
  // Skipping empty lines also means that a row of one empty field, written as a bare CR LF, is not
  // read back as a row.
  while (take_line_end()) {
  }
  if (at_end()) return false;
  // Taken after the empty lines and before the fields, whose quoted line ends move line_ on.
  row_line_ = line_;
  std::string field;
  for (;;) {
    // The end of the text can be reached here after a trailing comma: "x," still gives a second,
    // empty field.
    if (!at_end() && text_[at_] == '"') {
      ++at_;
      for (;;) {
        if (at_end()) {
          if (error->empty()) *error = "a quoted field that the file ends inside";
          break;
        }
        const char c = text_[at_];
        if (c == '"') {
          ++at_;
          // A quote followed by another quote is one quote of the field; followed by something
          // else, it closes the field.
          if (at_end() || text_[at_] != '"') break;
          field += '"';
          ++at_;
        } else if (c == '\r' || c == '\n') {
          // A line end inside the quotes belongs to the field as it is.
          const std::size_t from = at_;
          take_line_end();
          field.append(text_.substr(from, at_ - from));
        } else {
          field += c;
          ++at_;
        }
      }
      // After the closing quote: a comma, a line end or the end.
      if (!at_end() && text_[at_] != ',' && text_[at_] != '\r' && text_[at_] != '\n') {
        // The stray text is joined to the field, so "a"b gives ab and the next comma still begins
        // the next field.
        if (error->empty()) *error = "text after a quoted field's closing quote";
        while (!at_end() && text_[at_] != ',' && text_[at_] != '\r' && text_[at_] != '\n')
          field += text_[at_++];
      }
    } else {
      while (!at_end() && text_[at_] != ',' && text_[at_] != '\r' && text_[at_] != '\n') {
        if (text_[at_] == '"' && error->empty()) *error = "a quote inside an unquoted field";
        field += text_[at_++];
      }
    }
    fields->push_back(std::move(field));
    // A moved-from string has no promised content, so it is emptied before the next field.
    field.clear();
    if (!at_end() && text_[at_] == ',') {
      ++at_;
      continue;
    }
    take_line_end();
    return true;
  }
}

Encoding encoding_of(std::string_view bytes, std::string_view* body) {
  *body = bytes;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    *body = bytes.substr(kUtf8Mark.size());
    return Encoding::kUtf8Mark;
  }
  // substr stops at the end of a shorter text, so inputs of no bytes or one byte simply fail these
  // comparisons. The body keeps the UTF-16 mark.
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
    return Encoding::kUtf16Mark;
  encoding::Utf8Scan scan;
  scan.take(bytes.data(), bytes.size());
  return scan.all_utf8() ? Encoding::kUtf8 : Encoding::kGb18030;
}

}  // namespace csv
