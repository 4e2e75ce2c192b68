#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cwchar>
#include <iostream>
#include <string>

#include "platform/console_internal.h"
#include "platform/signals.h"
#include "platform/windows_text.h"

// A Windows console is written with WriteConsoleW and read with
// ReadConsoleW, whatever its code page, and handed on as UTF-8: the shell's
// console encoding converts it from and to the program's GB18030 as it does
// for a UTF-8 terminal elsewhere. A redirected standard stream is read and
// written as bytes, in binary mode, so that a pipe carries exactly what the
// program writes on Linux.

namespace console {

namespace {

// Whether standard output is a console that takes escape sequences; known
// once StandardStreams has looked.
bool output_is_console = false;
bool output_takes_escapes = false;

HANDLE handle_of(Stream stream) {
  return GetStdHandle(stream == Stream::kInput    ? STD_INPUT_HANDLE
                      : stream == Stream::kOutput ? STD_OUTPUT_HANDLE
                                                  : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

HANDLE handle_of_fd(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The length of the longest prefix of [p, p + n) that ends on a UTF-8
// character boundary (the rest waits for its last bytes).
std::size_t complete_utf8(const char* p, std::size_t n) {
  std::size_t start = n;
  // A character is at most four bytes: look back for its lead byte.
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto byte = static_cast<unsigned char>(p[n - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    start = n - back;
    const std::size_t need = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return back >= need ? n : start;
  }
  return n;
}

// UTF-8 in, wide characters out to a console. Standard output takes nothing
// once a caught signal is being acted on; standard error always does.
class ConsoleUtf8Sink : public std::streambuf {
 public:
  ConsoleUtf8Sink(HANDLE console, bool is_output) : console_(console), is_output_(is_output) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  ~ConsoleUtf8Sink() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  // Writes every complete character held and keeps the rest.
  bool drain() {
    const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t ready = complete_utf8(pbase(), held);
    bool ok = true;
    if (is_output_) signals::act_on_pending();
    if (ready > 0 && !(is_output_ && signals::ending())) {
      const std::wstring wide = windows_text::wide_of_utf8(pbase(), ready);
      const wchar_t* p = wide.data();
      DWORD left = static_cast<DWORD>(wide.size());
      while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console_, p, left, &written, nullptr) || written == 0) {
          ok = false;
          break;
        }
        p += written;
        left -= written;
      }
    }
    const std::size_t rest = held - ready;
    for (std::size_t i = 0; i < rest; ++i) buffer_[i] = pbase()[ready + i];
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(rest));
    return ok;
  }

  HANDLE console_;
  bool is_output_;
  char buffer_[4096];
};

// Wide characters in from a console, UTF-8 out, a line at a time as the
// console's line editing hands them on. Enter (CR LF) becomes one line feed;
// Ctrl-Z as the first character of a line is the end of input, as the
// Windows convention has it (and a later read asks the console again).
class ConsoleUtf8Source : public std::streambuf {
 public:
  explicit ConsoleUtf8Source(HANDLE console) : console_(console) { setg(bytes_, bytes_, bytes_); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      signals::wait_for_input(0);
      wchar_t wide[1024];
      std::size_t kept = 0;
      if (high_surrogate_) wide[kept++] = high_surrogate_;
      high_surrogate_ = 0;
      DWORD got = 0;
      const BOOL read = ReadConsoleW(console_, wide + kept, static_cast<DWORD>(512 - kept), &got,
                                     nullptr);
      // A read cancelled for a console control event fails, or ends with
      // nothing: act on the event (not every system says why the read
      // failed).
      if (!read || got == 0) signals::act_on_pending();
      if (!read) {
        if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
        return traits_type::eof();
      }
      // Ctrl-C in the middle of a line ends the read with nothing.
      if (got == 0) continue;
      std::size_t n = kept + got;
      if (at_line_start_ && wide[kept] == 0x1A) return traits_type::eof();
      // A character cut in two waits for its second half.
      if (wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) high_surrogate_ = wide[--n];
      std::wstring line;
      // A CR that ended the last read is Enter's only if an LF follows it.
      if (pending_cr_ && n > 0 && wide[0] != L'\n') line.push_back(L'\r');
      pending_cr_ = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (wide[i] == L'\r' && i + 1 == n) {
          pending_cr_ = true;
        } else if (!(wide[i] == L'\r' && wide[i + 1] == L'\n')) {
          line.push_back(wide[i]);
        }
      }
      if (line.empty()) continue;
      at_line_start_ = line.back() == L'\n';
      const std::string utf8 = windows_text::utf8_of(line.data(), line.size());
      if (utf8.empty() || utf8.size() > sizeof bytes_) continue;
      utf8.copy(bytes_, utf8.size());
      setg(bytes_, bytes_, bytes_ + utf8.size());
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  HANDLE console_;
  bool at_line_start_ = true;
  bool pending_cr_ = false;
  wchar_t high_surrogate_ = 0;
  // 512 UTF-16 units make at most 1536 bytes of UTF-8.
  char bytes_[2048];
};

// Clears the screen buffer through the console's calls, for a console that
// takes no escape sequences.
void clear_console(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home = {0, 0};
  DWORD done;
  FillConsoleOutputCharacterW(console, L' ', cells, home, &done);
  FillConsoleOutputAttribute(console, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(console, home);
}

}  // namespace

bool internal::cleared_without_escapes() {
  if (!output_is_console || output_takes_escapes) return false;
  std::cout.flush();
  clear_console(handle_of(Stream::kOutput));
  return true;
}

bool is_terminal(Stream stream) { return is_console(handle_of(stream)); }

Text text_of(Stream stream) { return is_terminal(stream) ? Text::kUtf8 : Text::kBytes; }

DescriptorReader::Read DescriptorReader::read_some(int fd, char* to, std::size_t room,
                                                   std::size_t* got) {
  DWORD n = 0;
  if (ReadFile(handle_of_fd(fd), to, static_cast<DWORD>(room), &n, nullptr) && n > 0) {
    *got = n;
    return Read::kBytes;
  }
  // Cancelled for a console control event: act on it.
  signals::act_on_pending();
  if (n == 0 && GetLastError() == ERROR_OPERATION_ABORTED) return Read::kAgain;
  // The end of a file or of a pipe (ERROR_BROKEN_PIPE), or an error.
  return Read::kEnd;
}

DescriptorWriter::Write DescriptorWriter::write_some(int fd, const char* p, std::size_t n,
                                                     std::size_t* put) {
  DWORD written = 0;
  const BOOL ok = WriteFile(handle_of_fd(fd), p, static_cast<DWORD>(n), &written, nullptr);
  *put = written;
  if (ok) return Write::kPut;
  switch (GetLastError()) {
    case ERROR_OPERATION_ABORTED:
      // Cancelled for a console control event: the caller acts on it.
      return Write::kPut;
    // A pipe whose reader has gone: Windows says the pipe is being closed,
    // wine (over a Unix pipe) that nobody is on its other end.
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
      return Write::kNoReader;
    default:
      return Write::kFailed;
  }
}

StandardStreams::StandardStreams() {
  // Redirected streams carry bytes: no CR added before a line feed, none
  // taken away, no Ctrl-Z read as the end of a file.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);

  const HANDLE input = handle_of(Stream::kInput);
  if (is_console(input)) {
    in_ = std::make_unique<ConsoleUtf8Source>(input);
  } else {
    in_ = std::make_unique<DescriptorReader>(0);
  }
  const HANDLE output = handle_of(Stream::kOutput);
  output_is_console = is_console(output);
  if (output_is_console) {
    DWORD mode = 0;
    GetConsoleMode(output, &mode);
    output_takes_escapes =
        SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    out_ = std::make_unique<ConsoleUtf8Sink>(output, true);
  } else {
    out_ = std::make_unique<DescriptorWriter>(1);
  }
  const HANDLE error = handle_of(Stream::kError);
  if (is_console(error)) {
    err_ = std::make_unique<ConsoleUtf8Sink>(error, false);
    old_err_ = std::cerr.rdbuf(err_.get());
  }
  old_in_ = std::cin.rdbuf(in_.get());
  old_out_ = std::cout.rdbuf(out_.get());
  std::cin.exceptions(std::ios::badbit);
}

StandardStreams::~StandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::cin.exceptions(std::ios::goodbit);
  std::cin.rdbuf(old_in_);
  std::cout.rdbuf(old_out_);
  if (err_) std::cerr.rdbuf(old_err_);
}

CommandLine::CommandLine(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    // The C runtime's narrow words, in the ANSI code page, are all there is.
    words_.assign(argv, argv + argc);
    text_ = Text::kBytes;
  } else {
    for (int i = 0; i < count; ++i) {
      words_.push_back(windows_text::utf8_of(wide[i], wcslen(wide[i])));
    }
    text_ = Text::kUtf8;
  }
  if (wide) LocalFree(wide);
  point_at_words();
}

}  // namespace console
