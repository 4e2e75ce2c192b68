#include "commands/csv.h"

namespace csv {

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
  field(guarded);
}

void RowWriter::end() { line_->append("\r\n"); }

}  // namespace csv
