#include "util/encoding.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "util/characters.h"

namespace encoding {

namespace {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

Gb18030ToUtf8Buf::Gb18030ToUtf8Buf(std::streambuf* sink)
    : sink_(sink), converter_(charset::Converter::open(charset::Direction::kGb18030ToUtf8)) {
  setp(buffer_, buffer_ + kSize);
}

Gb18030ToUtf8Buf::~Gb18030ToUtf8Buf() {
  if (ready() && pptr() != pbase()) finish();
}

bool Gb18030ToUtf8Buf::ready() const { return converter_ != nullptr; }

bool Gb18030ToUtf8Buf::finish() {
  if (!ready()) return false;
  const bool converted = convert(true);
  return sink_->pubsync() != -1 && converted;
}

Gb18030ToUtf8Buf::int_type Gb18030ToUtf8Buf::overflow(int_type c) {
  if (!ready() || !convert(false)) return traits_type::eof();
  // At most the three bytes of an unfinished character are still held.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int Gb18030ToUtf8Buf::sync() {
  if (!ready() || !convert(false)) return -1;
  return sink_->pubsync();
}

bool Gb18030ToUtf8Buf::emit(const char* bytes, std::size_t n) {
  return n == 0 ||
         sink_->sputn(bytes, static_cast<std::streamsize>(n)) ==
             static_cast<std::streamsize>(n);
}

// Converts the bytes between pbase() and pptr(); what is left of an
// unfinished character moves to the front of the buffer.
bool Gb18030ToUtf8Buf::convert(bool at_end) {
  const char* in = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  bool ok = true;
  while (left > 0 && ok) {
    char out[4096];
    char* o = out;
    std::size_t room = sizeof out;
    const charset::Stop stop = converter_->convert(&in, &left, &o, &room);
    ok = emit(out, static_cast<std::size_t>(o - out));
    if (stop == charset::Stop::kDone || !ok) break;
    if (stop == charset::Stop::kOutputFull) continue;
    if (stop == charset::Stop::kIncomplete && !at_end) break;
    // No character starts at this byte (EILSEQ), or it starts one that the
    // output ends inside of (EINVAL at the end).
    ok = emit(kReplacement, sizeof kReplacement - 1);
    ++in;
    --left;
  }
  std::memmove(buffer_, in, left);
  setp(buffer_, buffer_ + kSize);
  pbump(static_cast<int>(left));
  return ok;
}

// ---------------------------------------------------------------------------

Gb18030ToUtf8Text::Gb18030ToUtf8Text()
    : converter_(charset::Converter::open(charset::Direction::kGb18030ToUtf8)) {}

Gb18030ToUtf8Text::~Gb18030ToUtf8Text() {}

namespace {

constexpr std::uint32_t kUndecodable = 0xFFFFFFFF;

}  // namespace

bool Gb18030ToUtf8Text::convert_one(const char* at, std::size_t size, std::string* out) {
  if (!converter_) return false;
  char buffer[16];
  const char* in = at;
  std::size_t left = size;
  char* o = buffer;
  std::size_t room = sizeof buffer;
  if (converter_->convert(&in, &left, &o, &room) != charset::Stop::kDone || left != 0)
    return false;
  out->append(buffer, static_cast<std::size_t>(o - buffer));
  return true;
}

void Gb18030ToUtf8Text::append(std::string_view text, std::string* out) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A run of ASCII at once.
    std::size_t ascii = at;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    out->append(text.data() + at, ascii - at);
    at = ascii;
    if (at == text.size()) break;
    const std::size_t size = characters::length_at(text, at);
    if (size == 2) {
      if (two_byte_.empty()) two_byte_.assign(126 * 191, 0);
      const std::size_t code = (static_cast<unsigned char>(text[at]) - 0x81u) * 191u +
                               (static_cast<unsigned char>(text[at + 1]) - 0x40u);
      std::uint32_t& known = two_byte_[code];
      if (known == 0) {
        std::string utf8;
        if (convert_one(text.data() + at, 2, &utf8) && utf8.size() <= 3) {
          known = static_cast<std::uint32_t>(utf8.size()) << 24;
          for (std::size_t i = 0; i < utf8.size(); ++i)
            known |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
        } else {
          known = kUndecodable;
        }
      }
      if (known != kUndecodable) {
        const char bytes[3] = {static_cast<char>(known & 0xFF),
                               static_cast<char>((known >> 8) & 0xFF),
                               static_cast<char>((known >> 16) & 0xFF)};
        out->append(bytes, known >> 24);
        at += 2;
        continue;
      }
    } else if (size == 4 && convert_one(text.data() + at, 4, out)) {
      at += 4;
      continue;
    }
    // No character starts at this byte (or the text cuts it off): decoding
    // goes on at the next byte, as the stream's conversion does.
    out->append(kReplacement, sizeof kReplacement - 1);
    ++at;
  }
}

