// The console's character set. The program's texts, its stored data and its
// files are GBK bytes; a console that takes UTF-8 gets them converted at the
// console boundary and nowhere else: what std::cout receives is decoded as
// GB18030 (the superset of GBK) and written on in UTF-8, and what is typed is
// read in UTF-8 and handed to std::cin in GB18030. A stream is UTF-8 when the
// platform hands it on so (a Windows console), or when it carries the
// locale's bytes (every stream on POSIX systems) and the locale names the
// UTF-8 codeset; every other stream sees the bytes unchanged. main() uses it.
#ifndef TAVRIK_SHELL_CONSOLE_ENCODING_H_
#define TAVRIK_SHELL_CONSOLE_ENCODING_H_

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "util/encoding.h"

// True when the codeset of a locale name such as "zh_CN.UTF-8@x" (the part
// after the first '.', up to an '@' if there is one) is "UTF-8" or "utf8" in
// any letter case. The locale need not be installed.
bool codeset_is_utf8(std::string_view locale_name);

// Decides from the values of LC_ALL, LC_CTYPE and LANG (null when unset): the
// first of them that is set and not empty names the console's locale. False
// when none is.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// Whether text that the platform hands on as `text` is UTF-8: always for
// kUtf8; for kLocale when this process's LC_ALL, LC_CTYPE and LANG make it so
// (locale_is_utf8); never for kBytes.
bool is_utf8(console::Text text);

// For the lifetime of the object, each of std::cout and std::cerr that is
// to be converted writes through a Gb18030ToUtf8Buf into its former buffer,
// and std::cin, when it is to be converted, reads its former buffer through
// a Utf8ToGb18030Buf; std::cin stays tied to std::cout, so a prompt is on
// the screen before an answer is awaited. The destructor converts and
// flushes what is held and puts the former buffers back. When no conversion
// is to be had, it says so on standard error and nothing changes.
class ConsoleEncoding {
 public:
  // Converts each standard stream that is UTF-8 (is_utf8 of console::text_of).
  ConsoleEncoding();
  // Converts all three streams when `utf8` is true, none otherwise.
  explicit ConsoleEncoding(bool utf8);
  ConsoleEncoding(bool in, bool out, bool err);
  ~ConsoleEncoding();
  ConsoleEncoding(const ConsoleEncoding&) = delete;
  ConsoleEncoding& operator=(const ConsoleEncoding&) = delete;

  // Whether any stream is converted.
  bool converting() const { return in_ || out_ || err_; }

 private:
  std::unique_ptr<encoding::Gb18030ToUtf8Buf> out_;
  std::unique_ptr<encoding::Gb18030ToUtf8Buf> err_;
  std::unique_ptr<encoding::Utf8ToGb18030Buf> in_;
  std::streambuf* old_out_ = nullptr;
  std::streambuf* old_err_ = nullptr;
  std::streambuf* old_in_ = nullptr;
};

// The command line's arguments after the program's name (argv[1] on), as
// the program holds text: with `utf8`, each converted as typed text is on its
// way to std::cin (from UTF-8 to GB18030, bytes that are not UTF-8 kept),
// unchanged otherwise. `held`, when given, gets for each whether it is the
// text given: false where a character had no code (encoding::
// typed_to_gb18030).
std::vector<std::string> arguments_as_text(int argc, const char* const* argv, bool utf8,
                                           std::vector<bool>* held = nullptr);

#endif  // TAVRIK_SHELL_CONSOLE_ENCODING_H_
