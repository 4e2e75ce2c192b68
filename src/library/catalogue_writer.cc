#include "library/catalogue_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
#include <vector>

#include "library/file_reasons.h"
#include "util/encoding.h"
#include "library/worker_threads.h"

namespace {

// A stream buffer that keeps what is written to it, growing as needed. Its
// room is not filled in advance, so that what it never uses costs no memory.
class TextBuffer : public std::streambuf {
 public:
  const char* data() const { return pbase(); }
  std::size_t size() const { return static_cast<std::size_t>(pptr() - pbase()); }
  void clear() { setp(storage_.get(), storage_.get() + capacity_); }
  // Takes room for `bytes` now, on the calling thread, so that a batch of
  // that size costs its maker no allocation.
  void reserve(std::size_t bytes) {
    if (bytes > capacity_) grow(bytes - size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    grow(1);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) grow(static_cast<std::size_t>(n));
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

 private:
  // Makes room for `more` bytes past what is kept.
  void grow(std::size_t more) {
    const std::size_t used = size();
    const std::size_t capacity = std::max(2 * capacity_, used + more + 4096);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (used > 0) std::memcpy(bigger.get(), storage_.get(), used);
    storage_ = std::move(bigger);
    capacity_ = capacity;
    clear();
    pbump(static_cast<int>(used));
  }

  std::unique_ptr<char[]> storage_;
  std::size_t capacity_ = 0;
};

using Position = std::list<Library_item>::const_iterator;

// Room for a record's text in a batch: more than most records take (about
// 75 bytes); a batch that needs more grows its room as it is made.
constexpr std::size_t kUsualRecordBytes = 128;

// The batches in making and the stream's progress through them. Batch b is
// made in slot b % slots.size(), once the stream has taken batch b - slots.
// The list is cut into batches as they are taken up: each maker walks its
// batch's records from where the one before ended, so that the list is
// walked once for the cutting, spread over the makers, and each batch's
// records are fresh in its maker's cache when it writes them.
struct Batches {
  // Set before the makers start, then only read.
  std::size_t count = 0;  // batches
  std::size_t batch = 0;  // records in each but the last
  Position end;
  const RangeWriter* write_range;
  struct Slot {
    // Written by the maker of the slot's batch before it sets `ready`, read
    // by the stream after it sees `ready`.
    TextBuffer text;
    std::size_t batch = 0;  // guarded by mutex
    bool ready = false;     // guarded by mutex
    // The slot's batch made, the slot free again, or everything stopping:
    // each wakes only the two threads that may wait on this slot.
    std::condition_variable changed;
  };
  std::vector<Slot> slots;

  // Where the next batch to be taken up starts.
  std::mutex cut_mutex;
  std::size_t next_to_make = 0;  // guarded by cut_mutex
  Position cut;                  // guarded by cut_mutex

  std::mutex mutex;
  std::size_t taken = 0;         // guarded by mutex; batches the stream has taken
  bool stop = false;             // guarded by mutex
  std::exception_ptr error;      // guarded by mutex

