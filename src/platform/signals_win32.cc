#include "platform/signals.h"

#include <windows.h>

#include <csignal>
#include <cstdio>

#include "platform/signals_internal.h"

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
// for a console program that the system ended by Ctrl-C. The state machine
// is signals.cc's.

namespace signals {

namespace {

constexpr int kClosed = 1;

// Set once the main thread takes a caught event (acts on it, or ends the
// run for a reason of its own).
HANDLE acting_started = nullptr;
// The main thread, whose blocking read the handler cancels.
HANDLE main_thread = nullptr;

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
  if (!internal::deferring()) end_process(STATUS_CONTROL_C_EXIT);
  internal::note(signal_of(event));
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

// A closed console comes as its own event (CTRL_CLOSE_EVENT); a read or a
// write that finds it gone is taken as that event.
int internal::hang_up() { return kClosed; }

bool internal::hang_up_ignored() { return false; }

// The handler waits for this before it lets the system end the process.
void internal::taken() {
  if (acting_started) SetEvent(acting_started);
}

void internal::restarted() {
  if (acting_started) ResetEvent(acting_started);
}

const char* internal::platform_name_of(int signal) {
  switch (signal) {
    case SIGINT: return "Ctrl-C";
    case kClosed: return "the console was closed";
    case SIGTERM: return "logoff or shutdown";
  }
  return nullptr;
}

void internal::exit_with(int status) {
  std::fflush(nullptr);
  end_process(static_cast<UINT>(status));
}

void install() {
  acting_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                  0, FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(on_control, TRUE);
  // No file-size limit to ignore: a write that the disk refuses fails as
  // any write does.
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

}  // namespace signals
