// Loading the data file into the catalogue (Library::load). The result is
// always that of calling read_item on the whole file until it fails. A large
// file is cut into pieces at lines that look like the start of a record, and
// the pieces are read at the same time on helper threads, each into a
// catalogue of its own, which are then joined in file order. A piece is
// taken only when reading it alone is reading it in order: it refused
// nothing and ended between two records. From the first piece that is not,
// the rest of the file is read again, in order, on the calling thread.
#ifndef TAVRIK_LIBRARY_LOADER_H_
#define TAVRIK_LIBRARY_LOADER_H_

#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <string>

#include "library/data_file.h"
#include "library/worker_threads.h"
#include "platform/files.h"

class Library;

// What a load tells of how far it has come (the shell's progress line). The
// loader calls update() after every record, which costs a decrement and a
// comparison: only when the count of updates runs out, or the bytes read
// pass a mark, does it call look(), where the observer does its work and
// sets the next count and mark (look_again).
class LoadObserver {
 public:
  virtual ~LoadObserver();

  // `records` loaded so far, `bytes` of the file consumed so far.
  void update(std::uint64_t records, std::uint64_t bytes) {
    if (--calls_left_ != 0 && bytes < look_at_bytes_) return;
    look_at(records, bytes);
  }

  // The same, for a load that reads `in`: its position is asked only when
  // the count runs out, since asking a file stream where it is costs a
  // system call. The stream's state is never changed: the position comes
  // from its buffer, not from tellg(), which would set failbit on a stream
  // at its end.
  void update(std::uint64_t records, std::istream& in) {
    if (--calls_left_ != 0) return;
    look_at(records, position_of(in));
  }

 protected:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  // The first look comes at update number `calls`, or once `bytes` are
  // read.
  LoadObserver(std::uint64_t calls, std::uint64_t bytes)
      : calls_left_(calls), look_at_bytes_(bytes) {}

  // Called when the count runs out or the mark is passed, with the figures
  // of that update; a position that the stream could not tell is the last
  // one known.
  virtual void look(std::uint64_t records, std::uint64_t bytes) = 0;

  // The next look comes `calls` updates from now, or once `bytes` are read
  // (kNever and kNever: never again).
  void look_again(std::uint64_t calls, std::uint64_t bytes) {
    calls_left_ = calls;
    look_at_bytes_ = bytes;
  }

 private:
  void look_at(std::uint64_t records, std::uint64_t bytes);
  std::uint64_t position_of(std::istream& in) const;

  std::uint64_t calls_left_;
  std::uint64_t look_at_bytes_;
  std::uint64_t last_bytes_ = 0;
};

// An observer that never looks: for a load that shows no progress.
class NoLoadProgress final : public LoadObserver {
 public:
  NoLoadProgress() : LoadObserver(kNever, kNever) {}

 private:
  void look(std::uint64_t, std::uint64_t) override { look_again(kNever, kNever); }
};

struct LoadPlan {
  // Threads reading pieces; 1 reads the file in order.
  unsigned threads = WorkerThreads::default_count();
  // Files smaller than this are read in order.
  std::uint64_t smallest_parallel = std::uint64_t{4} << 20;
};

// How a load went: the pieces the file was cut into (1 when it was read in
// order) and how many of them, from the first, were taken as read alone.
struct LoadReport {
  std::size_t pieces = 1;
  std::size_t taken = 0;
};

// Loads `file`, open and unread, into `m`; every part of the load reads that
// one open file. The refusals go to `refusals` in file order, with their
// lines' numbers, as reading in order gives them. `progress` is told the
// records and bytes read so far.
LoadReport load_catalogue(Library& m, const std::shared_ptr<const files::InputFile>& file,
                          const RefusalSink& refusals, LoadObserver& progress,
                          const LoadPlan& plan = LoadPlan());

#endif  // TAVRIK_LIBRARY_LOADER_H_
