// The POSIX half of the signals: the handler notes a signal and wakes a wait
// for input through a pipe; the state machine is signals.cc's.
#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/signals_internal.h"

namespace signals {

namespace {

constexpr int kCaught[] = {SIGHUP, SIGTERM, SIGINT};

// The handler writes a byte here, so that a wait for input wakes up.
int wake_read = -1, wake_write = -1;
// SIGHUP was ignored at the start, so a hang-up does not end the run.
bool hangup_ignored = false;

extern "C" void on_signal(int signal) {
  if (!internal::deferring()) {
    // Nothing at stake: end as if the signal had not been caught. The signal
    // is blocked while its handler runs and is taken when it returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  internal::note(signal);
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

}  // namespace

int internal::hang_up() { return SIGHUP; }

bool internal::hang_up_ignored() { return hangup_ignored; }

void internal::taken() { drain_wake_pipe(); }

void internal::restarted() {}

const char* internal::platform_name_of(int signal) {
  switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
  }
  return nullptr;
}

void internal::exit_with(int status) {
  std::fflush(stderr);
  ::_exit(status);
}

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

}  // namespace signals
