// The signals' deferral, on every platform: what is noted, when the action
// runs, and how the run ends. The platform's half (signals_posix.cc,
// signals_win32.cc) catches the signals or events, wakes the main thread,
// waits for input and ends the process (signals_internal.h).
#include "platform/signals.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/signals_internal.h"

namespace signals {

namespace {

// What the handler reads and writes: lock-free atomics.
std::atomic<bool> deferring{false};
std::atomic<int> caught{0};  // the first signal noted, kOutputClosed, or 0
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free flags");

// Set on the main thread while a caught signal is acted on; `ended` once
// the run ends for a reason of the shell's (end_run). Either way a signal
// caught from then on only waits.
bool acting = false;
bool ended = false;

Action& action() {
  static Action* the_action = new Action;  // lives until exit, for the handler's callers
  return *the_action;
}

const char* why_of(int noted) {
  return noted == internal::kOutputClosed ? "standard output closed" : name_of(noted);
}

// Ends the run for what was noted: by the signal, or with status 1 for a
// closed standard output.
[[noreturn]] void finish(int noted) {
  if (noted != internal::kOutputClosed) end_by(noted);
  internal::exit_with(1);
}

}  // namespace

bool internal::deferring() { return signals::deferring.load(); }

void internal::note(int what) {
  int none = 0;
  caught.compare_exchange_strong(none, what);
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
  internal::restarted();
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
  internal::taken();
  if (action()) {
    // Taken once: the action runs to its end whatever arrives meanwhile.
    Action take = std::move(action());
    action() = Action();
    take(why_of(noted));
  }
  finish(noted);
}

void terminal_hung_up() {
  if (acting || ended || internal::hang_up_ignored()) return;
  if (!action()) end_by(internal::hang_up());
  internal::note(internal::hang_up());
  act_on_pending();
}

void output_closed() {
  if (acting || ended || !action()) return;
  internal::note(internal::kOutputClosed);
  act_on_pending();
}

void end_run(const std::function<void()>& last_words) {
  act_on_pending();
  ended = true;
  deferring.store(true);
  internal::taken();
  action() = Action();
  last_words();
  if (const int noted = caught.load()) finish(noted);
}

const char* name_of(int signal) {
  if (const char* name = internal::platform_name_of(signal)) return name;
  static char other[32];
  std::snprintf(other, sizeof other, "signal %d", signal);
  return other;
}

}  // namespace signals
