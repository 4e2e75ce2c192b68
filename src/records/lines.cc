#include "records/lines.h"

#include <cstdlib>

bool read_line(std::istream& is, std::string& line) {
  line.clear();
  if (!std::getline(is, line)) return false;
  // Every carriage return at the end goes: a field can never end in one, so
  // a line read from a saved file reads back as itself.
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool is_blank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

unsigned leading_number(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<unsigned>(static_cast<unsigned long long>(value));
}
