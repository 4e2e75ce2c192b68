#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace signals {

namespace {

constexpr int kCaught[] = {SIGHUP, SIGTERM, SIGINT};
// Noted in place of a signal's number when standard output has no reader.
constexpr int kOutputClosed = -1;

// What the handler reads and writes: lock-free atomics and a pipe.
std::atomic<bool> deferring{false};
std::atomic<int> caught{0};  // the first signal noted, kOutputClosed, or 0
// The handler writes a byte here, so that a wait for input wakes up.
int wake_read = -1, wake_write = -1;
// Set on the main thread while a caught signal is acted on; `ended` once
// the run ends for a reason of the shell's (end_run). Either way a signal
// caught from then on only waits.
bool acting = false;
bool ended = false;
// SIGHUP was ignored at the start, so a hang-up does not end the run.
bool hangup_ignored = false;

Action& action() {
  static Action* the_action = new Action;  // lives until exit, for the handler's callers
  return *the_action;
}

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free flags");

// Notes `what` unless something is noted already: the first one stays.
void note(int what) {
  int none = 0;
  caught.compare_exchange_strong(none, what);
}

extern "C" void on_signal(int signal) {
  if (!deferring.load()) {
    // Nothing at stake: end as if the signal had not been caught. The signal
    // is blocked while its handler runs and is taken when it returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  note(signal);
  const int saved = errno;
  if (wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_write, &byte, 1);
  }
  errno = saved;
}

void drain_wake_pipe() {
  char bytes[64];
  while (wake_read >= 0 && ::read(wake_read, bytes, sizeof bytes) > 0) {
  }
}

const char* why_of(int noted) {
  return noted == kOutputClosed ? "standard output closed" : name_of(noted);
}

// Ends the run for what was noted: by the signal, or with status 1 for a
// closed standard output.
[[noreturn]] void finish(int noted) {
  if (noted != kOutputClosed) end_by(noted);
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

void install() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = fds[0];
    wake_write = fds[1];
  }
  for (int signal : kCaught) {
    struct sigaction old;
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      if (signal == SIGHUP) hangup_ignored = true;
      continue;
    }
    struct sigaction catching = {};
    catching.sa_handler = on_signal;
    sigemptyset(&catching.sa_mask);
    for (int other : kCaught) sigaddset(&catching.sa_mask, other);
    // No SA_RESTART: a write to standard output that blocks (a reader that
    // stopped reading) is interrupted, so that the signal is acted on.
    catching.sa_flags = 0;
    ::sigaction(signal, &catching, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
  // A write to a pipe whose reader has gone fails with EPIPE, which the
  // console acts on (output_closed), instead of ending the run unseen.
  ::signal(SIGPIPE, SIG_IGN);
}

void set_action(Action new_action) {
  // A signal noted while the old action was set is that action's to act on,
  // also one noted just before signals stop being deferred.
  act_on_pending();
  deferring.store(false);
  act_on_pending();
  action() = std::move(new_action);
  // Noted once the run was ending (end_run): it ends the run now.
  if (const int noted = caught.load()) finish(noted);
  // A run that ended without a signal may be followed by another in the
  // same process (the tests run many): it starts afresh.
  acting = ended = false;
  deferring.store(static_cast<bool>(action()));
}

bool ending() { return acting; }

void act_on_pending() {
  const int noted = caught.load();
  // The action's own writes are safe points too.
  if (noted == 0 || acting || ended) return;
  acting = true;
  // Whatever comes while the action runs is only noted.
  deferring.store(true);
  drain_wake_pipe();
  if (action()) {
    // Taken once: the action runs to its end whatever arrives meanwhile.
    Action take = std::move(action());
    action() = Action();
    take(why_of(noted));
  }
  finish(noted);
}

void terminal_hung_up() {
  if (acting || ended || hangup_ignored) return;
  if (!action()) end_by(SIGHUP);
  note(SIGHUP);
  act_on_pending();
}

void output_closed() {
  if (acting || ended || !action()) return;
  note(kOutputClosed);
  act_on_pending();
}

void end_run(const std::function<void()>& last_words) {
  act_on_pending();
  ended = true;
  deferring.store(true);
  action() = Action();
  last_words();
  if (const int noted = caught.load()) finish(noted);
}

void wait_for_input(int fd) {
  for (;;) {
    act_on_pending();
    pollfd waits[2] = {{fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
    const int n = ::poll(waits, wake_read >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the read will tell what is wrong
    }
    if (waits[1].revents != 0) {
      drain_wake_pipe();
      continue;
    }
    if (waits[0].revents != 0) return;
  }
}

void end_by(int signal) {
  std::fflush(stderr);
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(signal, &by_default, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default is not to end the process
}

const char* name_of(int signal) {
  switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
  }
  static char other[32];
  std::snprintf(other, sizeof other, "signal %d", signal);
  return other;
}

}  // namespace signals
