#include "platform/charset.h"

#include <cstdint>

#include "platform/windows_text.h"

namespace charset {

namespace {

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the GB18030 character at [p, p + left): 1, 2 or 4; 0 when
// the input ends inside it; -1 when none starts at p. Decided by the
// encoding's byte ranges alone, as glibc does (0x80 and 0xFF start nothing).
int gb_length(const unsigned char* p, std::size_t left) {
  if (p[0] < 0x80) return 1;
  if (!in(p[0], 0x81, 0xFE)) return -1;
  if (left < 2) return 0;
  if (in(p[1], 0x40, 0x7E) || in(p[1], 0x80, 0xFE)) return 2;
  if (!in(p[1], 0x30, 0x39)) return -1;
  if (left < 3) return 0;
  if (!in(p[2], 0x81, 0xFE)) return -1;
  if (left < 4) return 0;
  return in(p[3], 0x30, 0x39) ? 4 : -1;
}

// The UTF-8 character at [p, p + left) as a code point in *cp, and its
// length; 0 when the input ends inside it; -1 when the bytes are no
// character. The second byte's range rules out overlong forms, surrogates
// and code points past U+10FFFF, as the Unicode standard's table has it.
int utf8_decode(const unsigned char* p, std::size_t left, char32_t* cp) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  int length;
  unsigned char low = 0x80, high = 0xBF;
  if (in(b, 0xC2, 0xDF)) {
    length = 2, *cp = b & 0x1F;
  } else if (in(b, 0xE0, 0xEF)) {
    length = 3, *cp = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (in(b, 0xF0, 0xF4)) {
    length = 4, *cp = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= left) return 0;
    if (i == 1 ? !in(p[1], low, high) : (p[i] & 0xC0) != 0x80) return -1;
    *cp = (*cp << 6) | (p[i] & 0x3F);
  }
  return length;
}

int utf16_encode(char32_t cp, wchar_t* wide) {
  if (cp < 0x10000) {
    wide[0] = static_cast<wchar_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  wide[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
  wide[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

std::size_t utf8_encode(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Converts one character at a time: the byte ranges find the character, the
// system's code page (windows_text.h) maps it. The console's texts are short, so the call
// per character costs nothing that shows.
class Gb18030ToUtf8 : public Converter {
 public:
  Stop convert(const char** in, std::size_t* in_left, char** out,
               std::size_t* out_left) override {
    while (*in_left > 0) {
      const auto* p = reinterpret_cast<const unsigned char*>(*in);
      const int length = gb_length(p, *in_left);
      if (length == 0) return Stop::kIncomplete;
      if (length < 0) return Stop::kInvalid;
      char32_t cp = p[0];
      if (length > 1) {
        wchar_t wide[2];
        const int n = windows_text::decode(*in, length, wide, 2);
        if (n == 1 && !(wide[0] >= 0xD800 && wide[0] <= 0xDFFF)) {
          cp = wide[0];
        } else if (n == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 &&
                   wide[1] <= 0xDFFF) {
          cp = 0x10000 + ((char32_t{wide[0]} - 0xD800) << 10) + (wide[1] - 0xDC00);
        } else {
          return Stop::kInvalid;
        }
      }
      char bytes[4];
      const std::size_t size = utf8_encode(cp, bytes);
      if (size > *out_left) return Stop::kOutputFull;
      for (std::size_t i = 0; i < size; ++i) (*out)[i] = bytes[i];
      *out += size;
      *out_left -= size;
      *in += length;
      *in_left -= static_cast<std::size_t>(length);
    }
    return Stop::kDone;
  }
};

class Utf8ToGb18030 : public Converter {
 public:
  Stop convert(const char** in, std::size_t* in_left, char** out,
               std::size_t* out_left) override {
    while (*in_left > 0) {
      const auto* p = reinterpret_cast<const unsigned char*>(*in);
      char32_t cp;
      const int length = utf8_decode(p, *in_left, &cp);
      if (length == 0) return Stop::kIncomplete;
      if (length < 0) return Stop::kInvalid;
      char bytes[8];
      int size = 1;
      if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
      } else {
        wchar_t wide[2];
        const int units = utf16_encode(cp, wide);
        size = windows_text::encode(wide, units, bytes, sizeof bytes, true);
        if (size == 0) return Stop::kUnencodable;
      }
      if (static_cast<std::size_t>(size) > *out_left) return Stop::kOutputFull;
      for (int i = 0; i < size; ++i) (*out)[i] = bytes[i];
      *out += size;
      *out_left -= static_cast<std::size_t>(size);
      *in += length;
      *in_left -= static_cast<std::size_t>(length);
    }
    return Stop::kDone;
  }
};

}  // namespace

bool knows_all_of_gb18030() { return windows_text::is_gb18030(); }

std::unique_ptr<Converter> Converter::open(Direction direction) {
  if (direction == Direction::kGb18030ToUtf8) return std::make_unique<Gb18030ToUtf8>();
  return std::make_unique<Utf8ToGb18030>();
}

}  // namespace charset
