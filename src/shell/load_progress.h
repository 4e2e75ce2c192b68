// A one-line progress indicator for loading a large data file, for the
// shell's run: the loader's observer (library/loader.h). It shows nothing
// unless standard error is a terminal and the load has already taken
// kQuietFor; then it writes, on standard error, how many records are loaded
// and how much of the file has been read, and redraws that line at most once
// every kRedrawEvery. finish() (and the destructor) erases the line. Standard
// output is never touched.
//
// update() is meant to be called after every record: it costs a decrement
// and a comparison, and only every kCallsPerLook calls, or after another
// kBytesPerLook bytes, does it look at the clock.
//
// The text is the program's GBK, written to std::cerr, which the console
// layer converts as it converts standard output.
#ifndef TAVRIK_SHELL_LOAD_PROGRESS_H_
#define TAVRIK_SHELL_LOAD_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/loader.h"

namespace console {

class LoadProgress : public LoadObserver {
 public:
  using Clock = std::chrono::steady_clock;

  // Where the indicator goes and how it tells time. standard_error() gives
  // the real ones; tests put in their own.
  struct Output {
    bool is_terminal = false;                      // is the target a terminal
    std::function<Clock::time_point()> now;        // a monotonic clock
    std::function<void(std::string_view)> write;   // writes bytes as they are
  };

  // Whether standard error is a terminal, the steady clock, and std::cerr.
  static Output standard_error();

  static constexpr std::chrono::milliseconds kQuietFor{500};
  static constexpr std::chrono::milliseconds kRedrawEvery{250};
  static constexpr std::uint32_t kCallsPerLook = 4096;
  static constexpr std::uint64_t kBytesPerLook = std::uint64_t{1} << 20;

  // Starts timing a load of a file of `file_size` bytes (0 when unknown: the
  // line then shows the records only).
  explicit LoadProgress(std::uint64_t file_size,
                        Output output = standard_error());
  ~LoadProgress() override;
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;

  // update(), from LoadObserver: `records` loaded so far, `bytes` of the
  // file consumed so far, or the position of the stream being loaded. Figures
  // lower than ones shown before (a load that reads part of the file again)
  // leave the line at the higher ones.

  // Erases the line if one was shown; after that nothing more is shown.
  // Calling it again does nothing.
  void finish();

  // Whether the line is on the screen now.
  bool showing() const { return shown_; }

  // The line's text without the carriage return and the erase: for example
  // "載入中：123456 條記錄（42%）", or without the percentage when
  // `file_size` is 0. The percentage never passes 100.
  static std::string text(std::uint64_t records, std::uint64_t bytes,
                          std::uint64_t file_size);

 private:
  void look(std::uint64_t records, std::uint64_t bytes) override;
  void stop();

  Output output_;
  std::uint64_t file_size_;
  Clock::time_point started_;
  Clock::time_point drawn_at_{};
  std::uint64_t most_records_ = 0;
  std::uint64_t most_bytes_ = 0;
  bool active_ = false;
  bool shown_ = false;
};

}  // namespace console

#endif  // TAVRIK_SHELL_LOAD_PROGRESS_H_
