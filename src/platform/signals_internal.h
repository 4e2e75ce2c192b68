// What the signals' portable state machine (signals.cc) and each platform's
// half (signals_posix.cc, signals_win32.cc) ask of each other; private to the
// signals module. The half installs the handler, wakes the main thread when
// something is noted, waits for input, and ends the process; everything
// else is decided once, in signals.cc.
#ifndef TAVRIK_PLATFORM_SIGNALS_INTERNAL_H_
#define TAVRIK_PLATFORM_SIGNALS_INTERNAL_H_

namespace signals {
namespace internal {

// Noted in place of a signal's number when standard output has no reader.
constexpr int kOutputClosed = -1;

// --- The state machine's, for the handler (any thread, lock-free).

// Whether a signal is to be noted for the main thread to act on (true once
// an action is set, and while the run ends); false: nothing is at stake, and
// the signal ends the run at once.
bool deferring();

// Notes `what` unless something is noted already: the first one stays.
void note(int what);

// --- The platform half's, for the state machine (the main thread).

// The number under which a hung-up terminal is noted (SIGHUP, or on Windows
// the closed console's event).
int hang_up();

// Whether a hang-up is not to end the run: SIGHUP was ignored when the
// program started, as nohup leaves it.
bool hang_up_ignored();

// The main thread has taken what was noted: it acts on it, or the run ends
// for a reason of its own. Whatever the handler waits for may go on.
void taken();

// A new action is set after a run that ended without a signal: the half
// starts afresh.
void restarted();

// The platform's name of `signal`, or null for a number it has no name for.
const char* platform_name_of(int signal);

// Ends the process with `status` (a closed standard output's 1), once what
// the C library holds for standard error is written.
[[noreturn]] void exit_with(int status);

}  // namespace internal
}  // namespace signals

#endif  // TAVRIK_PLATFORM_SIGNALS_INTERNAL_H_
