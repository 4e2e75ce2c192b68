// JSON Lines: one JSON object per line. The list command builds its objects
// here from the program's GB18030 text, which it converts to UTF-8 once the
// line is whole.
#ifndef TAVRIK_COMMANDS_JSON_LINES_H_
#define TAVRIK_COMMANDS_JSON_LINES_H_

#include <string>
#include <string_view>

namespace json_lines {

// One object being written into `line` (cleared first): members appended one
// by one, then the object closed with "}" and a line feed. Names and texts
// are GB18030; a quote, a backslash and each control character are escaped,
// every character of more than one byte kept as it is.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string* line) : line_(line) {
    line_->clear();
    line_->push_back('{');
  }
  void text(std::string_view name, std::string_view value);
  void number(std::string_view name, unsigned value);
  void end();

 private:
  void name(std::string_view name);
  void string(std::string_view text);
  std::string* line_;
  bool first_ = true;
};

}  // namespace json_lines

#endif  // TAVRIK_COMMANDS_JSON_LINES_H_
