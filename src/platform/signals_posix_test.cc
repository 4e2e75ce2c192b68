// How the run ends when a signal, a hang-up, a closed standard output or the
// shell's own end comes: which of the action and the shell's last words
// runs, with what reason, and how the process then ends. Each case runs in a
// process of its own (a death test), since it ends the process.
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

// The shell's action and last words, as the program's: a line each on
// standard error.
void set_reporting_action() {
  signals::set_action([](const char* why) { std::fprintf(stderr, "action: %s\n", why); });
}

void last_words() { std::fprintf(stderr, "last words\n"); }

struct Case {
  const char* label;
  bool sighup_ignored;  // as nohup leaves it when the program starts
  std::function<void()> run;
  std::function<bool(int)> ends;
  const char* said;  // what standard error holds, a regular expression
};

TEST(SignalsTest, TheRunEndsOnceWithTheRightWordsAndStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case cases[] = {
      {"a signal noted when the action is taken away", false,
       [] {
         set_reporting_action();
         ::raise(SIGTERM);
         signals::set_action(nullptr);
       },
       testing::KilledBySignal(SIGTERM), "^action: SIGTERM\n$"},
      {"a signal noted before the shell ends the run", false,
       [] {
         set_reporting_action();
         ::raise(SIGINT);
         signals::end_run(last_words);
       },
       testing::KilledBySignal(SIGINT), "^action: SIGINT\n$"},
      {"a signal while the shell's last words run", false,
       [] {
         set_reporting_action();
         signals::end_run([] {
           ::raise(SIGHUP);
           last_words();
         });
       },
       testing::KilledBySignal(SIGHUP), "^last words\n$"},
      {"a signal once the run has ended, before the action is taken away", false,
       [] {
         set_reporting_action();
         signals::end_run(last_words);
         ::raise(SIGTERM);
         signals::set_action(nullptr);
       },
       testing::KilledBySignal(SIGTERM), "^last words\n$"},
      {"the shell ends the run with nothing noted", false,
       [] {
         set_reporting_action();
         signals::end_run(last_words);
         signals::set_action(nullptr);
         _exit(3);
       },
       testing::ExitedWithCode(3), "^last words\n$"},
      {"standard output closed", false,
       [] {
         set_reporting_action();
         signals::output_closed();
       },
       testing::ExitedWithCode(1), "^action: standard output closed\n$"},
      {"standard output closed with no action set", false,
       [] {
         signals::output_closed();
         _exit(4);
       },
       testing::ExitedWithCode(4), "^$"},
      {"the terminal hung up", false,
       [] {
         set_reporting_action();
         signals::terminal_hung_up();
       },
       testing::KilledBySignal(SIGHUP), "^action: SIGHUP\n$"},
      {"the terminal hung up with no action set", false, [] { signals::terminal_hung_up(); },
       testing::KilledBySignal(SIGHUP), "^$"},
      {"the terminal hung up after a signal was noted", false,
       [] {
         set_reporting_action();
         ::raise(SIGTERM);
         signals::terminal_hung_up();
       },
       testing::KilledBySignal(SIGTERM), "^action: SIGTERM\n$"},
      {"the terminal hung up with SIGHUP ignored from the start", true,
       [] {
         set_reporting_action();
         signals::terminal_hung_up();
         _exit(5);
       },
       testing::ExitedWithCode(5), "^$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          // The signals as a new program finds them, whatever the test
          // runner left ignored.
          for (int signal : {SIGHUP, SIGTERM, SIGINT}) ::signal(signal, SIG_DFL);
          if (c.sighup_ignored) ::signal(SIGHUP, SIG_IGN);
          signals::install();
          c.run();
          _exit(99);  // not reached in any case
        },
        c.ends, c.said)
        << c.label;
  }
}

}  // namespace
