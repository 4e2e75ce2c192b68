// The signals that end a run (a closed terminal, a termination request, an
// interrupt) and the file-size limit, for the shell. Until the shell sets an
// action, such a signal ends the run at once, as it would by default. Once
// an action is set, the handler only notes the signal, and the action runs on
// the main thread at the next safe point: before the console's next read or
// write, or at act_on_pending(). So nothing but noting runs in the handler,
// and the action never sees the catalogue half changed by a command.
#ifndef TAVRIK_PLATFORM_SIGNALS_H_
#define TAVRIK_PLATFORM_SIGNALS_H_

#include <functional>

namespace signals {

// Catches SIGHUP, SIGTERM and SIGINT (each unless it was ignored when the
// program started, as nohup leaves SIGHUP), and ignores SIGXFSZ, so that a
// write past the file-size limit fails as an ordinary write does. Called once
// by main, before any thread is started.
void install();

// The action for a caught signal, given its number. It is meant to end the
// run (end_by); when it returns, the run ends by the signal anyway. An empty
// action makes signals end the run at once again.
using Action = std::function<void(int signal)>;
void set_action(Action action);

// A safe point: runs the action when a signal has been caught (and then
// does not return). Inside the action it does nothing.
void act_on_pending();

// True while a caught signal is being acted on: the run is ending, and
// standard output takes nothing more.
bool ending();

// Waits until descriptor `fd` can be read without blocking (it has input, or
// has ended or failed), acting on caught signals meanwhile. The console's
// reader calls it before every read.
void wait_for_input(int fd);

// Ends the process by `signal`, with its default action, so that the parent
// sees which signal ended it.
[[noreturn]] void end_by(int signal);

// "SIGHUP", "SIGTERM", "SIGINT", or "signal N".
const char* name_of(int signal);

}  // namespace signals

#endif  // TAVRIK_PLATFORM_SIGNALS_H_
