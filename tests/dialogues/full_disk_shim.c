/* A stand-in for a disk that fills up once, preloaded into the program by the
 * dialogue tests: once TAVRIK_FAIL_WRITES_AFTER bytes have gone to regular
 * files, the next write to a regular file fails with ENOSPC (a write that
 * crosses the limit is cut short there first). After that one failure the
 * space is there again, as when the user has made room, and writes pass.
 * Writes to pipes and terminals always pass. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static long long written;
static int failed;

ssize_t write(int fd, const void* buf, size_t count) {
  static ssize_t (*real_write)(int, const void*, size_t);
  if (!real_write) real_write = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char* limit_text = getenv("TAVRIK_FAIL_WRITES_AFTER");
  struct stat st;
  if (failed || !limit_text || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return real_write(fd, buf, count);
  long long limit = atoll(limit_text);
  if (written >= limit) {
    failed = 1;
    errno = ENOSPC;
    return -1;
  }
  if ((long long)count > limit - written) count = (size_t)(limit - written);
  ssize_t n = real_write(fd, buf, count);
  if (n > 0) written += n;
  return n;
}
