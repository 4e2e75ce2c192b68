// The standard streams over descriptors: what one read gives is handed on at
// once, the end of input is end of file, and writes reach the descriptor when
// the stream is flushed or its buffer is full.

#include "platform/console.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace {

class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close(read_end);
    close_write();
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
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
  std::string bytes;
  char chunk[65536];
  off_t at = 0;
  for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n)
    bytes.append(chunk, static_cast<std::size_t>(n));
  return bytes;
}

TEST(DescriptorWriter, WritesWhatIsFlushedAndWhatIsLeftAtTheEnd) {
  char name[] = "/tmp/tavrik-writer-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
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
  close(fd);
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

}  // namespace
