/* Makes something happen right where the program's standard input ends,
 * preloaded into it by nothing_lost.py: the moment a read of descriptor 0
 * finds the end (returns 0), before that read returns.
 *
 *   TAVRIK_SIGNAL_AT_INPUT_END=TERM (or HUP, INT)
 *       sends that signal to the program first, once: the signal is caught
 *       and the read then returns the end of input, the order that a
 *       terminal's hang-up, or a signal with the input closed right after
 *       it, gives the program by chance.
 *   TAVRIK_INPUT_END_FAILS=1
 *       makes that read fail with EIO instead, as a read of a terminal the
 *       program may no longer read does.
 *
 * Reads of other descriptors, and reads that give bytes, pass untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int signalled;

static int signal_named(const char* name) {
  return strcmp(name, "HUP") == 0 ? SIGHUP : strcmp(name, "INT") == 0 ? SIGINT : SIGTERM;
}

ssize_t read(int fd, void* buf, size_t count) {
  /* The next definition of read: the C library's, or a sanitizer's wrapper. */
  static ssize_t (*real_read)(int, void*, size_t);
  if (!real_read) real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  ssize_t n = real_read(fd, buf, count);
  if (fd != 0 || n != 0 || count == 0) return n;
  const char* name = getenv("TAVRIK_SIGNAL_AT_INPUT_END");
  if (name && *name && !signalled) {
    signalled = 1;
    kill(getpid(), signal_named(name));
  }
  const char* fails = getenv("TAVRIK_INPUT_END_FAILS");
  if (fails && *fails) {
    errno = EIO;
    return -1;
  }
  return 0;
}
