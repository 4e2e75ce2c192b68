#include "records/lines.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <streambuf>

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
  // Plain digits, as saved files hold, are read here; everything else
  // (signs, white space, trailing text, overflow) is left to strtoll.
  if (!text.empty() && text.size() <= 18 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    unsigned long long value = 0;
    for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    return static_cast<unsigned>(value);
  }
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<unsigned>(static_cast<unsigned long long>(value));
}

void write_line(std::streambuf& out, const std::string& text) {
  out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  out.sputc('\n');
}

void write_line(std::streambuf& out, const char* text) {
  out.sputn(text, static_cast<std::streamsize>(std::strlen(text)));
  out.sputc('\n');
}

void write_line(std::streambuf& out, unsigned number) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  *end++ = '\n';
  out.sputn(digits, end - digits);
}
