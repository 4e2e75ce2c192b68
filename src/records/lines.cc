#include "records/lines.h"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <locale>
#include <streambuf>

namespace {

const char* const kRefusal = "對不起，你當前的輸入不合法，請重新輸入!";

// The pword slot where a stream keeps a line source of its own. It is taken
// while the program starts, before any stream is read: looking it up costs
// no more than a load, and the readers look it up on every line.
const int kSourceSlot = std::ios_base::xalloc();

// The source of every stream that has none of its own.
LineSource standard_source;

}  // namespace

LineSource::~LineSource() {}

bool LineSource::read_line(std::istream& is, std::string& line) {
  line.clear();
  if (!std::getline(is, line)) return false;
  drop_carriage_returns(line);
  return true;
}

bool LineSource::read_word(std::istream& is, std::string& word, std::size_t most) {
  constexpr auto kLongest = static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max());
  if (most >= kLongest) return static_cast<bool>(is >> word);
  // operator>> stops after the stream's width; what is left of the word is
  // then dropped here, up to the white space or the end that ends it.
  is.width(static_cast<std::streamsize>(most));
  if (!(is >> word)) return false;
  if (word.size() < most) return true;
  const auto& ctype = std::use_facet<std::ctype<char>>(is.getloc());
  std::streambuf& buffer = *is.rdbuf();
  for (;;) {
    const auto c = buffer.sgetc();
    if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) {
      is.setstate(std::ios::eofbit);
      break;
    }
    if (ctype.is(std::ctype_base::space, std::char_traits<char>::to_char_type(c))) break;
    buffer.sbumpc();
  }
  return true;
}

void LineSource::skip_line(std::istream& is) {
  is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

const char* refusal_text() { return kRefusal; }

bool LineSource::refuse_line(std::istream&) {
  std::cout << kRefusal << std::endl;
  return true;
}

void LineSource::ask_again(std::istream&, const char* question) {
  if (question) std::cout << question;
}

bool LineSource::last_read_held(std::istream&) { return true; }

void attach_line_source(std::istream& is, LineSource* source) {
  is.pword(kSourceSlot) = source;
}

LineSource& line_source(std::istream& is) {
  void* own = is.pword(kSourceSlot);
  return own ? *static_cast<LineSource*>(own) : standard_source;
}

bool read_line(std::istream& is, std::string& line) {
  return line_source(is).read_line(is, line);
}

bool read_word(std::istream& is, std::string& word, std::size_t most) {
  return line_source(is).read_word(is, word, most);
}

void skip_line(std::istream& is) { line_source(is).skip_line(is); }

bool refuse_line(std::istream& is, const char* question) {
  LineSource& source = line_source(is);
  if (!source.refuse_line(is)) return false;
  source.ask_again(is, question);
  return true;
}

bool last_read_held(std::istream& is) { return line_source(is).last_read_held(is); }

void drop_carriage_returns(std::string& line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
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
