// How the run ends when a signal, a hang-up, a closed standard output or the
// shell's own end comes: which of the action and the shell's last words
// runs, with what reason, and how the process then ends, on every platform.
// Each case runs in a process of its own (a death test), since it ends the
// process.
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/signals_internal.h"
#endif

namespace {

#ifdef _WIN32
// Windows notes the console's events under these numbers; the closed
// console's is 1.
constexpr int kHangUp = 1;
const char* const kNames[] = {"the console was closed", "logoff or shutdown", "Ctrl-C"};

// Comes as the console's handler takes an event once an action is set: a
// console control event needs a console, which a test run has not.
void deliver(int signal) { signals::internal::note(signal); }

// However an event ends the run, it ends it as Ctrl-C ends a console program.
testing::ExitedWithCode ended_by(int) {
  return testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

void start_afresh() {}
#else
constexpr int kHangUp = SIGHUP;
const char* const kNames[] = {"SIGHUP", "SIGTERM", "SIGINT"};

void deliver(int signal) { std::raise(signal); }

testing::KilledBySignal ended_by(int signal) { return testing::KilledBySignal(signal); }

// The signals as a new program finds them, whatever the test runner left
// ignored.
void start_afresh() {
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) std::signal(signal, SIG_DFL);
}
#endif

// A standard error that holds exactly `line` (a line of its own each).
std::string only(const std::string& lines) { return "^" + lines + "$"; }

std::string action_line(const char* why) { return std::string("action: ") + why + "\n"; }

// The shell's action and last words, as the program's: a line each on
// standard error.
void set_reporting_action() {
  signals::set_action([](const char* why) { std::fprintf(stderr, "action: %s\n", why); });
}

void last_words() { std::fprintf(stderr, "last words\n"); }

struct Case {
  const char* label;
  std::function<void()> run;
  std::function<bool(int)> ends;
  std::string said;  // what standard error holds, a regular expression
};

TEST(SignalsTest, TheRunEndsOnceWithTheRightWordsAndStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string hang_up = kNames[0], term = kNames[1], interrupt = kNames[2];
  const Case cases[] = {
      {"a signal noted when the action is taken away",
       [] {
         set_reporting_action();
         deliver(SIGTERM);
         signals::set_action(nullptr);
       },
       ended_by(SIGTERM), only(action_line(term.c_str()))},
      {"a signal noted before the shell ends the run",
       [] {
         set_reporting_action();
         deliver(SIGINT);
         signals::end_run(last_words);
       },
       ended_by(SIGINT), only(action_line(interrupt.c_str()))},
      {"a signal while the shell's last words run",
       [] {
         set_reporting_action();
         signals::end_run([] {
           deliver(kHangUp);
           last_words();
         });
       },
       ended_by(kHangUp), only("last words\n")},
      {"a signal once the run has ended, before the action is taken away",
       [] {
         set_reporting_action();
         signals::end_run(last_words);
         deliver(SIGTERM);
         signals::set_action(nullptr);
       },
       ended_by(SIGTERM), only("last words\n")},
      {"the shell ends the run with nothing noted",
       [] {
         set_reporting_action();
         signals::end_run(last_words);
         signals::set_action(nullptr);
         std::_Exit(3);
       },
       testing::ExitedWithCode(3), only("last words\n")},
      {"standard output closed",
       [] {
         set_reporting_action();
         signals::output_closed();
       },
       testing::ExitedWithCode(1), only(action_line("standard output closed"))},
      {"standard output closed with no action set",
       [] {
         signals::output_closed();
         std::_Exit(4);
       },
       testing::ExitedWithCode(4), only("")},
      {"the terminal hung up",
       [] {
         set_reporting_action();
         signals::terminal_hung_up();
       },
       ended_by(kHangUp), only(action_line(hang_up.c_str()))},
      {"the terminal hung up with no action set", [] { signals::terminal_hung_up(); },
       ended_by(kHangUp), only("")},
      {"the terminal hung up after a signal was noted",
       [] {
         set_reporting_action();
         deliver(SIGTERM);
         signals::terminal_hung_up();
       },
       ended_by(SIGTERM), only(action_line(term.c_str()))},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          start_afresh();
          signals::install();
          c.run();
          std::_Exit(99);  // not reached in any case
        },
        c.ends, c.said)
        << c.label;
  }
}

// The platform's names of the signals that end a run, and any other by its
// number.
TEST(SignalsTest, NamesTheSignalsThatEndARun) {
  EXPECT_EQ(std::string(signals::name_of(kHangUp)), kNames[0]);
  EXPECT_EQ(std::string(signals::name_of(SIGTERM)), kNames[1]);
  EXPECT_EQ(std::string(signals::name_of(SIGINT)), kNames[2]);
  EXPECT_EQ(std::string(signals::name_of(77)), "signal 77");
}

}  // namespace
