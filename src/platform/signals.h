// The signals that end a run (a closed terminal, a termination request, an
// interrupt), the file-size limit and a closed standard output, for the
// shell and the console. Until the shell sets an action, such a signal ends
// the run at once, as it would by default. Once
// an action is set, the handler only notes the signal, and the action runs on
// the main thread at the next safe point: before the console's next read or
// write, when a read finds the end of input, or at act_on_pending(). So
// nothing but noting runs in the handler, the action never sees the
// catalogue half changed by a command, and a signal that came just before
// the end of input is never lost to it.
#ifndef TAVRIK_PLATFORM_SIGNALS_H_
#define TAVRIK_PLATFORM_SIGNALS_H_

#include <functional>

namespace signals {

// Catches SIGHUP, SIGTERM and SIGINT (each unless it was ignored when the
// program started, as nohup leaves SIGHUP), and ignores SIGXFSZ and
// SIGPIPE, so that a write past the file-size limit, or to a pipe that
// nobody reads any more, fails as an ordinary write does. Called once by
// main, before any thread is started.
void install();

// The action that ends the run when a caught signal (or a closed standard
// output, below) is acted on, given the words that open its line on
// standard error: the signal's name, or "standard output closed". When it
// returns, the run ends: by the signal, or with status 1 for the closed
// output. An empty action makes signals end the run at once again; a signal
// caught while the old action was set is acted on first, by that action.
using Action = std::function<void(const char* why)>;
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

// The console found its terminal hung up (a read or a write): taken as
// SIGHUP caught now, which the terminal's session is about to send. With an
// action set, the action runs and the run ends by SIGHUP; without, the run
// ends by SIGHUP at once. Returns only when SIGHUP was ignored at the start
// (as nohup leaves it), or the run is already ending: the caller then takes
// the hang-up for the end of input, or for a failed write.
void terminal_hung_up();

// The console found that standard output has no reader any more (a pipe's
// reader ended): with an action set, acted on as a caught signal is, and
// the run ends with status 1. Returns only without an action (the write has
// failed, as any write may).
void output_closed();

// Ends the run for a reason of the caller's (the end of input, memory
// running out), in place of the action: a signal caught before is acted on
// instead, by the action, and the run ends by it. Otherwise the action is
// dropped and `last_words` runs (standard output still takes what the
// dialogue left in it); a signal caught meanwhile only waits, and once
// `last_words` is done it ends the run. Returns when none came, for the
// caller to end the run.
void end_run(const std::function<void()>& last_words);

// Ends the process by `signal`, with its default action, so that the parent
// sees which signal ended it.
[[noreturn]] void end_by(int signal);

// "SIGHUP", "SIGTERM", "SIGINT", or "signal N".
const char* name_of(int signal);

}  // namespace signals

#endif  // TAVRIK_PLATFORM_SIGNALS_H_
