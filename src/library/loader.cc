#include "library/loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "library/data_file.h"
#include "platform/files.h"
#include "platform/processors.h"
#include "records/kinds.h"

unsigned LoadPlan::default_threads() {
  return std::min(processors::available(), kMostThreads);
}

namespace {

// How far past the place of a cut a record start is looked for.
constexpr std::size_t kLookFor = std::size_t{64} << 10;
// How often a helper tells how far it has come, in records.
constexpr std::uint64_t kPublishEvery = 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

// Reads `in` with read_item until it fails, as loading in order does;
// `records` counts on from the records read before.
void read_in_order(Library& m, LineFile& in, console::LoadProgress& progress,
                   std::uint64_t records) {
  do {
    m.read_item(in, false);
    progress.update(++records, in);
  } while (in);
}

// The first place past `from` (at least 2) that looks like the start of a
// record, in a file written by the program: a line that begins with a tag
// right after an empty line. False when there is none within kLookFor, or
// the file cannot be read there.
bool record_start_after(const files::InputFile& file, std::uint64_t from,
                        std::uint64_t* start) {
  std::string bytes;
  if (!file.read_at(from - 2, kLookFor, &bytes, nullptr)) return false;
  const std::string_view view = bytes;
  for (std::size_t at = view.find("\n\n"); at != std::string_view::npos;
       at = view.find("\n\n", at + 1)) {
    if (starts_with_tag(view.substr(at + 2))) {
      *start = from + at;
      return true;
    }
  }
  return false;
}

// One stretch of the file and what reading it alone gave.
struct Piece {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;  // kToEnd for the last piece
  std::unique_ptr<LineFile> in;
  Library items;
  std::atomic<std::uint64_t> records{0};
  std::atomic<std::uint64_t> bytes{0};
};

// What the helpers share with the thread that waits for them.
struct Helpers {
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = 0;
  // Pieces past the first one that was not taken are not needed.
  std::atomic<std::size_t> first_failed{SIZE_MAX};

  void failed(std::size_t index) {
    std::size_t first = first_failed.load();
    while (index < first && !first_failed.compare_exchange_weak(first, index)) {
    }
  }
};

// Reads `piece` into its own catalogue. It is taken when reading it alone
// was reading it in order: nothing was refused, and unless it is the last
// piece, it ended between two records; otherwise it is marked as failed.
void read_alone(Piece& piece, std::size_t index, Helpers& helpers) {
  LineFile& in = *piece.in;
  const bool last = piece.end == files::FileReader::kToEnd;
  in.set_quiet();
  bool taken = false;
  std::uint64_t records = 0;
  try {
    for (;;) {
      if (helpers.first_failed.load(std::memory_order_relaxed) < index) break;
      // White space to the end: the word reader would fail here, in order
      // as well, or go on into the next piece, whose first word is a tag.
      if (!in.skip_space()) {
        taken = true;
        break;
      }
      piece.items.read_item(in, false);
      if (++records % kPublishEvery == 0) {
        piece.records.store(records, std::memory_order_relaxed);
        piece.bytes.store(in.position() - piece.begin, std::memory_order_relaxed);
      }
      if (in.refused()) break;
      // A read that reached the piece's end could have read on past it.
      if (in.eof() && !last) break;
      // Only the end of the file ends the last piece inside a record.
      if (!in) {
        taken = last;
        break;
      }
    }
  } catch (...) {
    taken = false;
  }
  piece.records.store(records, std::memory_order_relaxed);
  piece.bytes.store(in.position() - piece.begin, std::memory_order_relaxed);
  if (!taken) helpers.failed(index);
  std::lock_guard<std::mutex> lock(helpers.mutex);
  --helpers.running;
  helpers.finished.notify_all();
}

}  // namespace

LoadReport load_catalogue(Library& m, const std::shared_ptr<const files::InputFile>& file,
                          console::LoadProgress& progress, const LoadPlan& plan) {
  LoadReport report;
  LineFile in(file, 0, files::FileReader::kToEnd);
  const std::uint64_t size = file->size();
  if (plan.threads < 2 || size < plan.smallest_parallel || !file->is_regular()) {
    read_in_order(m, in, progress, 0);
    return report;
  }

  // Where the pieces start: near equal shares of the file, each moved on to
  // the next line that looks like a record's start.
  std::vector<std::uint64_t> starts{0};
  for (unsigned i = 1; i < plan.threads; ++i) {
    const std::uint64_t share = size / plan.threads * i;
    if (share <= starts.back() + 2) continue;
    std::uint64_t start;
    if (record_start_after(*file, share, &start) && start > starts.back() && start < size)
      starts.push_back(start);
  }
  if (starts.size() < 2) {
    read_in_order(m, in, progress, 0);
    return report;
  }

  // Every piece has a stream of its own over the one open file; `in` stays
  // unread for reading in order.
  std::vector<std::unique_ptr<Piece>> pieces;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    auto piece = std::make_unique<Piece>();
    piece->begin = starts[i];
    piece->end = i + 1 < starts.size() ? starts[i + 1] : files::FileReader::kToEnd;
    piece->in = std::make_unique<LineFile>(file, piece->begin, piece->end);
    if (!*piece->in) {
      read_in_order(m, in, progress, 0);
      return report;
    }
    pieces.push_back(std::move(piece));
  }

  Helpers helpers;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    {
      std::lock_guard<std::mutex> lock(helpers.mutex);
      ++helpers.running;
    }
    try {
      threads.emplace_back(read_alone, std::ref(*pieces[i]), i, std::ref(helpers));
    } catch (const std::system_error&) {
      // No thread for this piece: it and the rest are read in order.
      std::lock_guard<std::mutex> lock(helpers.mutex);
      --helpers.running;
      helpers.failed(i);
      break;
    }
  }
  // However this ends, the threads are waited for; told to stop first when
  // the progress line throws.
  struct Joiner {
    Helpers& helpers;
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::thread& thread : threads) {
        if (!thread.joinable()) continue;
        helpers.first_failed.store(0);
        thread.join();
      }
    }
  };
  {
    Joiner joiner{helpers, threads};
    std::unique_lock<std::mutex> lock(helpers.mutex);
    while (helpers.running > 0) {
      helpers.finished.wait_for(lock, kProgressEvery);
      std::uint64_t records = 0, bytes = 0;
      for (const auto& piece : pieces) {
        records += piece->records.load(std::memory_order_relaxed);
        bytes += piece->bytes.load(std::memory_order_relaxed);
      }
      progress.update(records, bytes);
    }
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
  }

  // Joined in file order, up to the first piece that was not taken; from
  // there on the file is read again in order, which prints its refusals.
  std::size_t failed = std::min(helpers.first_failed.load(), pieces.size());
  // The stream of the first piece not taken reads on to the file's end; if
  // it cannot go back to its start, the whole file is read in order.
  if (failed > 0 && failed < pieces.size() &&
      !pieces[failed]->in->restart(pieces[failed]->begin, files::FileReader::kToEnd))
    failed = 0;
  report.pieces = pieces.size();
  report.taken = failed;
  std::uint64_t records = 0;
  for (std::size_t i = 0; i < failed; ++i) {
    records += pieces[i]->records.load(std::memory_order_relaxed);
    m.take_items(pieces[i]->items);
  }
  if (failed == pieces.size()) return report;
  // What the pieces from there on read goes first, so that its memory is
  // used again; the failed piece's stream reads on.
  std::unique_ptr<LineFile> rest = std::move(pieces[failed]->in);
  pieces.clear();
  read_in_order(m, failed == 0 ? in : *rest, progress, records);
  return report;
}
