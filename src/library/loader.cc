#include "library/loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "library/data_file.h"
#include "library/library.h"
#include "library/worker_threads.h"
#include "platform/files.h"
#include "records/kinds.h"

namespace {

// How far past the place of a cut a record start is looked for.
constexpr std::size_t kLookFor = std::size_t{64} << 10;
// How often a helper tells how far it has come, in records.
constexpr std::uint64_t kPublishEvery = 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

// Reads `in` with read_item until it fails, as loading in order does;
// `records` counts on from the records read before.
void read_in_order(Library& m, LineFile& in, LoadObserver& progress,
                   std::uint64_t records) {
  do {
    m.read_item(in);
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

// One stretch of the file and what reading it alone gave. The helper that
// reads it owns `in` and `items` until it ends; `records` and `bytes` are
// read meanwhile by the progress line.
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
  // Set when the load ends early (the progress line threw): every helper
  // returns before its next record.
  std::atomic<bool> stop{false};
  // Pieces past the first one that was not taken are not needed.
  std::atomic<std::size_t> first_failed{SIZE_MAX};

  void failed(std::size_t index) {
    std::size_t first = first_failed.load();
    while (index < first && !first_failed.compare_exchange_weak(first, index)) {
    }
  }
  bool needed(std::size_t index) const {
    return !stop.load(std::memory_order_relaxed) &&
           first_failed.load(std::memory_order_relaxed) >= index;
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
    while (helpers.needed(index)) {
      // White space to the end: the word reader would fail here, in order
      // as well, or go on into the next piece, whose first word is a tag.
      if (!in.skip_space()) {
        taken = true;
        break;
      }
      piece.items.read_item(in);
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
    // Whatever the records' readers throw here (std::bad_alloc when memory
    // runs out, or another error of a read) only means that the piece is
    // not taken: reading in order comes to the same lines again, on the
    // calling thread, and lets whatever it throws there go to the caller.
    taken = false;
  }
  piece.records.store(records, std::memory_order_relaxed);
  piece.bytes.store(in.position() - piece.begin, std::memory_order_relaxed);
  if (!taken) helpers.failed(index);
}

// Where the pieces start: near equal shares of the file, each moved on to
// the next line that looks like a record's start. None when the plan or the
// file asks for reading in order, or no place to cut was found.
std::vector<std::uint64_t> plan_cuts(const files::InputFile& file, const LoadPlan& plan) {
  const std::uint64_t size = file.size();
  if (plan.threads < 2 || size < plan.smallest_parallel || !file.is_regular()) return {};
  std::vector<std::uint64_t> starts{0};
  for (unsigned i = 1; i < plan.threads; ++i) {
    const std::uint64_t share = size / plan.threads * i;
    if (share <= starts.back() + 2) continue;
    std::uint64_t start;
    if (record_start_after(file, share, &start) && start > starts.back() && start < size)
      starts.push_back(start);
  }
  if (starts.size() < 2) return {};
  return starts;
}

// The pieces that begin at `starts`, each with a stream of its own over the
// one open file. None when a stream cannot be opened.
std::vector<std::unique_ptr<Piece>> make_pieces(
    const std::shared_ptr<const files::InputFile>& file,
    const std::vector<std::uint64_t>& starts) {
  std::vector<std::unique_ptr<Piece>> pieces;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    auto piece = std::make_unique<Piece>();
    piece->begin = starts[i];
    piece->end = i + 1 < starts.size() ? starts[i + 1] : files::FileReader::kToEnd;
    piece->in = std::make_unique<LineFile>(file, piece->begin, piece->end);
    if (!*piece->in) return {};
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Reads every piece alone, each on a helper thread of its own, while the
// progress line adds up their records and bytes. Returns how many pieces,
// from the first, were taken. A piece whose thread cannot be started is not
// taken, and neither is any piece after it.
std::size_t read_pieces(std::vector<std::unique_ptr<Piece>>& pieces,
                        LoadObserver& progress) {
  Helpers helpers;
  // However this ends, the helpers are waited for; told to stop first when
  // the progress line throws.
  WorkerThreads workers([&helpers] { helpers.stop.store(true); });
  const std::size_t started = workers.start(
      pieces.size(), [&pieces, &helpers](std::size_t i) { read_alone(*pieces[i], i, helpers); });
  if (started < pieces.size()) helpers.failed(started);
  // The figures are read after each wait, so the last update, after every
  // helper has returned, has those of the whole read, however soon they
  // returned.
  bool all_returned;
  do {
    all_returned = workers.wait_for(kProgressEvery);
    std::uint64_t records = 0, bytes = 0;
    for (const auto& piece : pieces) {
      records += piece->records.load(std::memory_order_relaxed);
      bytes += piece->bytes.load(std::memory_order_relaxed);
    }
    progress.update(records, bytes);
  } while (!all_returned);
  workers.join();
  return std::min(helpers.first_failed.load(), pieces.size());
}

// What the pieces taken held: records and line feeds.
struct Joined {
  std::uint64_t records = 0;
  std::uint64_t line_feeds = 0;
};

// Moves the catalogues of the first `taken` pieces into `m`, in file order.
// Each of them was read to its end.
Joined join_pieces(Library& m, std::vector<std::unique_ptr<Piece>>& pieces, std::size_t taken) {
  Joined joined;
  for (std::size_t i = 0; i < taken; ++i) {
    joined.records += pieces[i]->records.load(std::memory_order_relaxed);
    joined.line_feeds += pieces[i]->in->line_feeds();
    m.take_items(pieces[i]->items);
  }
  return joined;
}

// Reads the file again in order, from the start of piece `from`, the first
// that was not taken: `whole` reads it from the file's start, and the
// stream of a later piece has been sent back to its start to read on to the
// file's end, numbering its lines on from those of the pieces before. The
// pieces go first, so that their memory is used again; the refusals go to
// `refusals` as reading in order gives them.
void reread_from(Library& m, LineFile& whole, std::vector<std::unique_ptr<Piece>> pieces,
                 std::size_t from, const Joined& before, const RefusalSink& refusals,
                 LoadObserver& progress) {
  std::unique_ptr<LineFile> rest = std::move(pieces[from]->in);
  pieces.clear();
  if (from == 0) return read_in_order(m, whole, progress, 0);
  rest->report_refusals(refusals);
  rest->number_lines_from(before.line_feeds + 1);
  read_in_order(m, *rest, progress, before.records);
}

}  // namespace

LoadObserver::~LoadObserver() {}

void LoadObserver::look_at(std::uint64_t records, std::uint64_t bytes) {
  last_bytes_ = bytes;
  look(records, bytes);
}

std::uint64_t LoadObserver::position_of(std::istream& in) const {
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return last_bytes_;
  const std::streamoff at = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (at < 0) return last_bytes_;
  return static_cast<std::uint64_t>(at);
}

LoadReport load_catalogue(Library& m, const std::shared_ptr<const files::InputFile>& file,
                          const RefusalSink& refusals, LoadObserver& progress,
                          const LoadPlan& plan) {
  // `whole` stays unread for reading in order; every piece has a stream of
  // its own over the same open file.
  LineFile whole(file, 0, files::FileReader::kToEnd);
  whole.report_refusals(refusals);
  std::vector<std::unique_ptr<Piece>> pieces = make_pieces(file, plan_cuts(*file, plan));
  if (pieces.empty()) {
    read_in_order(m, whole, progress, 0);
    return LoadReport();
  }

  LoadReport report;
  report.pieces = pieces.size();
  report.taken = read_pieces(pieces, progress);
  // The first piece not taken reads on to the file's end from its start; if
  // its stream cannot go back there, the whole file is read in order.
  if (report.taken > 0 && report.taken < pieces.size() &&
      !pieces[report.taken]->in->restart(pieces[report.taken]->begin,
                                         files::FileReader::kToEnd))
    report.taken = 0;
  const Joined joined = join_pieces(m, pieces, report.taken);
  if (report.taken < pieces.size())
    reread_from(m, whole, std::move(pieces), report.taken, joined, refusals, progress);
  return report;
}
