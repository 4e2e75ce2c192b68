// What the console does alike on every platform: the screen clear's escape
// sequences, the command line's argv, and the buffers over a descriptor (the
// waiting, the signal safe points and the buffering) around the platform's
// one read and one write (read_some and write_some, in console_*.cc).
#include "platform/console.h"

#include <iostream>

#include "platform/console_internal.h"
#include "platform/signals.h"

namespace console {

void clear_screen() {
  if (internal::cleared_without_escapes()) return;
  // The cursor to the top left corner, then the whole screen erased.
  std::cout << "\x1b[H\x1b[2J" << std::flush;
}

void CommandLine::point_at_words() {
  pointers_.clear();
  for (const std::string& word : words_) pointers_.push_back(word.c_str());
  pointers_.push_back(nullptr);
}

DescriptorReader::DescriptorReader(int fd) : fd_(fd), buffer_(1 << 16) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

DescriptorReader::int_type DescriptorReader::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    signals::wait_for_input(fd_);
    std::size_t got = 0;
    switch (read_some(fd_, buffer_.data(), buffer_.size(), &got)) {
      case Read::kBytes:
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
      case Read::kAgain:
        continue;
      case Read::kHungUp:
        signals::terminal_hung_up();
        return traits_type::eof();
      case Read::kEnd:
        // A signal that came while the input ended wins over the end.
        signals::act_on_pending();
        return traits_type::eof();
    }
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
    // or nothing) and is acted on here; what is left is dropped.
    signals::act_on_pending();
    if (signals::ending()) return true;
    std::size_t put = 0;
    switch (write_some(fd_, p, static_cast<std::size_t>(end - p), &put)) {
      case Write::kPut:
        p += put;
        continue;
      case Write::kNoReader:
        signals::output_closed();
        return false;
      case Write::kHungUp:
        signals::terminal_hung_up();
        return false;
      case Write::kFailed:
        return false;
    }
  }
  return true;
}

}  // namespace console
