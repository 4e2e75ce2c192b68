// The helper threads: each runs its own work once, at the same time as the
// others; the owner can wait for them with a timeout; a thread that the
// system refuses leaves its work to the caller; and however the owner's
// scope ends, the work is told to stop and waited for.
#include "library/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

#ifdef TAVRIK_THREAD_LIMITS
#include "support/thread_limit_testing.h"
#endif

namespace {

using std::chrono::milliseconds;

// How long a test's threads wait for each other before they give up, so
// that a fault fails the test instead of hanging it.
constexpr auto kGiveUpAfter = std::chrono::seconds(30);

// A gate the work waits at until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  // False when the gate stayed shut for kGiveUpAfter.
  bool pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    return opened_.wait_for(lock, kGiveUpAfter, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;  // guarded by mutex_
};

TEST(WorkerThreadsTest, EveryThreadRunsItsOwnWorkOnceAllAtTheSameTime) {
  constexpr std::size_t kThreads = 6;
  std::mutex mutex;
  std::condition_variable arrived_changed;
  std::size_t arrived = 0;  // guarded by mutex
  std::vector<int> runs(kThreads, 0);
  bool all_met = true;  // guarded by mutex
  WorkerThreads threads([] {});
  ASSERT_EQ(threads.start(kThreads,
                          [&](std::size_t i) {
                            std::unique_lock<std::mutex> lock(mutex);
                            ++runs[i];
                            ++arrived;
                            arrived_changed.notify_all();
                            // Each waits for all the others: they run at once.
                            if (!arrived_changed.wait_for(lock, kGiveUpAfter,
                                                          [&] { return arrived == kThreads; }))
                              all_met = false;
                          }),
            kThreads);
  threads.join();
  EXPECT_TRUE(threads.returned());
  EXPECT_TRUE(all_met);
  EXPECT_EQ(runs, std::vector<int>(kThreads, 1));
}

TEST(WorkerThreadsTest, WaitingTellsWhetherTheWorkHasReturned) {
  Gate gate;
  // Written by the work without a lock: a wait that finds the work returned
  // must let the owner read it (ThreadSanitizer checks that it may).
  std::vector<int> passed(3, 0);
  WorkerThreads threads([] {});
  ASSERT_EQ(threads.start(passed.size(), [&](std::size_t i) { passed[i] = gate.pass(); }),
            passed.size());
  // The work cannot return before the gate opens.
  EXPECT_FALSE(threads.wait_for(milliseconds(1)));
  EXPECT_FALSE(threads.returned());
  gate.open();
  while (!threads.wait_for(milliseconds(50))) {
  }
  EXPECT_TRUE(threads.returned());
  EXPECT_EQ(passed, std::vector<int>(3, 1));
  threads.join();
}

TEST(WorkerThreadsTest, AnOwnerThatThrowsStopsTheWorkAndWaitsForIt) {
  constexpr std::size_t kThreads = 4;
  std::atomic<bool> stop{false};
  std::atomic<int> stops{0};
  std::atomic<int> stopped{0};  // work that returned because it was told to
  std::atomic<int> ended{0};
  try {
    WorkerThreads threads([&] {
      ++stops;
      stop = true;
    });
    threads.start(kThreads, [&](std::size_t) {
      const auto give_up = std::chrono::steady_clock::now() + kGiveUpAfter;
      while (!stop && std::chrono::steady_clock::now() < give_up) {
      }
      stopped += stop.load();
      ++ended;
    });
    throw std::runtime_error("the owner's own work failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(stops.load(), 1);
  EXPECT_EQ(ended.load(), static_cast<int>(kThreads));
  EXPECT_EQ(stopped.load(), static_cast<int>(kThreads));
}

TEST(WorkerThreadsTest, ThreadsJoinedAreNotToldToStop) {
  int stops = 0;
  {
    WorkerThreads threads([&] { ++stops; });
    threads.start(2, [](std::size_t) {});
    threads.join();
  }
  EXPECT_EQ(stops, 0);
  {
    WorkerThreads threads([&] { ++stops; });
    threads.start(2, [](std::size_t) {});
    threads.stop_and_join();
  }
  EXPECT_EQ(stops, 1);
}

#ifdef TAVRIK_THREAD_LIMITS
// Linux only: the thread limit is RLIMIT_NPROC's.
// Starting in a child process that may start only so many threads: those
// run their work, and the rest of the work is not run, and is left to the
// caller. The count is the limit's both when the work waits until the
// caller lets it go and when it returns at once, so soon that its thread
// could have ended before the next one was asked for.
TEST(WorkerThreadsLinuxTest, AThreadTheSystemRefusesLeavesItsWorkToTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    bool waits;
  } works[] = {{"work that waits at a gate", true}, {"work that returns at once", false}};
  for (const auto& work : works) {
    for (unsigned most : {0u, 1u, 2u}) {
      EXPECT_EXIT(
          {
            const unsigned allowed = limit_threads(most);
            Gate gate;
            std::vector<std::atomic<int>> runs(5);
            WorkerThreads threads([] {});
            const std::size_t started = threads.start(runs.size(), [&](std::size_t i) {
              ++runs[i];
              if (work.waits) gate.pass();
            });
            gate.open();
            threads.join();
            bool ok = started == allowed;
            for (std::size_t i = 0; i < runs.size(); ++i)
              ok &= runs[i] == (i < started ? 1 : 0);
            std::fprintf(stderr, "%zu of %zu started, %u allowed\n", started, runs.size(),
                         allowed);
            _exit(ok ? 0 : 1);
          },
          ::testing::ExitedWithCode(0), "started")
          << work.what << ", " << most << " threads";
    }
  }
}
#endif  // TAVRIK_THREAD_LIMITS

}  // namespace