// ---------------------------------------------------------------------------

Utf8ToGb18030Buf::Utf8ToGb18030Buf(std::streambuf* source)
    : Utf8ToGb18030Buf(source, charset::Converter::open(charset::Direction::kUtf8ToGb18030)) {}

Utf8ToGb18030Buf::Utf8ToGb18030Buf(std::streambuf* source,
                                   std::unique_ptr<charset::Converter> converter)
    : source_(source), converter_(std::move(converter)) {
  setg(get_ + kPutback, get_ + kPutback, get_ + kPutback);
}

Utf8ToGb18030Buf::~Utf8ToGb18030Buf() {}

bool Utf8ToGb18030Buf::ready() const { return converter_ != nullptr; }

std::uint64_t Utf8ToGb18030Buf::position() const {
  // Bytes put back stand before get_[kPutback].
  const char* const start = get_ + kPutback;
  return gptr() >= start ? refill_at_ + static_cast<std::uint64_t>(gptr() - start)
                         : refill_at_ - static_cast<std::uint64_t>(start - gptr());
}

bool Utf8ToGb18030Buf::unencodable_between(std::uint64_t from, std::uint64_t to) const {
  const auto first = std::lower_bound(unencodable_.begin(), unencodable_.end(), from);
  return first != unencodable_.end() && *first < to;
}

// Converts from the front of raw_ into out; what is not converted (an
// unfinished character, or what did not fit) moves to the front of raw_.
std::size_t Utf8ToGb18030Buf::convert(char* out, std::size_t room, bool at_end) {
  const char* in = raw_;
  std::size_t left = raw_size_;
  char* o = out;
  while (left > 0) {
    const charset::Stop stop = converter_->convert(&in, &left, &o, &room);
    if (stop == charset::Stop::kDone) break;
    if (stop == charset::Stop::kOutputFull || (stop == charset::Stop::kIncomplete && !at_end) ||
        room == 0)
      break;
    // A byte that cannot be decoded or whose character cannot be encoded,
    // or a byte of a character cut off by the end of input: pass it on. (The
    // rest of a character without a code follows as bytes that start none.)
    if (stop == charset::Stop::kUnencodable)
      unencodable_.push_back(refill_at_ + static_cast<std::uint64_t>(o - out));
    *o++ = *in++;
    --left;
    --room;
  }
  std::memmove(raw_, in, left);
  raw_size_ = left;
  return static_cast<std::size_t>(o - out);
}

Utf8ToGb18030Buf::int_type Utf8ToGb18030Buf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!ready()) return traits_type::eof();
  // Keep the last characters read for putting back.
  const std::size_t keep =
      std::min(kPutback, static_cast<std::size_t>(gptr() - eback()));
  char* const start = get_ + kPutback;
  refill_at_ = position();
  if (keep > 0) std::memmove(start - keep, gptr() - keep, keep);
  for (;;) {
    const std::size_t n = convert(start, sizeof get_ - kPutback, ended_);
    if (n > 0) {
      setg(start - keep, start, start + n);
      return traits_type::to_int_type(*start);
    }
    setg(start - keep, start, start);
    if (ended_) {
      ended_ = false;
      return traits_type::eof();
    }
    if (traits_type::eq_int_type(source_->sgetc(), traits_type::eof())) {
      ended_ = true;
      continue;
    }
    // What the source has at hand; a source that does not tell gives a byte.
    const std::streamsize room = static_cast<std::streamsize>(kRaw - raw_size_);
    const std::streamsize take = std::max<std::streamsize>(1, std::min(source_->in_avail(), room));
    raw_size_ += static_cast<std::size_t>(source_->sgetn(raw_ + raw_size_, take));
  }
}

