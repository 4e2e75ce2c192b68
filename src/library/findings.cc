#include "library/findings.h"

#include <algorithm>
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
  const auto tell_bytes = [&](std::uint64_t line, std::uint64_t column) {
    Finding bad;
    bad.kind = Finding::Kind::kNotText;
    bad.line = line;
    bad.column = column;
    bad.encoding = found.encoding;
    sink(bad);
  };

  // The mark of a UTF-8 file is no part of its first line.
  const std::uint64_t start = utf8 && found.mark ? 3 : 0;
  // `buf` holds what the last stretch left, then the bytes read after it.
  std::string buf, bytes;
  std::uint64_t buf_at = start;  // the file offset of buf[0]
  std::uint64_t line = 1;        // the line that buf[0] stands in
  std::uint64_t passed = 0;      // the bytes of that line before buf[0]
  std::uint64_t told = 0;        // the last line whose bytes were told
  std::uint64_t crlf = 0, first_crlf = 0;
  std::uint64_t crlf_from = start;  // a CR before this offset was looked at
  std::uint64_t at = start;
  for (bool more = true; more;) {
    if (!file.read_at(at, kRead, &bytes, nullptr)) return false;
    at += bytes.size();
    more = bytes.size() == kRead;
    buf += bytes;
    if (buf.empty()) break;
    const char* const b = buf.data();
    const std::size_t size = buf.size();

    // The stretch looked at now, [0, end): up to the last line end, or
    // everything at the end of the file; a line longer than a read all but
    // its last three bytes, which may begin a character that the read cut.
    // Lines can be looked at together: '\n' is never part of a character.
    const std::size_t last_nl = more ? buf.rfind('\n') : std::string::npos;
    const bool inside_line = more && last_nl == std::string::npos;
    const std::size_t end = !more ? size : !inside_line ? last_nl + 1 : size > 3 ? size - 3 : 0;
    std::size_t keep = end;  // buf[keep, size) is looked at again with the next read

    // The line that position `counted` stands in, and where it begins.
    std::uint64_t ln = line;
    std::size_t counted = 0, ln_begin = 0;
    bool ln_continues = true;  // the line began before buf[0]
    for (std::size_t pos = 0; pos < end;) {
      const std::size_t k = first_bad(std::string_view(b + pos, end - pos));
      if (k == std::string_view::npos) break;
      const std::size_t i = pos + k;
      if (inside_line && end - i < 4) {
        keep = i;
        break;
      }
      while (const void* nl = std::memchr(b + counted, '\n', i - counted)) {
        ++ln;
        counted = static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1;
        ln_begin = counted;
        ln_continues = false;
      }
      counted = i;
      if (ln != told) {
        tell_bytes(ln, (ln_continues ? passed : 0) + (i - ln_begin) + 1);
        told = ln;
      }
      const void* nl = std::memchr(b + i, '\n', end - i);
      pos = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1 : end;
    }

    // CR LF: each CR but the last byte, once.
    for (const char* p = b; p < b + size - 1;) {
      p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(b + size - 1 - p)));
      if (!p) break;
      if (buf_at + static_cast<std::uint64_t>(p - b) >= crlf_from && p[1] == '\n' && crlf++ == 0)
        first_crlf = line + static_cast<std::uint64_t>(std::count(b, p, '\n'));
      ++p;
    }
    crlf_from = buf_at + size - 1;

    const std::size_t line_ends = static_cast<std::size_t>(std::count(b, b + keep, '\n'));
    if (line_ends > 0) {
      passed = keep - (buf.rfind('\n', keep - 1) + 1);
    } else {
      passed += keep;
    }
    line += line_ends;
    buf_at += keep;
    buf.erase(0, keep);
  }
  if (crlf > 0) {
    Finding ends;
    ends.kind = Finding::Kind::kCrLf;
    ends.line = first_crlf;
    ends.count = crlf;
    sink(ends);
  }
  return true;
}
