// A converter from UTF-8 that, like the converters of Windows without
// GB18030, has no code for the characters that GBK lacks: here the ones the
// tests type, the characters past U+FFFF and the Hangul syllables. The tests
// of typed text that cannot be held give it to a Utf8ToGb18030Buf, on every
// platform.
#ifndef TAVRIK_TESTS_SUPPORT_GBK_ONLY_CONVERTER_H_
#define TAVRIK_TESTS_SUPPORT_GBK_ONLY_CONVERTER_H_

#include <cstddef>
#include <memory>

#include "platform/charset.h"

class GbkOnlyConverter : public charset::Converter {
 public:
  GbkOnlyConverter()
      : platform_(charset::Converter::open(charset::Direction::kUtf8ToGb18030)) {}

  // Stops with kUnencodable at a whole character that GBK lacks; converts
  // the rest one character at a time with the platform's converter.
  charset::Stop convert(const char** in, std::size_t* in_left, char** out,
                        std::size_t* out_left) override {
    while (*in_left > 0) {
      const auto* p = reinterpret_cast<const unsigned char*>(*in);
      if (lacked(p, *in_left)) return charset::Stop::kUnencodable;
      const std::size_t whole = length(p[0]);
      const std::size_t one = whole < *in_left ? whole : *in_left;
      std::size_t left = one;
      const charset::Stop stop = platform_->convert(in, &left, out, out_left);
      *in_left -= one - left;
      if (stop != charset::Stop::kDone) return stop;
    }
    return charset::Stop::kDone;
  }

 private:
  static std::size_t length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  static bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

  static bool lacked(const unsigned char* p, std::size_t left) {
    if (p[0] >= 0xF0 && p[0] <= 0xF4)
      return left >= 4 && continuation(p[1]) && continuation(p[2]) && continuation(p[3]);
    if (p[0] < 0xE0 || p[0] > 0xEF || left < 3 || !continuation(p[1]) || !continuation(p[2]))
      return false;
    const unsigned cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return cp >= 0xAC00 && cp <= 0xD7A3;
  }

  std::unique_ptr<charset::Converter> platform_;
};

#endif  // TAVRIK_TESTS_SUPPORT_GBK_ONLY_CONVERTER_H_