Utf8ToGb18030Buf::int_type Utf8ToGb18030Buf::pbackfail(int_type c) {
  if (gptr() == eback()) return traits_type::eof();
  gbump(-1);
  if (!traits_type::eq_int_type(c, traits_type::eof()))
    *gptr() = traits_type::to_char_type(c);
  return traits_type::not_eof(c);
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

namespace {

// The length of the UTF-8 character that `lead` opens, by its bits: the
// bytes that a character without a code takes up (1 for a byte that opens
// none).
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

Utf8FileDecoder::Utf8FileDecoder(std::streambuf* source, std::size_t raw_bytes, bool drop_mark)
    : Utf8FileDecoder(source, raw_bytes, drop_mark,
                      charset::Converter::open(charset::Direction::kUtf8ToGb18030)) {}

Utf8FileDecoder::Utf8FileDecoder(std::streambuf* source, std::size_t raw_bytes, bool drop_mark,
                                 std::unique_ptr<charset::Converter> converter)
    : source_(source),
      converter_(std::move(converter)),
      drop_mark_(drop_mark),
      raw_(std::max<std::size_t>(raw_bytes, 16)),
      // Each byte may become a replacement of four bytes; most become less
      // than one.
      window_(2 * raw_.size()) {
  setg(window_.data(), window_.data(), window_.data());
  if (!converter_) return;
  // U+FFFD, as the converter encodes it; '?' where it has no code.
  const char fffd[] = "\xEF\xBF\xBD";
  const char* in = fffd;
  std::size_t left = 3;
  char out[8];
  char* o = out;
  std::size_t room = sizeof out;
  if (converter_->convert(&in, &left, &o, &room) == charset::Stop::kDone)
    replacement_.assign(out, o);
  else
    replacement_ = "?";
}

Utf8FileDecoder::~Utf8FileDecoder() {}

void Utf8FileDecoder::restart(bool drop_mark) {
  drop_mark_ = drop_mark;
  ended_ = false;
  raw_at_ = raw_size_ = 0;
  window_at_ = 0;
  replaced_.clear();
  setg(window_.data(), window_.data(), window_.data());
}

bool Utf8FileDecoder::take_replaced(std::uint64_t before, Replacement* replacement) {
  if (replaced_.empty() || replaced_.front().at >= before) return false;
  *replacement = replaced_.front();
  replaced_.pop_front();
  return true;
}

// Moves what is not converted yet to the front of raw_ and reads on into
// the rest; false once the source has ended.
bool Utf8FileDecoder::refill() {
  if (ended_) return false;
  std::memmove(raw_.data(), raw_.data() + raw_at_, raw_size_ - raw_at_);
  raw_size_ -= raw_at_;
  raw_at_ = 0;
  const std::streamsize got = source_->sgetn(
      raw_.data() + raw_size_, static_cast<std::streamsize>(raw_.size() - raw_size_));
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  raw_size_ += static_cast<std::size_t>(got);
  return true;
}

// Converts from raw_ into [out, out + room); a character cut off where raw_
// ends is left for the next refill, unless the source has ended.
std::size_t Utf8FileDecoder::convert(char* out, std::size_t room) {
  const char* in = raw_.data() + raw_at_;
  std::size_t left = raw_size_ - raw_at_;
  char* o = out;
  while (left > 0) {
    const charset::Stop stop = converter_->convert(&in, &left, &o, &room);
    if (stop == charset::Stop::kDone || stop == charset::Stop::kOutputFull) break;
    if (stop == charset::Stop::kIncomplete && !ended_) break;
    if (room < replacement_.size()) break;
    std::size_t skip = 1;
    Why why = Why::kNotUtf8;
    if (stop == charset::Stop::kUnencodable) {
      skip = std::min(left, utf8_length(static_cast<unsigned char>(*in)));
      why = Why::kNoCode;
    }
    if (keep_replaced_)
      replaced_.push_back({window_at_ + static_cast<std::uint64_t>(o - window_.data()), why});
    std::memcpy(o, replacement_.data(), replacement_.size());
    o += replacement_.size();
    room -= replacement_.size();
    in += skip;
    left -= skip;
  }
  raw_at_ = static_cast<std::size_t>(in - raw_.data());
  return static_cast<std::size_t>(o - out);
}

Utf8FileDecoder::int_type Utf8FileDecoder::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!ready()) return traits_type::eof();
  window_at_ += static_cast<std::uint64_t>(egptr() - eback());
  setg(window_.data(), window_.data(), window_.data());
  for (;;) {
    // Fewer bytes than the longest character: read on first, unless the
    // source has ended.
    if (raw_size_ - raw_at_ < 4) refill();
    if (drop_mark_ && (raw_size_ - raw_at_ >= 3 || ended_)) {
      drop_mark_ = false;
      if (raw_size_ - raw_at_ >= 3 && std::memcmp(raw_.data() + raw_at_, "\xEF\xBB\xBF", 3) == 0)
        raw_at_ += 3;
    }
    if (drop_mark_) continue;
    const std::size_t n = convert(window_.data(), window_.size());
    if (n > 0) {
      setg(window_.data(), window_.data(), window_.data() + n);
      return traits_type::to_int_type(*gptr());
    }
    if (ended_ && raw_at_ == raw_size_) return traits_type::eof();
    // Nothing converted: what is left starts a character cut off where raw_
    // ends, and the converter may want more of it than the four bytes of the
    // longest character before it decides (the C library's takes F8 to FD
    // for the first bytes of five and six). Read on, or learn that the
    // source has ended: then those bytes are replaced.
    refill();
  }
}

