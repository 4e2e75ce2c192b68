#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "platform/console_encoding.h"

namespace console {

void clear_screen() { std::cout << "\x1b[H\x1b[2J" << std::flush; }

bool is_terminal(Stream stream) {
  const int fd = stream == Stream::kInput    ? STDIN_FILENO
                 : stream == Stream::kOutput ? STDOUT_FILENO
                                             : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

DescriptorReader::Read DescriptorReader::read_some(int fd, char* to, std::size_t room,
                                                   std::size_t* got) {
  const ssize_t n = ::read(fd, to, room);
  if (n > 0) {
    *got = static_cast<std::size_t>(n);
    return Read::kBytes;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return Read::kAgain;
  return Read::kEnd;
}

bool DescriptorWriter::write_some(int fd, const char* p, std::size_t n, std::size_t* put) {
  const ssize_t written = ::write(fd, p, n);
  if (written < 0) {
    *put = 0;
    return errno == EINTR;
  }
  *put = static_cast<std::size_t>(written);
  return true;
}

StandardStreams::StandardStreams()
    : in_(std::make_unique<DescriptorReader>(STDIN_FILENO)),
      out_(std::make_unique<DescriptorWriter>(STDOUT_FILENO)),
      old_in_(std::cin.rdbuf(in_.get())),
      old_out_(std::cout.rdbuf(out_.get())) {
  // std::cerr keeps the C library's unbuffered stderr.
  std::cin.exceptions(std::ios::badbit);
}

StandardStreams::~StandardStreams() {
  std::cout.flush();
  std::cin.exceptions(std::ios::goodbit);
  std::cin.rdbuf(old_in_);
  std::cout.rdbuf(old_out_);
}

CommandLine::CommandLine(int argc, char** argv) : words_(argv, argv + argc) {
  for (const std::string& word : words_) pointers_.push_back(word.c_str());
  pointers_.push_back(nullptr);
}

bool console_is_utf8() {
  return locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace console
