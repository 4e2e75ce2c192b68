#include "records/lines.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <locale>
#include <streambuf>

namespace {

// Every carriage return at the end goes: a field can never end in one, so a
// line read from a saved file reads back as itself.
void drop_carriage_returns(std::string& line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

namespace {

const char* const kRefusal = "對不起，你當前的輸入不合法，請重新輸入!";

// The pword slot of a stream that holds its line source.
int source_slot() {
  static const int slot = std::ios_base::xalloc();
  return slot;
}

}  // namespace

LineSource::~LineSource() {}

bool LineSource::read_line(std::istream& is, std::string& line) {
  line.clear();
  if (!std::getline(is, line)) return false;
  drop_carriage_returns(line);
  return true;
}

bool LineSource::read_word(std::istream& is, std::string& word) {
  return static_cast<bool>(is >> word);
}

void LineSource::skip_line(std::istream& is) {
  is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

bool LineSource::refuse_line(std::istream&) {
  std::cout << kRefusal << std::endl;
  return true;
}

void attach_line_source(std::istream& is, LineSource* source) {
  is.pword(source_slot()) = source;
}

LineSource& line_source(std::istream& is) {
  static LineSource standard;
  void* source = is.pword(source_slot());
  return source ? *static_cast<LineSource*>(source) : standard;
}

bool read_line(std::istream& is, std::string& line) {
  return line_source(is).read_line(is, line);
}

bool read_word(std::istream& is, std::string& word) {
  return line_source(is).read_word(is, word);
}

void skip_line(std::istream& is) { line_source(is).skip_line(is); }

bool refuse_line(std::istream& is) { return line_source(is).refuse_line(is); }

namespace {

std::shared_ptr<const files::InputFile> open_input(const std::string& path) {
  auto file = std::make_shared<files::InputFile>();
  file->open(path, nullptr);
  return file;
}

}  // namespace

LineFile::LineFile(const std::string& path, std::uint64_t begin, std::uint64_t end)
    : LineFile(open_input(path), begin, end) {}

LineFile::LineFile(std::shared_ptr<const files::InputFile> file, std::uint64_t begin,
                   std::uint64_t end)
    : std::istream(nullptr),
      buffer_(std::move(file), std::size_t{256} << 10, begin, end),
      classic_(getloc() == std::locale::classic()) {
  init(&buffer_);
  attach_line_source(*this, this);
  if (!buffer_.is_open()) setstate(std::ios::failbit);
}

bool LineFile::restart(std::uint64_t begin, std::uint64_t end) {
  quiet_ = false;
  refused_ = false;
  clear();
  if (buffer_.restart(begin, end)) return true;
  setstate(std::ios::failbit);
  return false;
}

bool LineFile::read_line(std::istream&, std::string& line) { return read_line(line); }

bool LineFile::read_word(std::istream&, std::string& word) { return read_word(word); }

void LineFile::skip_line(std::istream&) { skip_line(); }

bool LineFile::refuse_line(std::istream& is) {
  if (!quiet_) return LineSource::refuse_line(is);
  refused_ = true;
  setstate(std::ios::failbit);
  return false;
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
      if (!fill()) {
        setstate(taken ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
        break;
      }
      continue;
    }
    taken = true;
    if (char* line_end = static_cast<char*>(std::memchr(begin, '\n', end - begin))) {
      line.append(begin, static_cast<std::size_t>(line_end - begin));
      take(line_end + 1);
      break;
    }
    line.append(begin, static_cast<std::size_t>(end - begin));
    take(end);
  }
  drop_carriage_returns(line);
  return taken;
}

namespace {

// White space in the classic locale.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

bool LineFile::read_word(std::string& word) {
  if (!classic_) return static_cast<bool>(*this >> word);
  // As operator>>: a stream that is not good, or white space up to the end,
  // fails and leaves `word` as it was.
  if (!good()) {
    setstate(std::ios::failbit);
    return false;
  }
  if (!skip_space()) {
    setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  word.clear();
  for (;;) {
    const char* begin = buffer_.gptr();
    const char* end = buffer_.egptr();
    const char* p = begin;
    while (p < end && !is_space(*p)) ++p;
    word.append(begin, static_cast<std::size_t>(p - begin));
    take(p);
    if (p < end) break;
    if (!fill()) {
      setstate(std::ios::eofbit);
      break;
    }
  }
  width(0);
  return true;
}

bool LineFile::skip_space() {
  if (!good()) return false;
  const std::ctype<char>* ctype =
      classic_ ? nullptr : &std::use_facet<std::ctype<char>>(getloc());
  for (;;) {
    const char* p = buffer_.gptr();
    const char* end = buffer_.egptr();
    if (!ctype) {
      while (p < end && is_space(*p)) ++p;
    } else {
      while (p < end && ctype->is(std::ctype_base::space, *p)) ++p;
    }
    take(p);
    if (p < end) return true;
    if (!fill()) return false;
  }
}

void LineFile::skip_line() {
  if (!good()) {
    setstate(std::ios::failbit);
    return;
  }
  for (;;) {
    char* begin = buffer_.gptr();
    char* end = buffer_.egptr();
    if (char* line_end = static_cast<char*>(std::memchr(begin, '\n', end - begin))) {
      take(line_end + 1);
      return;
    }
    take(end);
    if (!fill()) {
      setstate(std::ios::eofbit);
      return;
    }
  }
}

bool is_blank(const std::string& text) {
  for (char c : text)
    if (c != ' ') return false;
  return true;
}

unsigned leading_number(const std::string& text) {
  // Plain digits, as saved files hold, are read here; everything else
  // (signs, white space, trailing text, overflow) is left to strtoll.
  if (!text.empty() && text.size() <= 18) {
    unsigned long long value = 0;
    bool digits = true;
    for (char c : text) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits) return static_cast<unsigned>(value);
  }
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<unsigned>(static_cast<unsigned long long>(value));
}

void write_line(std::streambuf& out, std::string_view text) {
  out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  out.sputc('\n');
}

void write_line(std::streambuf& out, unsigned number) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  *end++ = '\n';
  out.sputn(digits, end - digits);
}
