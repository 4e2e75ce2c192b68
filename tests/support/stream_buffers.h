// Stream buffers for the tests of the console's conversions: a sink that
// remembers what it held at each flush, and a source that hands on its input
// one put at a time, as a pipe does.
#ifndef TAVRIK_TESTS_SUPPORT_STREAM_BUFFERS_H_
#define TAVRIK_TESTS_SUPPORT_STREAM_BUFFERS_H_

#include <cstddef>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// A sink that remembers what it held each time it was flushed.
class Sink : public std::stringbuf {
 public:
  std::vector<std::string> flushed;

 protected:
  int sync() override {
    flushed.push_back(str());
    return 0;
  }
};

// A source that hands on what was put in it one put at a time, as one read
// of a pipe gives what one write put there; past the last put it is at its
// end, and a later read finds whatever was put since.
class ChunkSource : public std::streambuf {
 public:
  void put(const std::string& bytes) { chunks_.push_back(bytes); }
  // How many puts the reader has taken so far.
  std::size_t taken() const { return next_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ == chunks_.size()) return traits_type::eof();
    current_ = chunks_[next_++];
    setg(&current_[0], &current_[0], &current_[0] + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
  std::string current_;
};

#endif  // TAVRIK_TESTS_SUPPORT_STREAM_BUFFERS_H_
