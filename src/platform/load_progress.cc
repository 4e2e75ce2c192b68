#include "platform/load_progress.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

#include "platform/console.h"

namespace console {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Goes back to the start of the line, and clears from the cursor to its end.
constexpr std::string_view kReturn = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

}  // namespace

LoadProgress::Output LoadProgress::standard_error() {
  Output output;
  output.is_terminal = is_terminal(Stream::kError);
  output.now = [] { return Clock::now(); };
  // A progress line is not worth failing a load for: a failed write is
  // left unsaid.
  output.write = [](std::string_view bytes) {
    std::cerr.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cerr.flush();
    std::cerr.clear();
  };
  return output;
}

LoadProgress::LoadProgress(std::uint64_t file_size, Output output)
    : output_(std::move(output)), file_size_(file_size) {
  if (output_.is_terminal) {
    active_ = true;
    started_ = output_.now();
  } else {
    stop();
  }
}

LoadProgress::~LoadProgress() { finish(); }

void LoadProgress::finish() {
  if (shown_) {
    std::string erase(kReturn);
    erase += kEraseToEnd;
    output_.write(erase);
    shown_ = false;
  }
  stop();
}

void LoadProgress::stop() {
  active_ = false;
  calls_left_ = kNever;
  look_at_bytes_ = kNever;
}

void LoadProgress::look(std::uint64_t records, std::uint64_t bytes) {
  if (!active_) {
    stop();  // a count that ran all the way down from kNever
    return;
  }
  last_bytes_ = bytes;
  calls_left_ = kCallsPerLook;
  look_at_bytes_ = bytes < kNever - kBytesPerLook ? bytes + kBytesPerLook
                                                  : kNever;

  const Clock::time_point now = output_.now();
  if (now - started_ < kQuietFor) return;
  if (shown_ && now - drawn_at_ < kRedrawEvery) return;

  // A load that goes back over part of the file shows the most it had come
  // to until it passes that: the figures never fall.
  most_records_ = std::max(most_records_, records);
  most_bytes_ = std::max(most_bytes_, bytes);
  std::string line(kReturn);
  line += text(most_records_, most_bytes_, file_size_);
  line += kEraseToEnd;
  output_.write(line);
  shown_ = true;
  drawn_at_ = now;
}

std::uint64_t LoadProgress::position_of(std::istream& in) {
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return last_bytes_;
  const std::streamoff at =
      buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (at < 0) return last_bytes_;
  return static_cast<std::uint64_t>(at);
}

std::string LoadProgress::text(std::uint64_t records, std::uint64_t bytes,
                               std::uint64_t file_size) {
  std::string line = "載入中：";
  line += std::to_string(records);
  line += " 條記錄";
  if (file_size != 0) {
    std::uint64_t percent = 100;
    if (bytes < file_size) {
      percent = file_size <= kNever / 100 ? bytes * 100 / file_size
                                          : bytes / (file_size / 100);
      if (percent > 99) percent = 99;  // not all read yet
    }
    line += "（";
    line += std::to_string(percent);
    line += "%）";
  }
  return line;
}

}  // namespace console
