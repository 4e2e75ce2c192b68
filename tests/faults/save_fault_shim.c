/* Kills the program with SIGKILL at one chosen point of a save, preloaded into
 * it by save_faults.py (and, to signal it or hold it there, by the other
 * fault tests). TAVRIK_KILL_AT names the point:
 *
 *   write:N        once N bytes have been written to regular files (a write
 *                  that would cross N is cut short there first, so exactly N
 *                  bytes have reached the disk); write:0 kills at the first
 *                  write to a regular file, before any byte is written
 *   before:CALL    just before CALL, or
 *   after:CALL     just after CALL returns, where CALL is one of
 *       fchmod, fsync, close   on the temporary file,
 *       linkat                 giving the unnamed temporary file its name,
 *       rename                 of the temporary file onto the target
 *                              (rename or renameat),
 *       fsync-dir              on a directory,
 *       pread                  a positioned read of a regular file (the
 *                              data file, while it loads).
 *
 * TAVRIK_KILL_SIGNAL=TERM (or HUP, INT) sends that signal instead of SIGKILL
 * and lets the program go on, to show what it does with a signal that comes
 * in the middle of a save.
 *
 * TAVRIK_HOLD_FD=N (a pipe's read end that the program inherits) neither kills
 * nor signals: at the point, once, the program is held until a byte can be
 * read there (or the pipe is closed), as a slow disk or a scheduler could hold
 * it, so that the test can act in the meanwhile. With TAVRIK_NOTE_FD=M (a
 * pipe's write end) the shim writes "held\n" there when it holds the program,
 * and "lock busy\n", once, when a flock() that would not wait finds the lock
 * taken by another.
 *
 * TAVRIK_REPLACE=PATH with TAVRIK_REPLACE_WITH=FROM neither kills nor signals:
 * at the point, once, FROM is renamed over PATH, as another program would put
 * its version of a file in place while the save is under way; the program
 * goes on.
 *
 * With TAVRIK_NO_TMPFILE set, opening an unnamed file (O_TMPFILE) fails with
 * EOPNOTSUPP, as on a file system without them.
 *
 * Writes to pipes and terminals are not counted. The temporary file is told by
 * its name, ".tavrik-save-" and six characters, or, while it is unnamed, by
 * the "#inode (deleted)" that /proc/self/fd shows for it; the calls on other
 * files pass untouched. Without TAVRIK_KILL_AT nothing is ever killed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kTempPrefix[] = ".tavrik-save-";

static int fired;

static int real_rename_of(const char* from, const char* to);
static ssize_t real_write_of(int fd, const void* buf, size_t count);

/* A number from the environment variable `name`; -1 when it is unset. */
static int fd_from(const char* name) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : -1;
}

static void note(const char* text) {
  int fd = fd_from("TAVRIK_NOTE_FD");
  if (fd < 0) return;
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = real_write_of(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= (size_t)w;
  }
}

