// Helper threads for the loader and the catalogue writer, which spread a
// load or a save over several processors: how many threads to start,
// starting them with a fallback when the system cannot start one, and waiting
// for them however the caller's own part of the work ends.
//
// Here and in the code that uses these threads, a field that a lock guards
// says so with the comment "guarded by <lock>"; a field shared without a lock
// is atomic, or is handed from one thread to another by a guarded field.
#ifndef TAVRIK_LIBRARY_WORKER_THREADS_H_
#define TAVRIK_LIBRARY_WORKER_THREADS_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerThreads {
 public:
  // The most threads one load or one save starts: on 15 processors, all of
  // them took a fifth off a load and save of ten million records against
  // eight (bench/README.md); each thread's heap adds a little memory.
  static constexpr unsigned kMost = 16;
  // One for each processor this process may run on, up to kMost; 1 in the
  // Windows build (TAVRIK_ONE_THREAD), whose threads share the system's heap
  // and, under wine, wait for each other through the wine server, so that
  // the load and the save take longer on several than on one
  // (bench/README.md).
  static unsigned default_count();

  // `stop` tells the threads' work to return soon; it is called on the
  // owner's thread, and must not throw.
  explicit WorkerThreads(std::function<void()> stop);
  // Unless join() has already waited for them: calls stop, then waits for
  // every thread (the owner's own work ended early, by an exception).
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts up to `count` threads, the i-th running work(i), and stops at the
  // first that the system cannot start. Returns how many started: the work
  // of the others is the caller's to do or to leave. No work begins before
  // every thread has been asked for, so the threads started are all there
  // at once: as many as the system lets the process have at the same time,
  // however soon the work returns. `work` must not throw.
  std::size_t start(std::size_t count, const std::function<void(std::size_t)>& work);

  // True when the work of every thread started has returned.
  bool returned();
  // Waits until the work of every thread has returned, or `timeout` passed.
  // Returns whether it has returned; when it has, whatever the work wrote
  // before it returned is seen by the caller.
  bool wait_for(std::chrono::milliseconds timeout);
  // Waits for every thread to end.
  void join();
  // Calls stop, then waits for every thread to end.
  void stop_and_join();

 private:
  // Takes back the count of a thread that start() could not start.
  void not_started();

  std::function<void()> stop_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable finished_;  // a thread's work has returned
  std::condition_variable asked_;     // start() has asked for every thread
  std::size_t running_ = 0;           // guarded by mutex_
  bool asking_ = false;               // guarded by mutex_
};

#endif  // TAVRIK_LIBRARY_WORKER_THREADS_H_
