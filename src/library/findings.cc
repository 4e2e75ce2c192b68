#include "library/findings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/worker_threads.h"

#include "util/encoding.h"

namespace {

constexpr std::size_t kRead = std::size_t{1} << 20;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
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

namespace {

// What scanning one stretch of the file found, its lines numbered from the
// stretch's first.
struct Part {
  std::uint64_t begin = 0;
  std::uint64_t end = files::FileReader::kToEnd;
  std::vector<Finding> found;  // the bytes that are not text
  std::uint64_t line_ends = 0;
  std::uint64_t crlf = 0, first_crlf = 0;
  bool read = false;  // read to its end
};

// Scans [part.begin, part.end) of `file`, which begins a line, as far as a
// read succeeds.
void scan_part(const files::InputFile& file, FileEncoding encoding, Part& part) {
  const bool utf8 = encoding != FileEncoding::kGbk;
  const auto first_bad = utf8 ? encoding::first_not_utf8 : encoding::first_not_gb18030;
  // `buf` holds what the last stretch left, then the bytes read after it.
  std::string buf, bytes;
  std::uint64_t buf_at = part.begin;  // the file offset of buf[0]
  std::uint64_t line = 1;             // the line that buf[0] stands in
  std::uint64_t passed = 0;           // the bytes of that line before buf[0]
  std::uint64_t told = 0;             // the last line whose bytes were told
  std::uint64_t crlf_from = part.begin;  // a CR before this offset was looked at
  std::uint64_t at = part.begin;
  for (bool more = true; more;) {
    const std::size_t asked =
        static_cast<std::size_t>(std::min<std::uint64_t>(kRead, part.end - at));
    if (asked == 0) break;
    if (!file.read_at(at, asked, &bytes, nullptr)) return;
    at += bytes.size();
    more = bytes.size() == asked && at < part.end;
    buf += bytes;
    if (buf.empty()) break;
    const char* const b = buf.data();
    const std::size_t size = buf.size();

    // The stretch looked at now, [0, end): up to the last line end, or
    // everything at the end of the part; a line longer than a read all but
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
        Finding bad;
        bad.kind = Finding::Kind::kNotText;
        bad.line = ln;
        bad.column = (ln_continues ? passed : 0) + (i - ln_begin) + 1;
        bad.encoding = encoding;
        part.found.push_back(bad);
        told = ln;
      }
      const void* nl = std::memchr(b + i, '\n', end - i);
      pos = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1 : end;
    }

    // CR LF: each CR but the last byte, once.
    for (const char* p = b; p < b + size - 1;) {
      p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(b + size - 1 - p)));
      if (!p) break;
      if (buf_at + static_cast<std::uint64_t>(p - b) >= crlf_from && p[1] == '\n' &&
          part.crlf++ == 0)
        part.first_crlf = line + static_cast<std::uint64_t>(std::count(b, p, '\n'));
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
  part.line_ends = line - 1;
  part.read = true;
}

// Where the parts of a scan begin: near equal shares of a large regular
// file, each moved on past the next line end; [start] alone otherwise.
std::vector<Part> plan_parts(const files::InputFile& file, std::uint64_t start) {
  constexpr std::uint64_t kSmallest = std::uint64_t{8} << 20;
  std::vector<Part> parts(1);
  parts[0].begin = start;
  const std::uint64_t size = file.size();
  const unsigned threads = WorkerThreads::default_count();
  if (threads < 2 || size < kSmallest || !file.is_regular()) return parts;
  std::string bytes;
  for (unsigned i = 1; i < threads; ++i) {
    const std::uint64_t share = size / threads * i;
    if (share <= parts.back().begin || !file.read_at(share, 1 << 16, &bytes, nullptr)) continue;
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string::npos || share + nl + 1 >= size) continue;
    parts.back().end = share + nl + 1;
    parts.emplace_back();
    parts.back().begin = share + nl + 1;
  }
  return parts;
}

}  // namespace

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
  // The mark of a UTF-8 file is no part of its first line. A large file is
  // scanned in parts on helper threads; a part whose thread did not start,
  // or whose scan ran out of memory, is scanned here.
  std::vector<Part> parts = plan_parts(file, utf8 && found.mark ? 3 : 0);
  std::vector<char> failed(parts.size(), 0);
  if (parts.size() > 1) {
    WorkerThreads helpers([] {});
    const std::size_t started = helpers.start(parts.size(), [&](std::size_t i) {
      try {
        scan_part(file, found.encoding, parts[i]);
      } catch (...) {
        failed[i] = 1;
      }
    });
    helpers.join();
    for (std::size_t i = started; i < parts.size(); ++i) failed[i] = 1;
  } else {
    failed[0] = 1;
  }
  std::uint64_t before = 0, crlf = 0, first_crlf = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    if (failed[i]) {
      part = Part{part.begin, part.end, {}, 0, 0, 0, false};
      scan_part(file, found.encoding, part);
    }
    if (!part.read) return false;
    for (Finding& f : part.found) {
      f.line += before;
      sink(f);
    }
    if (part.crlf > 0 && crlf == 0) first_crlf = before + part.first_crlf;
    crlf += part.crlf;
    before += part.line_ends;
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
