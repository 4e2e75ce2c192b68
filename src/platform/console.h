// The console as the rest of the program sees it: clearing the screen, the
// end of standard input, whether a standard stream is a terminal, standard
// input and output as the program's streams read and write them, and what
// text they and the command line carry.
// What all platforms share is in console.cc; everything here that depends on
// the platform lives in console_posix.cc and console_win32.cc, so a port
// touches one place.
#ifndef TAVRIK_PLATFORM_CONSOLE_H_
#define TAVRIK_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <exception>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace console {

// Thrown when standard input can deliver nothing more and the dialogue would
// otherwise wait or ask again for ever. Only the program's entry point catches
// it; the run then ends with exit status 1 and writes and saves nothing more.
class InputEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "end of input"; }
};

// Clears the screen: writes ESC [ H ESC [ 2 J to standard output and flushes,
// whether or not the output is a terminal. (A Windows console that cannot
// take escape sequences is cleared through the console's own calls.)
void clear_screen();

enum class Stream { kInput, kOutput, kError };

// Whether the standard stream is a terminal (not a file or a pipe).
bool is_terminal(Stream stream);

// What a standard stream carries as StandardStreams hands it on, or the
// command line's words as CommandLine does.
enum class Text {
  // The bytes as they come, in the encoding that the locale names: every
  // stream and the command line on POSIX systems.
  kLocale,
  // UTF-8: on Windows a console, read and written as wide characters, and
  // the wide command line.
  kUtf8,
  // The bytes as they come, whatever the locale: on Windows a redirected
  // stream, and the narrow command line where the wide one is not to be had.
  kBytes,
};
Text text_of(Stream stream);

// An input buffer over a file descriptor (which stays the caller's). Each
// refill waits for input at a signal safe point (signals::wait_for_input)
// and hands on at once whatever one read gives. The end of input, or a
// failed read, is end of file for the stream, once a signal caught
// meanwhile has been acted on; a later read tries again. A terminal that
// hung up ends the run as SIGHUP does (signals::terminal_hung_up).
class DescriptorReader : public std::streambuf {
 public:
  explicit DescriptorReader(int fd);

 protected:
  int_type underflow() override;

 private:
  enum class Read { kBytes, kAgain, kEnd, kHungUp };
  // One read of the descriptor into [to, to + room), the platform's: kBytes
  // with *got bytes; kAgain when a signal interrupted it; kHungUp when the
  // descriptor is a terminal that hung up; kEnd at the end of input or on
  // another error.
  static Read read_some(int fd, char* to, std::size_t room, std::size_t* got);

  int fd_;
  std::vector<char> buffer_;
};

// An output buffer over a file descriptor (which stays the caller's),
// written out when the stream is flushed or the buffer is full. Every write
// is a signal safe point (signals::act_on_pending), so nothing reaches the
// descriptor once a caught signal is being acted on. A write that finds no
// reader left (a closed pipe) ends the run through signals::output_closed,
// one that finds its terminal hung up through signals::terminal_hung_up;
// any other failed write fails the stream.
class DescriptorWriter : public std::streambuf {
 public:
  explicit DescriptorWriter(int fd);
  ~DescriptorWriter() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  enum class Write { kPut, kFailed, kNoReader, kHungUp };
  bool drain();
  // One write of the platform's from [p, p + n): kPut with *put bytes, 0
  // when a signal interrupted it; kNoReader when the descriptor is a pipe
  // whose reader has gone; kHungUp when it is a terminal that hung up;
  // kFailed on another error.
  static Write write_some(int fd, const char* p, std::size_t n, std::size_t* put);

  int fd_;
  std::vector<char> buffer_;
};

// For the lifetime of the object, std::cin reads standard input and
// std::cout writes standard output through the buffers above, and an
// exception thrown while std::cin reads (memory running out) reaches the
// caller. On Windows a console (not a redirected stream) is read and written
// as wide characters instead, std::cerr too, handed on as UTF-8 (text_of
// says kUtf8). main() makes one, before the console's encoding is chosen;
// the destructor flushes and puts the former buffers back.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  std::unique_ptr<std::streambuf> in_, out_, err_;  // err_ may be null
  std::streambuf* old_in_ = nullptr;
  std::streambuf* old_out_ = nullptr;
  std::streambuf* old_err_ = nullptr;
};

// The command line's words, the program's name first, as text() says. On
// POSIX systems argv as it stands; on Windows the wide command line
// (CommandLineToArgvW), each word converted from UTF-16 to UTF-8, so that
// Chinese words arrive whatever the system's ANSI code page.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int argc() const { return static_cast<int>(words_.size()); }
  const char* const* argv() const { return pointers_.data(); }
  Text text() const { return text_; }

 private:
  // Points argv() at the words.
  void point_at_words();

  std::vector<std::string> words_;
  std::vector<const char*> pointers_;  // into words_, then a null
  Text text_ = Text::kLocale;
};

}  // namespace console

#endif  // TAVRIK_PLATFORM_CONSOLE_H_
