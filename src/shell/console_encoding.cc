/*
 * Decides which standard streams carry UTF-8 and puts converting buffers between those streams and
 * their former ones. The default constructor asks the platform about each stream, falling back on
 * the locale variables where the stream follows the locale, and hands three flags to the
 * constructor that does the installing. Command-line arguments go through a separate function that
 * touches no stream.
 */
#include "shell/console_encoding.h"

#include <cstdlib>
#include <iostream>

namespace {

// Folds only A to Z, by hand, so the result does not depend on the locale in force.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool codeset_is_utf8(std::string_view locale_name) {
  // language[_territory][.codeset][@modifier]
  locale_name = locale_name.substr(0, locale_name.find('@'));
  // The modifier is already cut off, so "en_US.ISO-8859-1@UTF-8" yields the codeset "ISO-8859-1"
  // and is refused. A bare "UTF-8" has no dot and is refused too.
  const std::size_t dot = locale_name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = locale_name.substr(dot + 1);
  return same_letters(codeset, "utf-8") || same_letters(codeset, "utf8");
}

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang})
    if (value != nullptr && *value != '\0') return codeset_is_utf8(value);
  return false;
}

bool is_utf8(console::Text text) {
  switch (text) {
    case console::Text::kUtf8:
      return true;
    case console::Text::kLocale:
      return locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    case console::Text::kBytes:
      break;
  }
  return false;
}

ConsoleEncoding::ConsoleEncoding()
    : ConsoleEncoding(is_utf8(console::text_of(console::Stream::kInput)),
                      is_utf8(console::text_of(console::Stream::kOutput)),
                      is_utf8(console::text_of(console::Stream::kError))) {}

ConsoleEncoding::ConsoleEncoding(bool utf8) : ConsoleEncoding(utf8, utf8, utf8) {}

ConsoleEncoding::ConsoleEncoding(bool in, bool out, bool err) {
  using encoding::Gb18030ToUtf8Buf;
  using encoding::Utf8ToGb18030Buf;
  // Built as locals first: if one is not ready, no stream has been switched yet and the message
  // below still goes through the former buffer of std::cerr.
  auto out_buf = out ? std::make_unique<Gb18030ToUtf8Buf>(std::cout.rdbuf()) : nullptr;
  auto err_buf = err ? std::make_unique<Gb18030ToUtf8Buf>(std::cerr.rdbuf()) : nullptr;
  auto in_buf = in ? std::make_unique<Utf8ToGb18030Buf>(std::cin.rdbuf()) : nullptr;
  if ((out_buf && !out_buf->ready()) || (err_buf && !err_buf->ready()) ||
      (in_buf && !in_buf->ready())) {
    std::cerr << "tavrik: no conversion between GB18030 and UTF-8 is to be had; "
                 "the console gets GBK bytes unchanged"
              << std::endl;
    return;
  }
  out_ = std::move(out_buf);
  err_ = std::move(err_buf);
  in_ = std::move(in_buf);
  // rdbuf() clears a stream's state but keeps its tie.
  if (out_) old_out_ = std::cout.rdbuf(out_.get());
  if (err_) old_err_ = std::cerr.rdbuf(err_.get());
  if (in_) old_in_ = std::cin.rdbuf(in_.get());
}

// The members are destroyed after this body, so each stream must be off its converting buffer by
// then. finish() comes before the switch back, while the converter is still in place.
ConsoleEncoding::~ConsoleEncoding() {
  if (in_) std::cin.rdbuf(old_in_);
  if (err_) {
    err_->finish();
    std::cerr.rdbuf(old_err_);
  }
  if (out_) {
    out_->finish();
    std::cout.rdbuf(old_out_);
  }
}

std::vector<std::string> arguments_as_text(int argc, const char* const* argv, bool utf8,
                                           std::vector<bool>* held) {
  std::vector<std::string> result;
  if (held) held->clear();
  for (int i = 1; i < argc; ++i) {
    // Stays true when nothing is converted, so unchanged arguments count as held. Entry 0 of both
    // vectors belongs to argv[1].
    bool whole = true;
    result.push_back(utf8 ? encoding::typed_to_gb18030(argv[i], &whole) : std::string(argv[i]));
    if (held) held->push_back(whole);
  }
  return result;
}
