/*
 * Splits GB18030 text into characters by byte ranges alone. length_at decides where each character
 * ends, and the search and the GBK filter both step by its result. That is at least 1, so their
 * loops always advance.
 */
#include "util/characters.h"

#include <cstring>

namespace characters {

namespace {

bool is_lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool is_second(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }
bool is_digit(unsigned char c) { return c >= 0x30 && c <= 0x39; }

// Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative.
unsigned char byte(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

}  // namespace

std::size_t length_at(std::string_view text, std::size_t at) {
  if (!is_lead(byte(text, at)) || at + 1 >= text.size()) return 1;
  const unsigned char second = byte(text, at + 1);
  if (is_second(second)) return 2;
  if (is_digit(second) && at + 3 < text.size() && is_lead(byte(text, at + 2)) &&
      is_digit(byte(text, at + 3)))
    return 4;
  return 1;
}

bool contains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  for (std::size_t at = 0; at + part.size() <= text.size(); at += length_at(text, at)) {
    if (std::memcmp(text.data() + at, part.data(), part.size()) != 0) continue;
    // The match must end where a character of the text ends.
    std::size_t end = at;
    while (end < at + part.size()) end += length_at(text, end);
    // Part 95 32 matches the first bytes of 95 32 82 36, but end jumps from 0 to 4, past 2, so it
    // is refused.
    if (end == at + part.size()) return true;
  }
  return false;
}

void append_gbk(std::string_view text, std::string* out) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = length_at(text, at);
    // A length of 1 also covers stray bytes from 0x80 up, hence the second test.
    if (n == 2 || byte(text, at) < 0x80)
      out->append(text.data() + at, n);
    else
      out->push_back('?');
    at += n;
  }
}

}  // namespace characters
