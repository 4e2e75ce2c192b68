#include "library/catalogue_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
#include <vector>

#include "library/file_reasons.h"
#include "library/worker_threads.h"

namespace {

// A stream buffer that keeps what is written to it, growing as needed. Its
// room is not filled in advance, so that what it never uses costs no memory.
class TextBuffer : public std::streambuf {
 public:
  const char* data() const { return pbase(); }
  std::size_t size() const { return static_cast<std::size_t>(pptr() - pbase()); }
  void clear() { setp(storage_.get(), storage_.get() + capacity_); }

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

// The batches in making and the stream's progress through them. Batch b is
// made in slot b % slots.size(), once the stream has taken batch b - slots.
struct Batches {
  // Set before the makers start, then only read.
  std::vector<Position> starts;  // each batch's first record
  Position end;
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

  std::mutex mutex;
  std::size_t next_to_make = 0;  // guarded by mutex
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
    {
      std::unique_lock<std::mutex> lock(batches.mutex);
      if (batches.stop || batches.next_to_make == batches.starts.size()) return;
      b = batches.next_to_make++;
      batches.slot_of(b).changed.wait(lock, [&] {
        return batches.stop || batches.taken + batches.slots.size() > b;
      });
      if (batches.stop) return;
    }
    Batches::Slot& slot = batches.slot_of(b);
    try {
      slot.text.clear();
      std::ostream text(&slot.text);
      write_records(text, batches.starts[b],
                    b + 1 < batches.starts.size() ? batches.starts[b + 1] : batches.end);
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
  for (std::size_t b = 0; b < batches.starts.size(); ++b) {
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
  const std::size_t batch = std::max<std::size_t>(plan.batch, 1);
  if (plan.threads < 2 || items.size() < 2 * batch)
    return write_records(out, items.begin(), items.end());

  Batches batches;
  std::size_t n = 0;
  for (Position it = items.begin(); it != items.end(); ++it, ++n)
    if (n % batch == 0) batches.starts.push_back(it);
  batches.end = items.end();
  batches.slots = std::vector<Batches::Slot>(plan.threads + 2);

  // However this ends, the makers are stopped and waited for.
  WorkerThreads makers([&batches] {
    std::lock_guard<std::mutex> lock(batches.mutex);
    batches.stop_all();
  });
  // Fewer threads make the batches when the system gives fewer; none, and
  // the records are written in turn.
  if (makers.start(plan.threads, [&batches](std::size_t) { make_batches(batches); }) == 0)
    return write_records(out, items.begin(), items.end());
  take_batches(out, batches);
  makers.stop_and_join();
  // Every maker has ended: the lock is no longer needed.
  if (batches.error) std::rethrow_exception(batches.error);
}

bool save_catalogue(const std::string& path, const std::list<Library_item>& items,
                    std::string* reason, const files::FileStamp* loaded, const WritePlan& plan) {
  const auto save_with = [&](const WritePlan& how) {
    files::Failure failure;
    if (files::replace_file(
            path, [&items, &how](std::ostream& out) { write_catalogue(out, items, how); },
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
