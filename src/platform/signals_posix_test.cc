// What only POSIX systems have of the signals: a SIGHUP ignored when the
// program starts (as nohup leaves it) keeps a hang-up from ending the run.
// The cases of every platform are signals_test.cc's. The case runs in a
// process of its own (a death test), since it ends the process.
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

TEST(SignalsPosixTest, AHangUpWithSighupIgnoredFromTheStartLeavesTheRunGoing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The signals as a new program finds them, SIGHUP ignored.
        for (int signal : {SIGTERM, SIGINT}) ::signal(signal, SIG_DFL);
        ::signal(SIGHUP, SIG_IGN);
        signals::install();
        signals::set_action(
            [](const char* why) { std::fprintf(stderr, "action: %s\n", why); });
        signals::terminal_hung_up();
        _exit(5);
      },
      testing::ExitedWithCode(5), "^$");
}

}  // namespace
