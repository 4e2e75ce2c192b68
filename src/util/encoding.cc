#include "util/encoding.h"

#include <algorithm>
#include <cstring>
#include <sstream>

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
