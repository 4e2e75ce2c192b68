// For the tests of the code that starts helper threads (WorkerThreads, the
// loader, the catalogue writer): a process that the system lets start only
// so many more threads, to see the fallbacks taken when a thread cannot be
// started. Meant for the child process of a death test.
#ifndef TAVRIK_TESTS_SUPPORT_THREAD_LIMIT_TESTING_H_
#define TAVRIK_TESTS_SUPPORT_THREAD_LIMIT_TESTING_H_

#include <grp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

// The threads this process has now, from /proc/self/status; 0 when that
// cannot be read.
inline unsigned threads_now() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 8, "Threads:") == 0)
      return static_cast<unsigned>(std::stoul(line.substr(8)));
  return 0;
}

// Lets this process start at most `threads` more threads from now on, by
// RLIMIT_NPROC, which counts every task of the process's user. Root is not
// held to it, so a process run as root first takes a user and group id of
// its own, which no other process has (files it opened stay open to it);
// any other user's other processes count too, so then no thread may start
// at all. Returns how many threads the process may start: `threads` as
// root, 0 otherwise. The process must not have started a thread of its own
// before: one that has ended may still be counted for a while, and its
// place would be freed after the limit is set.
inline unsigned limit_threads(unsigned threads) {
  unsigned allowed = 0;
  if (geteuid() == 0) {
    const id_t own = 100000000 + static_cast<id_t>(getpid());
    if (setgroups(0, nullptr) != 0 || setgid(own) != 0 || setuid(own) != 0) {
      std::perror("limit_threads: cannot take a user id of its own");
      _exit(3);
    }
    allowed = threads;
  }
  // A thread that a runtime starts beside the first thread of the process
  // (ThreadSanitizer's own) starts now, and is counted with the rest. The
  // joined thread has returned, but the kernel counts it (in the thread
  // count and against RLIMIT_NPROC) until it has released it, when its
  // entry in /proc/self/task goes: the count waits for that.
  pid_t tid = 0;
  std::thread([&tid] { tid = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  while (access(task.c_str(), F_OK) == 0) std::this_thread::yield();
  const unsigned tasks = threads_now();
  if (tasks == 0) {
    std::fprintf(stderr, "limit_threads: cannot count the threads\n");
    _exit(3);
  }
  const rlimit limit{tasks + allowed, tasks + allowed};
  if (setrlimit(RLIMIT_NPROC, &limit) != 0) {
    std::perror("limit_threads: setrlimit");
    _exit(3);
  }
  return allowed;
}

#endif  // TAVRIK_TESTS_SUPPORT_THREAD_LIMIT_TESTING_H_
