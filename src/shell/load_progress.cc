#include "shell/load_progress.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "platform/console.h"

namespace console {

namespace {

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
    : LoadObserver(kCallsPerLook, kBytesPerLook),
      output_(std::move(output)),
      file_size_(file_size) {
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
  look_again(kNever, kNever);
}

void LoadProgress::look(std::uint64_t records, std::uint64_t bytes) {
  if (!active_) {
    stop();  // a count that ran all the way down from kNever
    return;
  }
  look_again(kCallsPerLook, bytes < kNever - kBytesPerLook ? bytes + kBytesPerLook : kNever);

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
