/*
 * Builds one JSON object in the caller's line, member by member: name() puts the comma and the
 * quoted key, then text() or number() the value. end() goes last, as it closes the brace that the
 * constructor opened.
 */
#include "commands/json_lines.h"

#include "util/characters.h"

namespace json_lines {

void ObjectWriter::string(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  line_->push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = characters::length_at(text, at);
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // The later bytes of a GB18030 character can equal a backslash, so one of several bytes is
    // copied whole and never escaped.
    if (n > 1 || c >= 0x20) {
      if (n == 1 && (c == '"' || c == '\\')) line_->push_back('\\');
      line_->append(text.data() + at, n);
    } else if (c == '\n') {
      line_->append("\\n");
    } else if (c == '\r') {
      line_->append("\\r");
    } else if (c == '\t') {
      line_->append("\\t");
    } else {
      line_->append("\\u00");
      line_->push_back(kHex[c >> 4]);
      line_->push_back(kHex[c & 0xF]);
    }
    at += n;
  }
  line_->push_back('"');
}

void ObjectWriter::name(std::string_view name) {
  if (!first_) line_->push_back(',');
  first_ = false;
  string(name);
  line_->push_back(':');
}

void ObjectWriter::text(std::string_view name, std::string_view value) {
  this->name(name);
  string(value);
}

void ObjectWriter::number(std::string_view name, unsigned value) {
  this->name(name);
  line_->append(std::to_string(value));
}

void ObjectWriter::end() { line_->append("}\n"); }

}  // namespace json_lines
