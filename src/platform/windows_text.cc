#include "platform/windows_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>

namespace windows_text {

namespace {

constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;

// Windows' own GB18030 where the system has it, else its GBK. GBK has no
// four-byte characters, which then decode to nothing and are encoded by no
// character.
UINT code_page() {
  static const UINT page = [] {
    wchar_t wide[2];
    // U+0080, the first four-byte character, tells a working GB18030.
    if (MultiByteToWideChar(kGb18030, MB_ERR_INVALID_CHARS, "\x81\x30\x81\x30", 4, wide, 2) ==
            1 &&
        wide[0] == 0x80)
      return kGb18030;
    return kGbk;
  }();
  return page;
}

}  // namespace

bool is_gb18030() { return code_page() == kGb18030; }

int decode(const char* bytes, int size, wchar_t* wide, int room) {
  const int n = MultiByteToWideChar(code_page(), MB_ERR_INVALID_CHARS, bytes, size, wide, room);
  return n > 0 ? n : 0;
}

int encode(const wchar_t* wide, int units, char* bytes, int room, bool exact) {
  // GB18030 encodes every character, but takes neither the flag against
  // look-alikes nor the question whether a default character was used; only
  // a lone surrogate has no bytes. GBK lacks many, and a character it lacks
  // must not turn into a look-alike.
  const bool gb18030 = is_gb18030();
  const DWORD flags = gb18030 ? (exact ? WC_ERR_INVALID_CHARS : 0) : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  const int n = WideCharToMultiByte(code_page(), flags, wide, units, bytes, room, nullptr,
                                    gb18030 ? nullptr : &defaulted);
  if (n <= 0 || (exact && defaulted)) return 0;
  return n;
}

bool to_wide(const std::string& bytes, std::wstring* wide) {
  wide->clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  const int size = static_cast<int>(bytes.size());
  const int n = decode(bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return decode(bytes.data(), size, &(*wide)[0], n) == n;
}

namespace {

// `wide` in the code page; false when it cannot be, or with `exact` when a
// character has no code there.
bool encoded(const std::wstring& wide, bool exact, std::string* bytes) {
  bytes->clear();
  if (wide.empty()) return true;
  if (wide.size() > INT_MAX) return false;
  const int units = static_cast<int>(wide.size());
  int n = encode(wide.data(), units, nullptr, 0, exact);
  if (n <= 0) return false;
  bytes->resize(static_cast<std::size_t>(n));
  n = encode(wide.data(), units, &(*bytes)[0], n, exact);
  if (n <= 0) {
    bytes->clear();
    return false;
  }
  bytes->resize(static_cast<std::size_t>(n));
  return true;
}

}  // namespace

bool to_text(const std::wstring& wide, std::string* bytes) { return encoded(wide, true, bytes); }

std::string shown(const std::wstring& wide) {
  std::string bytes;
  encoded(wide, false, &bytes);
  return bytes;
}

std::wstring wide_of_utf8(const char* utf8, std::size_t size) {
  if (size == 0 || size > INT_MAX) return std::wstring();
  std::wstring wide(size, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(size), &wide[0],
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return wide;
}

std::string utf8_of(const wchar_t* wide, std::size_t units) {
  if (units == 0 || units > INT_MAX / 3) return std::string();
  std::string utf8(units * 3, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), &utf8[0],
                                    static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return utf8;
}

std::string error_text(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_CANT_RESOLVE_FILENAME:
      return "Too many levels of symbolic links";
    case ERROR_IO_DEVICE:
      return "Input/output error";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L'.' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(error);
  return shown(message);
}

}  // namespace windows_text
