#include "platform/console.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/console_internal.h"

namespace console {

bool internal::cleared_without_escapes() { return false; }

bool is_terminal(Stream stream) {
  const int fd = stream == Stream::kInput    ? STDIN_FILENO
                 : stream == Stream::kOutput ? STDOUT_FILENO
                                             : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

Text text_of(Stream) { return Text::kLocale; }

namespace {

// Whether `fd` is a terminal that has hung up (its window closed, its
// connection dropped): poll says POLLHUP for it, which it never says for a
// terminal whose user only typed the end of input. A pipe or a socket says
// POLLHUP at its ordinary end, so this asks only devices: isatty() itself
// fails on a terminal that hung up.
bool hung_up(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  pollfd wait = {fd, POLLIN, 0};
  return ::poll(&wait, 1, 0) == 1 && (wait.revents & POLLHUP) != 0;
}

}  // namespace

DescriptorReader::Read DescriptorReader::read_some(int fd, char* to, std::size_t room,
                                                   std::size_t* got) {
  const ssize_t n = ::read(fd, to, room);
  if (n > 0) {
    *got = static_cast<std::size_t>(n);
    return Read::kBytes;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return Read::kAgain;
  // A hung-up terminal reads as the end of input (or fails with EIO).
  return hung_up(fd) ? Read::kHungUp : Read::kEnd;
}

DescriptorWriter::Write DescriptorWriter::write_some(int fd, const char* p, std::size_t n,
                                                     std::size_t* put) {
  *put = 0;
  const ssize_t written = ::write(fd, p, n);
  if (written >= 0) {
    *put = static_cast<std::size_t>(written);
    return Write::kPut;
  }
  if (errno == EINTR) return Write::kPut;
  if (errno == EPIPE) return Write::kNoReader;
  // A hung-up terminal fails every write with EIO.
  return hung_up(fd) ? Write::kHungUp : Write::kFailed;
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
  point_at_words();
}

}  // namespace console
