#include "library/worker_threads.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/processors.h"

unsigned WorkerThreads::default_count() {
#ifdef TAVRIK_ONE_THREAD
  return 1;
#else
  return std::min(processors::available(), kMost);
#endif
}

WorkerThreads::WorkerThreads(std::function<void()> stop) : stop_(std::move(stop)) {}

WorkerThreads::~WorkerThreads() {
  if (!threads_.empty()) stop_and_join();
}

std::size_t WorkerThreads::start(std::size_t count,
                                 const std::function<void(std::size_t)>& work) {
  // The threads wait until every one has been asked for: a thread whose
  // work had returned would otherwise give its place to the next, and how
  // many threads started would depend on how soon the first ones ran.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    asking_ = true;
  }
  struct LetThemGo {
    WorkerThreads& threads;
    ~LetThemGo() {
      {
        std::lock_guard<std::mutex> lock(threads.mutex_);
        threads.asking_ = false;
      }
      threads.asked_.notify_all();
    }
  } let_them_go{*this};

  threads_.reserve(threads_.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++running_;
    }
    try {
      threads_.emplace_back([this, work, i] {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          asked_.wait(lock, [this] { return !asking_; });
        }
        work(i);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          --running_;
        }
        finished_.notify_all();
      });
    } catch (const std::system_error&) {
      // The system has no thread to give (EAGAIN): the work of this thread
      // and of the rest is left to the caller.
      not_started();
      return i;
    } catch (...) {
      // Anything else, such as std::bad_alloc for the thread's own state:
      // this thread is counted out again and the exception goes on to the
      // caller; the destructor then stops and joins the threads started.
      not_started();
      throw;
    }
  }
  return count;
}

void WorkerThreads::not_started() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
}

bool WorkerThreads::returned() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ == 0;
}

bool WorkerThreads::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return finished_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

void WorkerThreads::join() {
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void WorkerThreads::stop_and_join() {
  stop_();
  join();
}
