#include "platform/signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <utility>

// Windows has no signals for a closed terminal or a termination request: it
// has the console's control events, which the system delivers by calling
// the handler on a thread of its own. They are noted under numbers of the
// C library's signals, so the shell sees the same interface:
//   Ctrl-C, Ctrl-Break         SIGINT
//   the console window closed  kClosed (1, the number of SIGHUP elsewhere)
//   logoff, shutdown           SIGTERM
// A process started with Ctrl-C turned off (its parent's choice) is not
// called for it: that event stays ignored, as an ignored signal does.
// However the run ends by an event, its status is STATUS_CONTROL_C_EXIT, as
// for a console program that the system ended by Ctrl-C.

namespace signals {

namespace {

constexpr int kClosed = 1;
// Noted in place of an event when standard output has no reader.
constexpr int kOutputClosed = -1;

std::atomic<bool> deferring{false};
std::atomic<int> caught{0};  // the first event noted, kOutputClosed, or 0
// Set once the main thread acts on a caught event.
HANDLE acting_started = nullptr;
// The main thread, whose blocking read the handler cancels.
HANDLE main_thread = nullptr;
// Set while a caught event is acted on; `ended` once the run ends for a
// reason of the shell's (end_run). Either way an event caught from then on
// only waits.
bool acting = false;
bool ended = false;

Action& action() {
  static Action* the_action = new Action;  // lives until exit, for the handler's thread
  return *the_action;
}

// Notes `what` unless something is noted already: the first one stays.
void note(int what) {
  int none = 0;
  caught.compare_exchange_strong(none, what);
}

const char* why_of(int noted) {
  return noted == kOutputClosed ? "standard output closed" : name_of(noted);
}

// Ends the process at once with `code`, from any thread. Not by
// ExitProcess: that stops the other threads wherever they are and then runs
// every DLL's and the C library's ending code, which can wait for ever on a
// lock a stopped thread held; and under wine it first closes the process's
// link to the wine server, which kills a process still ending a second
// later (status 137 to its Unix parent), as it is on a busy machine.
// Whatever must be written has been flushed by the caller.
[[noreturn]] void end_process(UINT code) {
  TerminateProcess(GetCurrentProcess(), code);
  ExitProcess(code);  // not reached: the call above ends this thread too
}

// Ends the run for what was noted: as an event ends it, or with status 1
// for a closed standard output.
[[noreturn]] void finish(int noted) {
  if (noted != kOutputClosed) end_by(noted);
  std::fflush(nullptr);
  end_process(1);
}

int signal_of(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return SIGINT;
    case CTRL_CLOSE_EVENT: return kClosed;
    default: return SIGTERM;
  }
}

BOOL WINAPI on_control(DWORD event) {
  // Nothing at stake: the run ends at once. Not by handing the event on to
  // the system's default handler: Windows's ends the process with
  // STATUS_CONTROL_C_EXIT, but wine's (8.0) with status 0, which a parent
  // would take for a run that ended well.
  if (!deferring.load()) end_process(STATUS_CONTROL_C_EXIT);
  note(signal_of(event));
  // A read of standard input blocks the main thread until a line comes:
  // cancel it, and again until the main thread has taken the event (a read
  // that started after a cancel is cancelled by the next).
  while (WaitForSingleObject(acting_started, 50) == WAIT_TIMEOUT) {
    if (main_thread) CancelSynchronousIo(main_thread);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // For the other events the system ends the process as soon as this
  // returns; the action ends it itself once the catalogue is safe.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void install() {
  acting_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                  0, FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(on_control, TRUE);
  // No file-size limit to ignore: a write that the disk refuses fails as
  // any write does.
}

void set_action(Action new_action) {
  // An event noted while the old action was set is that action's to act on,
  // also one noted just before events stop being deferred.
  act_on_pending();
  deferring.store(false);
  act_on_pending();
  action() = std::move(new_action);
  // Noted once the run was ending (end_run): it ends the run now.
  if (const int noted = caught.load()) finish(noted);
  // A run that ended without an event may be followed by another in the
  // same process (the tests run many): it starts afresh.
  acting = ended = false;
  if (acting_started) ResetEvent(acting_started);
  deferring.store(static_cast<bool>(action()));
}

bool ending() { return acting; }

void act_on_pending() {
  const int noted = caught.load();
  if (noted == 0 || acting || ended) return;
  acting = true;
  // Whatever comes while the action runs is only noted.
  deferring.store(true);
  if (acting_started) SetEvent(acting_started);
  if (action()) {
    Action take = std::move(action());
    action() = Action();
    take(why_of(noted));
  }
  finish(noted);
}

void terminal_hung_up() {
  // A closed console comes as its own event (CTRL_CLOSE_EVENT); a read or a
  // write that finds it gone is taken as that event.
  if (acting || ended) return;
  if (!action()) end_by(kClosed);
  note(kClosed);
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
  // The handler waits for this before it lets the system end the process.
  if (acting_started) SetEvent(acting_started);
  action() = Action();
  last_words();
  if (const int noted = caught.load()) finish(noted);
}

void wait_for_input(int) {
  // The read itself waits; the handler cancels it when an event comes.
  act_on_pending();
}

void end_by(int) {
  std::fflush(nullptr);
  // What a console program ended by Ctrl-C reports to its parent.
  end_process(STATUS_CONTROL_C_EXIT);
}

const char* name_of(int signal) {
  switch (signal) {
    case SIGINT: return "Ctrl-C";
    case kClosed: return "the console was closed";
    case SIGTERM: return "logoff or shutdown";
  }
  static char other[32];
  std::snprintf(other, sizeof other, "signal %d", signal);
  return other;
}

}  // namespace signals
