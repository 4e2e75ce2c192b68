#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "platform/console_encoding.h"
#include "platform/signals.h"

namespace console {

void clear_screen() { std::cout << "\x1b[H\x1b[2J" << std::flush; }

bool is_terminal(Stream stream) {
  const int fd = stream == Stream::kInput    ? STDIN_FILENO
                 : stream == Stream::kOutput ? STDOUT_FILENO
                                             : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

DescriptorReader::DescriptorReader(int fd) : fd_(fd), buffer_(1 << 16) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

DescriptorReader::int_type DescriptorReader::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    signals::wait_for_input(fd_);
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
      return traits_type::to_int_type(*gptr());
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return traits_type::eof();
  }
}

DescriptorWriter::DescriptorWriter(int fd) : fd_(fd), buffer_(1 << 16) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorWriter::~DescriptorWriter() { drain(); }

DescriptorWriter::int_type DescriptorWriter::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorWriter::sync() { return drain() ? 0 : -1; }

bool DescriptorWriter::drain() {
  if (pptr() == pbase()) return true;
  const char* p = pbase();
  const char* const end = pptr();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  while (p < end) {
    // A signal caught while a write was blocked interrupts it (part written,
    // or EINTR) and is acted on here; what is left is dropped.
    signals::act_on_pending();
    if (signals::ending()) return true;
    const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(end - p));
    if (n > 0) {
      p += n;
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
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
