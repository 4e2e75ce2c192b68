// Writing every record of the catalogue into the saved file's stream, for
// the save command. A large catalogue is written in batches of records: each
// batch is made into its text on one of several threads while the stream
// takes the batches before it, in order. The bytes are always those of
// calling write on every record in turn; when memory runs out for the
// batches, the save is made again in turn.
#ifndef TAVRIK_LIBRARY_CATALOGUE_WRITER_H_
#define TAVRIK_LIBRARY_CATALOGUE_WRITER_H_

#include <cstddef>
#include <functional>
#include <list>
#include <ostream>
#include <string>

#include "library/file_encoding.h"
#include "library/library_item.h"
#include "library/worker_threads.h"
#include "platform/files.h"

struct WritePlan {
  // Threads making batches; 1 writes every record straight into the stream.
  unsigned threads = WorkerThreads::default_count();
  std::size_t batch = 2048;  // records
};

// Writes the records of `items`, in list order, into `out`. Once `out` has
// failed, the rest may or may not be written. An exception from making a
// batch is thrown here, once every thread has stopped.
void write_catalogue(std::ostream& out, const std::list<Library_item>& items,
                     const WritePlan& plan = WritePlan());

// The same in `encoding`: for UTF-8 the text converted from GB18030 (bytes
// that decode to no character become U+FFFD), after the mark for
// kUtf8WithMark; for GBK the bytes of write_catalogue. A conversion that
// cannot be had, or a sink that fails, fails `out`.
void write_catalogue(std::ostream& out, const std::list<Library_item>& items,
                     FileEncoding encoding, const WritePlan& plan = WritePlan());

// Writes what the items of [first, last) become into `out`. Called on
// several threads at once, each time with a range and a stream of its own.
using RangeWriter = std::function<void(std::ostream& out, std::list<Library_item>::const_iterator first,
                                       std::list<Library_item>::const_iterator last)>;

// Writes into `out`, in list order, what `write_range` makes of `items`, in
// batches made on `plan.threads` threads as write_catalogue makes them (the
// same order, failures and exceptions): another format of the catalogue.
void write_in_batches(std::ostream& out, const std::list<Library_item>& items,
                      const RangeWriter& write_range, const WritePlan& plan = WritePlan());

// Saves `items` to `path` through files::replace_file (its safety and its
// refusals; `loaded` as there), written with `plan`. When memory runs out
// meanwhile, the same file is tried once more with the records written in
// turn on this thread, which takes no memory for batches. False, with
// `reason`, when the file could not be written, "PATH: out of memory" when
// memory ran out both times; the file is then left as it was.
// The file is written in `encoding`.
bool save_catalogue(const std::string& path, const std::list<Library_item>& items,
                    std::string* reason, const files::FileStamp* loaded = nullptr,
                    const WritePlan& plan = WritePlan(),
                    FileEncoding encoding = FileEncoding::kGbk);

#endif  // TAVRIK_LIBRARY_CATALOGUE_WRITER_H_
