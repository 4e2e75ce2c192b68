// Loading the data file into the catalogue at start, for the shell. The
// result is always that of calling read_item on the whole file until it
// fails. A large file is cut into pieces at lines that look like the start
// of a record, and the pieces are read at the same time on helper threads,
// each into a catalogue of its own, which are then joined in file order. A
// piece is taken only when reading it alone is reading it in order: it
// printed nothing (no refusal) and ended between two records. From the first
// piece that is not, the rest of the file is read again, in order, on the
// calling thread.
#ifndef TAVRIK_LIBRARY_LOADER_H_
#define TAVRIK_LIBRARY_LOADER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "library/library.h"
#include "library/worker_threads.h"
#include "platform/files.h"
#include "platform/load_progress.h"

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
// one open file. `progress` is told the records and bytes read so far.
// Refusals are printed on standard output in file order, as reading in
// order prints them.
LoadReport load_catalogue(Library& m, const std::shared_ptr<const files::InputFile>& file,
                          console::LoadProgress& progress,
                          const LoadPlan& plan = LoadPlan());

#endif  // TAVRIK_LIBRARY_LOADER_H_
