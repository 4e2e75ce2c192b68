#include "library/file_encoding.h"

#include <cstdint>
#include <string>

#include "util/encoding.h"

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

// The first read is small: a GBK file shows that it is no UTF-8 at its
// first Chinese character. Only a file of UTF-8 or of ASCII alone is read to
// its end.
constexpr std::size_t kFirstRead = std::size_t{64} << 10;
constexpr std::size_t kRead = std::size_t{1} << 20;

bool lower_equal(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Whether the bytes of `file` from its start are all UTF-8, `bytes` holding
// its first kFirstRead already; whether one of them is above 0x7F in
// `non_ascii`. Reads on only while every byte so far is UTF-8; false when
// the file cannot be read to its end (the load then says why).
bool all_utf8(const files::InputFile& file, std::string& bytes, bool* non_ascii) {
  encoding::Utf8Scan scan;
  std::uint64_t at = 0;
  std::size_t asked = kFirstRead;
  // Read on while the reads come back full: fewer bytes only at the end.
  while (scan.take(bytes.data(), bytes.size())) {
    at += bytes.size();
    if (bytes.size() < asked) break;
    asked = kRead;
    if (!file.read_at(at, asked, &bytes, nullptr)) return false;
  }
  *non_ascii = scan.saw_non_ascii();
  return scan.all_utf8();
}

}  // namespace

bool read_as_named(std::string_view name, ReadAs* as) {
  if (lower_equal(name, "gbk")) {
    *as = ReadAs::kGbk;
    return true;
  }
  if (lower_equal(name, "utf-8")) {
    *as = ReadAs::kUtf8;
    return true;
  }
  return false;
}

std::string not_utf8_warning(const std::string& name) {
  return name + ": bytes that are not UTF-8 are read as U+FFFD, and a save writes U+FFFD in "
                "their place";
}

const char* encoding_name(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kGbk: return "GBK";
    case FileEncoding::kUtf8: return "UTF-8";
    case FileEncoding::kUtf8WithMark: return "UTF-8 with a byte-order mark";
  }
  return "";
}

EncodingFound find_encoding(const files::InputFile& file, ReadAs as) {
  EncodingFound found;
  std::string bytes;
  if (!file.read_at(0, kFirstRead, &bytes, nullptr)) return found;
  found.mark = bytes.compare(0, kMark.size(), kMark) == 0;
  switch (as) {
    case ReadAs::kGbk:
      return found;
    case ReadAs::kUtf8: {
      found.encoding = found.mark ? FileEncoding::kUtf8WithMark : FileEncoding::kUtf8;
      bool non_ascii;
      found.not_utf8 = !all_utf8(file, bytes, &non_ascii);
      return found;
    }
    case ReadAs::kFound:
      break;
  }
  if (found.mark) {
    found.encoding = FileEncoding::kUtf8WithMark;
    return found;
  }
  bool non_ascii;
  if (all_utf8(file, bytes, &non_ascii) && non_ascii) found.encoding = FileEncoding::kUtf8;
  return found;
}
