#include "records/lines.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <typeinfo>

namespace {

// Every carriage return at the end goes: a field can never end in one, so a
// line read from a saved file reads back as itself.
void drop_carriage_returns(std::string& line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

bool read_line(std::istream& is, std::string& line) {
  if (typeid(is) == typeid(LineFile)) return static_cast<LineFile&>(is).read_line(line);
  line.clear();
  if (!std::getline(is, line)) return false;
  drop_carriage_returns(line);
  return true;
}

LineFile::LineFile(const std::string& path)
    : std::istream(nullptr), storage_(std::size_t{1} << 20) {
  buffer_.pubsetbuf(storage_.data(), static_cast<std::streamsize>(storage_.size()));
  init(&buffer_);
  if (!buffer_.open(path, std::ios::in)) setstate(std::ios::failbit);
}

bool LineFile::read_line(std::string& line) {
  line.clear();
  // As std::getline: nothing is read from a stream that is not good.
  if (!good()) {
    setstate(std::ios::failbit);
    return false;
  }
  bool taken = false;
  for (;;) {
    char* begin = buffer_.gptr();
    char* end = buffer_.egptr();
    if (begin == end) {
      if (traits_type::eq_int_type(buffer_.sgetc(), traits_type::eof())) {
        setstate(taken ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
        break;
      }
      continue;
    }
    taken = true;
    if (char* line_end = static_cast<char*>(std::memchr(begin, '\n', end - begin))) {
      line.append(begin, line_end);
      buffer_.gbump(static_cast<int>(line_end + 1 - begin));
      break;
    }
    line.append(begin, end);
    buffer_.gbump(static_cast<int>(end - begin));
  }
  drop_carriage_returns(line);
  return taken;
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
