// The standard streams over descriptors, on every platform: what one read
// gives is handed on at once, the end of input is end of file, writes reach
// the descriptor when the stream is flushed or its buffer is full, and the
// screen clear is its escape sequences where standard output is no console.

#include "platform/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The test's own descriptors, as each platform's C library gives them.
#ifdef _WIN32
int make_pipe(int fds[2]) { return _pipe(fds, 1 << 16, _O_BINARY); }
int write_to(int fd, const std::string& bytes) {
  return _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
}
int read_from(int fd, char* to, unsigned room) { return _read(fd, to, room); }
void close_fd(int fd) { _close(fd); }
void rewind_fd(int fd) { _lseek(fd, 0, SEEK_SET); }
// A new file of the test's own, removed when it is closed.
int scratch_file() {
  char name[] = "tavrik-writer-XXXXXX";
  if (_mktemp_s(name, sizeof name) != 0) return -1;
  return _open(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY, 0600);
}
#else
int make_pipe(int fds[2]) { return ::pipe(fds); }
int write_to(int fd, const std::string& bytes) {
  return static_cast<int>(::write(fd, bytes.data(), bytes.size()));
}
int read_from(int fd, char* to, unsigned room) { return static_cast<int>(::read(fd, to, room)); }
void close_fd(int fd) { ::close(fd); }
void rewind_fd(int fd) { ::lseek(fd, 0, SEEK_SET); }
int scratch_file() {
  char name[] = "/tmp/tavrik-writer-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::unlink(name);
  return fd;
}
#endif

class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (make_pipe(fds) != 0) ADD_FAILURE() << "pipe";
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_fd(read_end);
    close_write();
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(write_to(write_end, bytes), static_cast<int>(bytes.size()));
  }
  void close_write() {
    if (write_end >= 0) close_fd(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

TEST(DescriptorReader, HandsOnEachReadAtOnceAndEndsWithTheInput) {
  Pipe pipe;
  console::DescriptorReader buf(pipe.read_end);
  std::istream in(&buf);
  // A line is handed on as soon as it is there: getline would wait for ever
  // if the reader waited to fill its buffer.
  pipe.write("data.txt\n");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "data.txt");
  pipe.write("4\n");
  unsigned n = 0;
  ASSERT_TRUE(in >> n);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(in.get(), '\n');

  pipe.close_write();
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
  EXPECT_TRUE(in.eof());
}

// What the file at `fd` holds, from its start.
std::string contents(int fd) {
  rewind_fd(fd);
  std::string bytes;
  char chunk[65536];
  for (int n; (n = read_from(fd, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<std::size_t>(n));
  return bytes;
}

TEST(DescriptorWriter, WritesWhatIsFlushedAndWhatIsLeftAtTheEnd) {
  const int fd = scratch_file();
  ASSERT_GE(fd, 0);
  {
    console::DescriptorWriter buf(fd);
    std::ostream out(&buf);
    out << "Tavrik$ ";
    EXPECT_EQ(contents(fd), "");  // held until flushed
    out << std::flush;
    EXPECT_EQ(contents(fd), "Tavrik$ ");
    out << std::string(100000, 'x') << "end";  // more than the buffer holds
    EXPECT_GT(contents(fd).size(), 8u);
    out << "!";
  }
  EXPECT_EQ(contents(fd), "Tavrik$ " + std::string(100000, 'x') + "end!");
  close_fd(fd);
}

// std::cin and std::cout go through the descriptors for the object's
// lifetime, and an exception while std::cin reads reaches the reader.
TEST(StandardStreams, PutsTheDescriptorsUnderTheStreamsAndBack) {
  std::streambuf* const old_in = std::cin.rdbuf();
  std::streambuf* const old_out = std::cout.rdbuf();
  {
    const console::StandardStreams streams;
    EXPECT_NE(std::cin.rdbuf(), old_in);
    EXPECT_NE(std::cout.rdbuf(), old_out);
    EXPECT_EQ(std::cin.exceptions(), std::ios::badbit);
  }
  EXPECT_EQ(std::cin.rdbuf(), old_in);
  EXPECT_EQ(std::cout.rdbuf(), old_out);
  EXPECT_EQ(std::cin.exceptions(), std::ios::goodbit);
}

// Where standard output is no console (here, a test's), the screen is
// cleared by the escape sequences: the cursor home, the screen erased.
TEST(ClearScreen, WritesTheEscapesAndFlushes) {
  std::ostringstream screen;
  std::streambuf* const old_out = std::cout.rdbuf(screen.rdbuf());
  console::clear_screen();
  std::cout.rdbuf(old_out);
  EXPECT_EQ(screen.str(), "\x1b[H\x1b[2J");
}

}  // namespace