static void die(void) {
  int hold = fd_from("TAVRIK_HOLD_FD");
  if (hold >= 0) {
    if (fired) return;
    fired = 1;
    note("held\n");
    char byte;
    while (read(hold, &byte, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  const char* replaced = getenv("TAVRIK_REPLACE");
  if (replaced && *replaced) {
    if (fired) return;
    fired = 1;
    const char* with = getenv("TAVRIK_REPLACE_WITH");
    if (!with || real_rename_of(with, replaced) != 0) {
      perror("save_fault_shim: TAVRIK_REPLACE");
      _exit(126);
    }
    return;
  }
  const char* name = getenv("TAVRIK_KILL_SIGNAL");
  if (!name || !*name) {
    kill(getpid(), SIGKILL);
    _exit(125); /* not reached: SIGKILL is taken before kill() returns */
  }
  if (fired) return;
  fired = 1;
  kill(getpid(), strcmp(name, "HUP") == 0 ? SIGHUP : strcmp(name, "INT") == 0 ? SIGINT : SIGTERM);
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

static int is_unnamed_path(const char* path) {
  static const char kDeleted[] = " (deleted)";
  const char* base = strrchr(path, '/');
  size_t n = strlen(path);
  return base && base[1] == '#' && n >= sizeof kDeleted - 1 &&
         strcmp(path + n - (sizeof kDeleted - 1), kDeleted) == 0;
}

static int is_temp_fd(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return is_temp_path(path) || is_unnamed_path(path);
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

static ssize_t real_write_of(int fd, const void* buf, size_t count) {
  REAL(write);
  return real_write(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
  REAL(write);
  static long long written;
  const char* p = point();
  if (fired || strncmp(p, "write:", 6) != 0 || !is_file_of_type(fd, S_IFREG))
    return real_write(fd, buf, count);
  long long limit = atoll(p + 6);
  if (written >= limit) {
    die();
    return real_write(fd, buf, count); /* only a signal returns here */
  }
  if ((long long)count > limit - written) count = (size_t)(limit - written);
  ssize_t n = real_write(fd, buf, count);
  if (n > 0) written += n;
  if (written >= limit) die();
  return n;
}

static ssize_t read_at_point(ssize_t (*real)(int, void*, size_t, off_t), int fd, void* buf,
                             size_t count, off_t offset) {
  int regular = is_file_of_type(fd, S_IFREG) && !is_temp_fd(fd);
  maybe_die("before", "pread", regular);
  ssize_t r = real(fd, buf, count, offset);
  maybe_die("after", "pread", regular);
  return r;
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  REAL(pread);
  return read_at_point(real_pread, fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
  REAL(pread64);
  return read_at_point(real_pread64, fd, buf, count, offset);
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

/* The C library's rename, which the replacement uses, so that it is no point
 * of the save itself. */
static int real_rename_of(const char* from, const char* to) {
  REAL(rename);
  return real_rename(from, to);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  int temp = is_temp_path(from);
  maybe_die("before", "rename", temp);
  int r = real_rename(from, to);
  maybe_die("after", "rename", temp);
  return r;
}

int renameat(int olddirfd, const char* from, int newdirfd, const char* to) {
  REAL(renameat);
  int temp = is_temp_path(from);
  maybe_die("before", "rename", temp);
  int r = real_renameat(olddirfd, from, newdirfd, to);
  maybe_die("after", "rename", temp);
  return r;
}

/* A flock() that would not wait and finds the lock taken is noted, once. */
int flock(int fd, int operation) {
  REAL(flock);
  static int noted;
  int r = real_flock(fd, operation);
  if (r != 0 && errno == EWOULDBLOCK && (operation & LOCK_NB) && !noted) {
    int saved = errno;
    noted = 1;
    note("lock busy\n");
    errno = saved;
  }
  return r;
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  REAL(linkat);
  int temp = is_temp_path(newpath);
  maybe_die("before", "linkat", temp);
  int r = real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
  maybe_die("after", "linkat", temp);
  return r;
}

/* O_TMPFILE refused on request; every other open passes on. */
static int refuses(int flags) {
#ifdef O_TMPFILE
  return (flags & O_TMPFILE) == O_TMPFILE && getenv("TAVRIK_NO_TMPFILE");
#else
  (void)flags;
  return 0;
#endif
}

static int takes_mode(int flags) {
#ifdef O_TMPFILE
  if ((flags & O_TMPFILE) == O_TMPFILE) return 1;
#endif
  return (flags & O_CREAT) != 0;
}

/* The body of an open call: takes its mode argument when it has one, refuses
 * an unnamed file on request, else passes the call on, with the arguments
 * before the flags given after the call's name. */
#define OPEN_PASSED_ON(name, ...)              \
  REAL(name);                                  \
  mode_t mode = 0;                             \
  if (takes_mode(flags)) {                     \
    va_list more;                              \
    va_start(more, flags);                     \
    mode = va_arg(more, mode_t);               \
    va_end(more);                              \
  }                                            \
  if (refuses(flags)) {                        \
    errno = EOPNOTSUPP;                        \
    return -1;                                 \
  }                                            \
  return real_##name(__VA_ARGS__, flags, mode)

int open(const char* path, int flags, ...) { OPEN_PASSED_ON(open, path); }

int open64(const char* path, int flags, ...) { OPEN_PASSED_ON(open64, path); }

int openat(int dirfd, const char* path, int flags, ...) { OPEN_PASSED_ON(openat, dirfd, path); }

int openat64(int dirfd, const char* path, int flags, ...) {
  OPEN_PASSED_ON(openat64, dirfd, path);
}