  Slot& slot_of(std::size_t b) { return slots[b % slots.size()]; }
  // With `mutex` held.
  void stop_all() {
    stop = true;
    for (Slot& slot : slots) slot.changed.notify_all();
  }
};

void write_records(std::ostream& out, Position first, Position last) {
  for (Position it = first; it != last; ++it) it->record()->write(out);
}

void make_batches(Batches& batches) {
  for (;;) {
    std::size_t b;
    Position first, last;
    {
      std::lock_guard<std::mutex> lock(batches.cut_mutex);
      if (batches.next_to_make == batches.count) return;
      b = batches.next_to_make++;
      first = batches.cut;
      last = b + 1 < batches.count ? std::next(first, batches.batch) : batches.end;
      batches.cut = last;
    }
    {
      std::unique_lock<std::mutex> lock(batches.mutex);
      if (batches.stop) return;
      batches.slot_of(b).changed.wait(lock, [&] {
        return batches.stop || batches.taken + batches.slots.size() > b;
      });
      if (batches.stop) return;
    }
    Batches::Slot& slot = batches.slot_of(b);
    try {
      slot.text.clear();
      std::ostream text(&slot.text);
      (*batches.write_range)(text, first, last);
    } catch (...) {
      // Whatever making the text throws (std::bad_alloc as the buffer
      // grows, or an error of a record's write) must not leave the thread,
      // which would end the process: it goes to the caller, who throws it
      // once every thread has stopped.
      std::lock_guard<std::mutex> lock(batches.mutex);
      if (!batches.error) batches.error = std::current_exception();
      batches.stop_all();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(batches.mutex);
      slot.batch = b;
      slot.ready = true;
    }
    slot.changed.notify_all();
  }
}

// Writes the batches into `out` in order as they are made, until the last
// one or until the makers stop.
void take_batches(std::ostream& out, Batches& batches) {
  for (std::size_t b = 0; b < batches.count; ++b) {
    Batches::Slot& slot = batches.slot_of(b);
    {
      std::unique_lock<std::mutex> lock(batches.mutex);
      slot.changed.wait(lock, [&] { return batches.stop || (slot.ready && slot.batch == b); });
      if (batches.stop) return;
    }
    out.write(slot.text.data(), static_cast<std::streamsize>(slot.text.size()));
    {
      std::lock_guard<std::mutex> lock(batches.mutex);
      slot.ready = false;
      ++batches.taken;
      // A stream that failed takes nothing more.
      if (!out) batches.stop_all();
    }
    // Batch b + slots may now be made here.
    slot.changed.notify_all();
  }
}

}  // namespace

void write_catalogue(std::ostream& out, const std::list<Library_item>& items,
                     const WritePlan& plan) {
  write_in_batches(out, items, write_records, plan);
}

void write_in_batches(std::ostream& out, const std::list<Library_item>& items,
                      const RangeWriter& write_range, const WritePlan& plan) {
  const std::size_t batch = std::max<std::size_t>(plan.batch, 1);
  if (plan.threads < 2 || items.size() < 2 * batch)
    return write_range(out, items.begin(), items.end());

  Batches batches;
  batches.count = (items.size() + batch - 1) / batch;
  batches.batch = batch;
  batches.cut = items.begin();
  batches.end = items.end();
  batches.write_range = &write_range;
  batches.slots = std::vector<Batches::Slot>(plan.threads + 2);
  // The slots' room is taken here, from this thread's heap, so that a
  // maker's thread takes none of its own for a batch of usual records: a
  // heap of its own would cost a whole large page.
  for (Batches::Slot& slot : batches.slots) slot.text.reserve(batch * kUsualRecordBytes);

  // However this ends, the makers are stopped and waited for.
  WorkerThreads makers([&batches] {
    std::lock_guard<std::mutex> lock(batches.mutex);
    batches.stop_all();
  });
  // Fewer threads make the batches when the system gives fewer; none, and
  // the records are written in turn.
  if (makers.start(plan.threads, [&batches](std::size_t) { make_batches(batches); }) == 0)
    return write_range(out, items.begin(), items.end());
  take_batches(out, batches);
  makers.stop_and_join();
  // Every maker has ended: the lock is no longer needed.
  if (batches.error) std::rethrow_exception(batches.error);
}

void write_catalogue(std::ostream& out, const std::list<Library_item>& items,
                     FileEncoding encoding, const WritePlan& plan) {
  if (encoding == FileEncoding::kGbk) return write_catalogue(out, items, plan);
  if (!encoding::Gb18030ToUtf8Buf(out.rdbuf()).ready()) {
    out.setstate(std::ios::badbit);
    return;
  }
  if (encoding == FileEncoding::kUtf8WithMark) out << "\xEF\xBB\xBF";
  // Each batch is converted as it is made, on its own thread: a record ends
  // in a line end, so no character is cut between two batches.
  write_in_batches(
      out, items,
      [](std::ostream& batch, Position first, Position last) {
        encoding::Gb18030ToUtf8Buf converted(batch.rdbuf());
        // A converter that could be had a moment ago: memory ran out.
        if (!converted.ready()) throw std::bad_alloc();
        std::ostream text(&converted);
        write_records(text, first, last);
        if (!converted.finish() || !text) batch.setstate(std::ios::badbit);
      },
      plan);
}

bool save_catalogue(const std::string& path, const std::list<Library_item>& items,
                    std::string* reason, const files::FileStamp* loaded, const WritePlan& plan,
                    FileEncoding encoding) {
  const auto save_with = [&](const WritePlan& how) {
    files::Failure failure;
    if (files::replace_file(
            path,
            [&items, &how, encoding](std::ostream& out) {
              write_catalogue(out, items, encoding, how);
            },
            &failure, loaded))
      return true;
    if (reason) *reason = reason_of(failure);
    return false;
  };
  try {
    return save_with(plan);
  } catch (const std::bad_alloc&) {
    // The batches and their threads need memory; writing in turn needs none
    // but the file's buffer. The failed try has left the file as it was.
  }
  WritePlan in_turn = plan;
  in_turn.threads = 1;
  try {
    return save_with(in_turn);
  } catch (const std::bad_alloc&) {
    if (reason) *reason = path + ": out of memory";
    return false;
  }
}
