/* Kills the program with SIGKILL at one chosen point of a save, preloaded into
 * it by save_faults.py. TAVRIK_KILL_AT names the point:
 *
 *   write:N        once N bytes have been written to regular files (a write
 *                  that would cross N is cut short there first, so exactly N
 *                  bytes have reached the disk); write:0 kills at the first
 *                  write to a regular file, before any byte is written
 *   before:CALL    just before CALL, or
 *   after:CALL     just after CALL returns, where CALL is one of
 *       fchmod, fsync, close   on the temporary file,
 *       rename                 of the temporary file onto the target,
 *       fsync-dir              on a directory.
 *
 * Writes to pipes and terminals are not counted. The temporary file is told by
 * its name, ".tavrik-save-" and six characters, through /proc/self/fd; the
 * calls on other files pass untouched. Without TAVRIK_KILL_AT nothing is ever
 * killed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kTempPrefix[] = ".tavrik-save-";

static void die(void) {
  kill(getpid(), SIGKILL);
  _exit(125); /* not reached: SIGKILL is taken before kill() returns */
}

static const char* point(void) {
  const char* p = getenv("TAVRIK_KILL_AT");
  return p ? p : "";
}

static int is_temp_path(const char* path) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  return strncmp(base, kTempPrefix, sizeof kTempPrefix - 1) == 0 &&
         strlen(base) == sizeof kTempPrefix - 1 + 6;
}

static int is_temp_fd(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return is_temp_path(path);
}

static int is_file_of_type(int fd, mode_t type) {
  struct stat st;
  return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

/* Kills when the point is `when`:`call` and the call is on the right file. */
static void maybe_die(const char* when, const char* call, int applies) {
  const char* p = point();
  size_t w = strlen(when);
  if (applies && strncmp(p, when, w) == 0 && p[w] == ':' && strcmp(p + w + 1, call) == 0)
    die();
}

/* The next definition of `name`: the C library's, or a sanitizer's wrapper. */
#define REAL(name) \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t count) {
  REAL(write);
  static long long written;
  const char* p = point();
  if (strncmp(p, "write:", 6) != 0 || !is_file_of_type(fd, S_IFREG))
    return real_write(fd, buf, count);
  long long limit = atoll(p + 6);
  if (written >= limit) die();
  if ((long long)count > limit - written) count = (size_t)(limit - written);
  ssize_t n = real_write(fd, buf, count);
  if (n > 0) written += n;
  if (written >= limit) die();
  return n;
}

int fchmod(int fd, mode_t mode) {
  REAL(fchmod);
  int temp = is_temp_fd(fd);
  maybe_die("before", "fchmod", temp);
  int r = real_fchmod(fd, mode);
  maybe_die("after", "fchmod", temp);
  return r;
}

int fsync(int fd) {
  REAL(fsync);
  int temp = is_temp_fd(fd), dir = is_file_of_type(fd, S_IFDIR);
  maybe_die("before", "fsync", temp);
  maybe_die("before", "fsync-dir", dir);
  int r = real_fsync(fd);
  maybe_die("after", "fsync", temp);
  maybe_die("after", "fsync-dir", dir);
  return r;
}

int close(int fd) {
  REAL(close);
  int temp = is_temp_fd(fd);
  maybe_die("before", "close", temp);
  int r = real_close(fd);
  maybe_die("after", "close", temp);
  return r;
}

int rename(const char* from, const char* to) {
  REAL(rename);
  int temp = is_temp_path(from);
  maybe_die("before", "rename", temp);
  int r = real_rename(from, to);
  maybe_die("after", "rename", temp);
  return r;
}