Utf8FileDecoder::pos_type Utf8FileDecoder::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which) {
  if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in))
    return pos_type(off_type(-1));
  const pos_type at = source_->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (at == pos_type(off_type(-1))) return at;
  return at - static_cast<off_type>(raw_size_ - raw_at_);
}

// ---------------------------------------------------------------------------

namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The end of the run of ASCII bytes at p[i], looked at eight at a time (a
// data file is mostly ASCII); the bytes before n at most.
std::size_t ascii_run_end(const unsigned char* p, std::size_t i, std::size_t n) {
  for (; i + 8 <= n; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, p + i, 8);
    if (eight & 0x8080808080808080u) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// How many continuation bytes the UTF-8 character that `lead` (above 0x7F)
// begins takes, with the range of the first of them in `low` and `high`
// (the others take 0x80 to 0xBF); 0 when `lead` begins no character. The
// ranges rule out overlong forms, surrogates and code points past
// U+10FFFF, as the Unicode standard's table has it.
int utf8_continuations(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = 0x80, *high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) return 1;
  if (in_range(lead, 0xE0, 0xEF)) {
    if (lead == 0xE0) *low = 0xA0;
    if (lead == 0xED) *high = 0x9F;
    return 2;
  }
  if (in_range(lead, 0xF0, 0xF4)) {
    if (lead == 0xF0) *low = 0x90;
    if (lead == 0xF4) *high = 0x8F;
    return 3;
  }
  return 0;
}

}  // namespace

std::size_t first_not_gb18030(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      i = ascii_run_end(p, i, n);
      continue;
    }
    if (!in_range(p[i], 0x81, 0xFE) || i + 1 >= n) return i;
    if (in_range(p[i + 1], 0x40, 0x7E) || in_range(p[i + 1], 0x80, 0xFE)) {
      i += 2;
      continue;
    }
    if (!in_range(p[i + 1], 0x30, 0x39) || i + 3 >= n || !in_range(p[i + 2], 0x81, 0xFE) ||
        !in_range(p[i + 3], 0x30, 0x39))
      return i;
    // The four-byte codes run on in one count: those of the Basic
    // Multilingual Plane up to 84 31 A4 39, the other planes' from 90 30 81
    // 30 to E3 32 9A 35 (U+10000 to U+10FFFF).
    const unsigned long index =
        ((static_cast<unsigned long>(p[i] - 0x81) * 10 + (p[i + 1] - 0x30)) * 126 +
         (p[i + 2] - 0x81)) * 10 + (p[i + 3] - 0x30);
    const bool bmp = index <= 39419;
    const bool planes = index >= 189000 && index <= 189000 + 0xFFFFF;
    if (!bmp && !planes) return i;
    i += 4;
  }
  return std::string_view::npos;
}

std::size_t first_not_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      i = ascii_run_end(p, i, n);
      continue;
    }
    unsigned char low, high;
    const int more = utf8_continuations(p[i], &low, &high);
    if (more == 0 || i + more >= n || !in_range(p[i + 1], low, high)) return i;
    for (int k = 2; k <= more; ++k)
      if (!in_range(p[i + k], 0x80, 0xBF)) return i;
    i += 1 + more;
  }
  return std::string_view::npos;
}

bool Utf8Scan::take(const char* bytes, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < n && !bad_; ++i) {
    if (need_ == 0) {
      i = ascii_run_end(p, i, n);
      if (i == n) break;
    }
    const unsigned char b = p[i];
    if (need_ > 0) {
      if (!in_range(b, low_, high_)) {
        bad_ = true;
        break;
      }
      --need_;
      low_ = 0x80, high_ = 0xBF;
      continue;
    }
    non_ascii_ = true;
    need_ = utf8_continuations(b, &low_, &high_);
    if (need_ == 0) bad_ = true;
  }
  return !bad_;
}

std::string typed_to_gb18030(const std::string& utf8, bool* held) {
  std::stringbuf typed(utf8, std::ios::in);
  Utf8ToGb18030Buf converted(&typed);
  std::string text;
  using traits = std::char_traits<char>;
  for (auto c = converted.sbumpc(); !traits::eq_int_type(c, traits::eof());
       c = converted.sbumpc())
    text.push_back(traits::to_char_type(c));
  if (held) *held = !converted.unencodable_between(0, converted.position());
  return text;
}

}  // namespace encoding
