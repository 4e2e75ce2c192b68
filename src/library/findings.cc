#include "library/findings.h"

#include <cstring>

#include "util/encoding.h"

namespace {

constexpr std::size_t kRead = std::size_t{1} << 20;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The offset of the first byte at which no UTF-8 character starts, a
// character cut off by the end of `text` included; npos when there is none.
std::size_t first_not_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (in_range(b, 0xC2, 0xDF)) {
      length = 2;
    } else if (in_range(b, 0xE0, 0xEF)) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (in_range(b, 0xF0, 0xF4)) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (i + length > n || !in_range(p[i + 1], low, high)) return i;
    for (std::size_t k = 2; k < length; ++k)
      if (!in_range(p[i + k], 0x80, 0xBF)) return i;
    i += length;
  }
  return std::string_view::npos;
}

// The length of the GB18030 character that `text` begins with, as far as
// its bytes tell: 1, 2 or 4.
std::size_t gb18030_length(std::string_view text) {
  if (static_cast<unsigned char>(text[0]) < 0x80 || text.size() < 2) return 1;
  return in_range(static_cast<unsigned char>(text[1]), 0x30, 0x39) ? 4 : 2;
}

}  // namespace

Finding remark_finding(std::uint64_t line, Remark what, std::string_view text, unsigned number) {
  Finding finding;
  finding.kind = Finding::Kind::kRemark;
  finding.line = line;
  finding.remark = what;
  finding.number = number;
  std::size_t cut = 0;
  while (cut < text.size()) {
    const std::size_t next = cut + gb18030_length(text.substr(cut));
    if (next > Finding::kMostText) break;
    cut = next;
  }
  finding.text.assign(text.substr(0, std::min(cut, text.size())));
  if (cut < text.size()) finding.text += "...";
  return finding;
}

bool scan_text(const files::InputFile& file, const EncodingFound& found, const FindingSink& sink) {
  const bool utf8 = found.encoding != FileEncoding::kGbk;
  Finding finding;
  finding.line = 1;
  if (utf8) {
    finding.kind = Finding::Kind::kEncoding;
    finding.encoding = found.encoding;
    sink(finding);
  }
  if (found.mark) {
    finding.kind = Finding::Kind::kMark;
    sink(finding);
  }
  const auto first_bad = utf8 ? first_not_utf8 : encoding::first_not_gb18030;

  std::uint64_t line = 1;
  std::uint64_t passed = 0;  // bytes of the line before `carry`
  bool told = false;         // the line's bytes are told already
  std::string carry;         // a character cut off by the read, with what follows
  std::uint64_t crlf = 0, first_crlf = 0;
  bool last_cr = false;
  std::string bytes;
  // The mark of a UTF-8 file is no part of its first line.
  std::uint64_t at = utf8 && found.mark ? 3 : 0;
  const auto tell_bytes = [&](std::uint64_t column) {
    Finding bad;
    bad.kind = Finding::Kind::kNotText;
    bad.line = line;
    bad.column = column;
    bad.encoding = found.encoding;
    sink(bad);
    told = true;
  };
  for (;;) {
    if (!file.read_at(at, kRead, &bytes, nullptr)) return false;
    if (bytes.empty()) break;
    at += bytes.size();
    const bool more = bytes.size() == kRead;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
      const char* stop = nl ? nl : end;
      if (!told) {
        // Lines are looked at alone: '\n' is never part of a character.
        std::string_view stretch(p, static_cast<std::size_t>(stop - p));
        std::string joined;
        if (!carry.empty()) {
          joined = carry;
          joined.append(stretch);
          stretch = joined;
        }
        const std::size_t bad = first_bad(stretch);
        const bool complete = nl != nullptr || !more;
        if (bad == std::string_view::npos) {
          passed += stretch.size();
          carry.clear();
        } else if (!complete && stretch.size() - bad < 4) {
          // Perhaps only cut off by the read.
          passed += bad;
          carry.assign(stretch.substr(bad));
        } else {
          tell_bytes(passed + bad + 1);
          carry.clear();
        }
      }
      if (!nl) {
        last_cr = end > p && end[-1] == '\r';
        break;
      }
      const bool cr = nl > bytes.data() ? nl[-1] == '\r' : last_cr;
      if (cr && crlf++ == 0) first_crlf = line;
      ++line;
      passed = 0;
      told = false;
      carry.clear();
      p = nl + 1;
    }
  }
  if (!carry.empty() && !told) tell_bytes(passed + 1);
  if (crlf > 0) {
    Finding ends;
    ends.kind = Finding::Kind::kCrLf;
    ends.line = first_crlf;
    ends.count = crlf;
    sink(ends);
  }
  return true;
}
