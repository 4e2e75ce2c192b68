// The stream buffers that convert between the program's text, GB18030 (the
// superset of GBK), and UTF-8: for the console's encoding (shell/
// console_encoding.h), and for typed text such as the command line's words.
// Built on the platform's converters (platform/charset.h); no system call.
#ifndef TAVRIK_UTIL_ENCODING_H_
#define TAVRIK_UTIL_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/charset.h"

namespace encoding {

// An output buffer that decodes the bytes written to it as GB18030 and writes
// them to `sink` in UTF-8. A byte at which no character can be decoded
// becomes one U+FFFD and decoding goes on at the next byte. The bytes of a
// character that is not complete yet are held until more bytes come, or
// until finish(). Flushing the stream flushes the sink.
class Gb18030ToUtf8Buf : public std::streambuf {
 public:
  explicit Gb18030ToUtf8Buf(std::streambuf* sink);
  ~Gb18030ToUtf8Buf() override;
  Gb18030ToUtf8Buf(const Gb18030ToUtf8Buf&) = delete;
  Gb18030ToUtf8Buf& operator=(const Gb18030ToUtf8Buf&) = delete;

  // False when no such conversion is to be had; the buffer then accepts
  // nothing.
  bool ready() const;

  // Converts everything held, a character left unfinished as one U+FFFD for
  // each byte that starts no character, and flushes the sink. False when the
  // sink fails. The destructor does this for what is still held.
  bool finish();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool convert(bool at_end);
  bool emit(const char* bytes, std::size_t n);

  static constexpr std::size_t kSize = 1024;
  std::streambuf* sink_;
  std::unique_ptr<charset::Converter> converter_;
  char buffer_[kSize];
};

// An input buffer that reads UTF-8 from `source` and hands it on in
// GB18030. It waits for no more bytes than it needs: it takes what the
// source has buffered (at least one byte), a character cut off there is kept
// and completed by the next refill, and everything before it is handed on at
// once. Bytes that cannot be decoded or encoded pass on unchanged, and so do
// the bytes of a character left unfinished when the input ends. The end of
// the source is end of file for the stream; a later read tries the source
// again. Up to kPutback characters can be put back.
//
// A character that the converter has no code for (charset::Stop::
// kUnencodable: a character GBK lacks, where the converters fall back to
// GBK) passes on as its UTF-8 bytes too, but the buffer notes where: the
// text handed on there is not the text typed, and the reader asks
// unencodable_between() whether a stretch it read holds such a character.
class Utf8ToGb18030Buf : public std::streambuf {
 public:
  static constexpr std::size_t kPutback = 8;

  // The source stays the caller's.
  explicit Utf8ToGb18030Buf(std::streambuf* source);
  // The same with a converter from UTF-8 of the caller's choosing.
  Utf8ToGb18030Buf(std::streambuf* source, std::unique_ptr<charset::Converter> converter);
  ~Utf8ToGb18030Buf() override;
  Utf8ToGb18030Buf(const Utf8ToGb18030Buf&) = delete;
  Utf8ToGb18030Buf& operator=(const Utf8ToGb18030Buf&) = delete;

  bool ready() const;

  // How many bytes the stream has taken so far, less those put back: where
  // the next byte read stands in all that the buffer hands on.
  std::uint64_t position() const;
  // Whether a character without a code stood in what was handed on from
  // position `from` up to position `to`.
  bool unencodable_between(std::uint64_t from, std::uint64_t to) const;

 protected:
  int_type underflow() override;
  int_type pbackfail(int_type c) override;

 private:
  std::size_t convert(char* out, std::size_t room, bool at_end);

  static constexpr std::size_t kRaw = 1024;
  std::streambuf* source_;
  std::unique_ptr<charset::Converter> converter_;
  bool ended_ = false;
  // The position of get_[kPutback], the first byte of the last refill.
  std::uint64_t refill_at_ = 0;
  // The positions of the characters without a code, in order.
  std::vector<std::uint64_t> unencodable_;
  std::size_t raw_size_ = 0;
  char raw_[kRaw];
  // Converting kRaw bytes yields at most 2 * kRaw: a two-byte UTF-8
  // character can take four bytes in GB18030.
  char get_[kPutback + 2 * kRaw];
};

// `utf8` converted as typed text is on its way to std::cin through a
// Utf8ToGb18030Buf: to GB18030, bytes that cannot be decoded or encoded kept.
// `held`, when given, says whether the result is the text typed: false when
// a character had no code (see Utf8ToGb18030Buf).
std::string typed_to_gb18030(const std::string& utf8, bool* held = nullptr);

}  // namespace encoding

#endif  // TAVRIK_UTIL_ENCODING_H_
