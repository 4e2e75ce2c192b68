// The stream buffers that convert between the program's text, GB18030 (the
// superset of GBK), and UTF-8: for the console's encoding (shell/
// console_encoding.h), for typed text such as the command line's words, and
// for data files in UTF-8 (library/data_file.h); and the tests of whether
// bytes are GB18030 or UTF-8 text. Built on the platform's converters
// (platform/charset.h); no system call.
#ifndef TAVRIK_UTIL_ENCODING_H_
#define TAVRIK_UTIL_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <deque>
#include <string>
#include <string_view>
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

// Converts whole texts from GB18030 to UTF-8 as Gb18030ToUtf8Buf converts
// a stream: a byte at which no character can be decoded becomes one U+FFFD,
// and so does each byte of a character that the text cuts off. ASCII is
// copied, and each two-byte character is converted once and remembered, so
// that a million records' texts cost little more than their copying.
class Gb18030ToUtf8Text {
 public:
  Gb18030ToUtf8Text();
  ~Gb18030ToUtf8Text();
  Gb18030ToUtf8Text(const Gb18030ToUtf8Text&) = delete;
  Gb18030ToUtf8Text& operator=(const Gb18030ToUtf8Text&) = delete;

  // False when no such conversion is to be had; only ASCII is then
  // converted, every other byte becoming U+FFFD.
  bool ready() const { return converter_ != nullptr; }

  // Appends `text` in UTF-8 to `out`.
  void append(std::string_view text, std::string* out);

 private:
  // Appends the character of `size` bytes at `at` in UTF-8 and returns true;
  // false, with nothing appended, when it cannot be decoded.
  bool convert_one(const char* at, std::size_t size, std::string* out);

  std::unique_ptr<charset::Converter> converter_;
  // For each two-byte code (lead 0x81 to 0xFE, second 0x40 to 0xFE): 0 when
  // not met yet, kUndecodable when it decodes to nothing, else its UTF-8
  // bytes, the first in the lowest byte, and their count in the highest.
  std::vector<std::uint32_t> two_byte_;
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

// An input buffer that reads a whole file's UTF-8 text from `source` and
// hands it on in GB18030, a large window at a time (a file is read at once,
// unlike typed text). A byte at which no UTF-8 character starts (or one cut
// off by the end), and a character that the converter has no code for, are
// each handed on as U+FFFD, or as '?' where that has no code either; once
// asked to (keep_replacements), the buffer keeps where each such replacement
// stands in what it hands on until the reader takes it (take_replaced). With
// `drop_mark`, a UTF-8 byte-order
// mark that opens the source is dropped. Only the position can be asked
// (seekoff by 0 from the current position): the source's, less what was
// taken from it and not converted yet. Nothing can be put back.
class Utf8FileDecoder : public std::streambuf {
 public:
  enum class Why { kNotUtf8, kNoCode };
  struct Replacement {
    std::uint64_t at;  // its position in what the buffer hands on
    Why why;
  };

  // Reads `source`, which stays the caller's, `raw_bytes` at a time.
  Utf8FileDecoder(std::streambuf* source, std::size_t raw_bytes, bool drop_mark);
  // The same with a converter from UTF-8 of the caller's choosing.
  Utf8FileDecoder(std::streambuf* source, std::size_t raw_bytes, bool drop_mark,
                  std::unique_ptr<charset::Converter> converter);
  ~Utf8FileDecoder() override;
  Utf8FileDecoder(const Utf8FileDecoder&) = delete;
  Utf8FileDecoder& operator=(const Utf8FileDecoder&) = delete;

  // False when no such conversion is to be had; the buffer then hands on
  // nothing.
  bool ready() const { return converter_ != nullptr; }

  // Forgets what it holds and reads its source afresh, from where the
  // source now stands (its owner has moved it), as if newly made.
  void restart(bool drop_mark);

  // The bytes handed on so far: the position of the next byte to be read.
  std::uint64_t position() const {
    return window_at_ + static_cast<std::uint64_t>(gptr() - eback());
  }

  // From now on keeps where each replacement stands, for take_replaced. Not
  // kept unless asked: a file read as UTF-8 that is not (a GBK file under
  // --file-encoding=utf-8) has a replacement every byte or two.
  void keep_replacements() { keep_replaced_ = true; }

  // Takes the first replacement kept that stands before position `before`
  // into `replacement`; false, with nothing taken, when there is none.
  bool take_replaced(std::uint64_t before, Replacement* replacement);

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;

 private:
  std::size_t convert(char* out, std::size_t room);
  bool refill();

  std::streambuf* source_;
  std::unique_ptr<charset::Converter> converter_;
  std::string replacement_;  // U+FFFD in GB18030, or "?"
  bool drop_mark_;
  bool ended_ = false;
  std::vector<char> raw_;
  std::size_t raw_at_ = 0, raw_size_ = 0;  // [raw_at_, raw_size_) is not converted yet
  std::vector<char> window_;
  std::uint64_t window_at_ = 0;  // the position of window_[0]
  bool keep_replaced_ = false;
  std::deque<Replacement> replaced_;
};

// The offset in `text` of the first byte at which no GB18030 character
// starts (as the C library's converter decides: four-byte sequences only in
// the ranges that encode a code point), a character cut off by the end of
// `text` included; npos when `text` is all GB18030.
std::size_t first_not_gb18030(std::string_view text);

// The same for UTF-8 as Utf8Scan decides it.
std::size_t first_not_utf8(std::string_view text);

// Follows bytes given a stretch at a time and tells whether they are all
// UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF), and
// whether any of them is above 0x7F.
class Utf8Scan {
 public:
  // Takes the next `n` bytes; false once a byte was met that is no part of
  // a UTF-8 character (the bytes after it are not looked at).
  bool take(const char* bytes, std::size_t n);
  // At the end: whether every byte taken was UTF-8, the last character
  // complete.
  bool all_utf8() const { return !bad_ && need_ == 0; }
  bool saw_non_ascii() const { return non_ascii_; }

 private:
  bool bad_ = false;
  bool non_ascii_ = false;
  int need_ = 0;  // continuation bytes still to come
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next one
};

}  // namespace encoding

#endif  // TAVRIK_UTIL_ENCODING_H_
