// The POSIX part of files.h: opening and reading the data file, and saving
// through a temporary file that is renamed over the target, every step of it
// relative to the target's folder, opened once.
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <thread>
#include <vector>

#include "platform/files_internal.h"

namespace files {

namespace {

using internal::fail;
using Kind = Failure::Kind;

// The save's buffer over a file descriptor; error() is the first failed
// write's errno.
class FdOutBuf : public internal::OutBuffer {
 public:
  explicit FdOutBuf(int fd) : fd_(fd) {}

  int error() const { return error_; }

 protected:
  bool write_out(const char* p, const char* end) override {
    while (p < end) {
      ssize_t n = ::write(fd_, p, end - p);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      if (n == 0) {
        error_ = EIO;
        return false;
      }
      p += n;
      written_ += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  void wrote_out() override { start_writeback(); }

 private:
  // Starts writing the bytes so far out to the disk while more are being
  // made, so that the fsync at the end has little left to wait for.
  void start_writeback() {
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::uint64_t kEvery = std::uint64_t{8} << 20;
    if (written_ - written_back_ < kEvery) return;
    sync_file_range(fd_, static_cast<off64_t>(written_back_),
                    static_cast<off64_t>(written_ - written_back_),
                    SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
#endif
  }

  int fd_;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t written_back_ = 0;
};

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A failure of the system's, in its words for `error`.
bool fail(Failure* failure, const std::string& what, int error) {
  return internal::fail_with(failure, what, std::strerror(error));
}

// Follows symbolic links from `path` to the name of the file they lead to,
// which need not exist yet. False on a loop or an unreadable link.
bool resolve_links(std::string path, std::string* resolved, Failure* failure) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *resolved = path;
      return true;
    }
    std::vector<char> target(st.st_size > 0 ? st.st_size + 1 : 4096);
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return fail(failure, path, errno);
    if (static_cast<size_t>(n) >= target.size()) return fail(failure, path, ENAMETOOLONG);
    std::string next(target.data(), n);
    path = (next[0] == '/') ? next : directory_of(path) + "/" + next;
  }
  return fail(failure, path, ELOOP);
}

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Where the name `resolved` (links already followed) is: its folder's
// device and inode and its last part. False when the folder cannot be
// looked at.
bool place_of(const std::string& resolved, std::uint64_t* device, std::uint64_t* inode,
              std::string* base) {
  struct stat st;
  if (::stat(directory_of(resolved).c_str(), &st) != 0) return false;
  *device = st.st_dev;
  *inode = st.st_ino;
  *base = base_of(resolved);
  return true;
}

// A descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A folder is opened only to look names up in it, which needs no permission
// to read it.
#ifdef O_PATH
constexpr int kLookUp = O_PATH;
#else
constexpr int kLookUp = O_RDONLY;
#endif

// Where a save goes: the target's folder, open, and the last part of the
// name in it. Every step of the save is made relative to the open folder, so
// that a folder renamed away and replaced (by a link to another, say) while
// the save is under way changes nothing. `shown` is the name in messages,
// links followed.
struct Place {
  Fd folder;
  std::string base;
  std::string shown;
};

// Opens the folder of `name` (relative to the folder `at`) as the kernel
// finds it; `shown` is `name` for messages. A folder that does not exist is
// named in the reason, any other failure the whole name, as a look-up of
// the name itself would.
bool open_folder(int at, const std::string& name, const std::string& shown, Place* place,
                 Failure* failure) {
  Fd folder(::openat(at, directory_of(name).c_str(), kLookUp | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    const int error = errno;
    return fail(failure, error == ENOENT ? directory_of(shown) : shown, error);
  }
  place->folder = std::move(folder);
  place->base = base_of(name);
  place->shown = shown;
  return true;
}

// Whether a save may follow the symbolic link `link`, an entry of `folder`.
// Not in a folder that others may write (sticky and world-writable, as /tmp)
// when neither this user nor the folder's owner made the link: the kernel's
// protected_symlinks rule, which does not apply to links read by hand and is
// off on many systems.
bool may_follow(int folder, const struct stat& link) {
  struct stat dir;
  if (::fstat(folder, &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Opens the folder of `path` and follows the symbolic links at the last part
// of the name, as far as the file they lead to, which need not exist yet:
// `place` then holds a name that is no link. False on a loop, an unreadable
// link, a link that may not be followed, or a folder that cannot be opened.
bool locate(const std::string& path, Place* place, Failure* failure) {
  if (base_of(path).empty()) return fail(failure, path, EISDIR);
  if (!open_folder(AT_FDCWD, path, path, place, failure)) return false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::fstatat(place->folder.get(), place->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT || fail(failure, place->shown, errno);
    if (!S_ISLNK(st.st_mode)) return true;
    if (!may_follow(place->folder.get(), st))
      return fail(failure, place->shown, Kind::kForeignLink);
    std::vector<char> text(st.st_size > 0 ? st.st_size + 1 : 4096);
    const ssize_t n =
        ::readlinkat(place->folder.get(), place->base.c_str(), text.data(), text.size());
    if (n < 0) return fail(failure, place->shown, errno);
    if (static_cast<size_t>(n) >= text.size()) return fail(failure, place->shown, ENAMETOOLONG);
    const std::string next(text.data(), n);
    const std::string shown = next[0] == '/' ? next : directory_of(place->shown) + "/" + next;
    if (base_of(next).empty()) return fail(failure, shown, EISDIR);
    Place hop;
    if (!open_folder(place->folder.get(), next, shown, &hop, failure)) return false;
    *place = std::move(hop);
  }
  return fail(failure, place->shown, ELOOP);
}

// What the system shows of the file `st`, for its stamp.
internal::FileId id_of(const struct stat& st) {
  internal::FileId id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modified_ns = modified_ns(st);
  return id;
}

// Whether `st`, the file now at `place`, is a version of the loaded data
// file that another program put in place or changed since the load.
bool changed_since_load(const Place& place, const struct stat& st, const FileStamp& loaded) {
  return internal::changed_since_load(loaded, id_of(st), [&place, &loaded] {
    struct stat folder;
    return ::fstat(place.folder.get(), &folder) == 0 &&
           internal::in_loaded_folder(loaded, folder.st_dev, folder.st_ino) &&
           place.base == loaded.base;
  });
}

// A new file's permission bits: `permissions` without the set-ID bits, less
// those the umask takes away.
mode_t new_file_mode(std::uint32_t permissions) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(permissions) & 0777 & ~mask;
}

// Refuses what no catalogue can be read from or written to: a folder, a
// device, a pipe, a socket. `what` names it in the reason.
bool is_file(const struct stat& st, const std::string& what, Failure* failure) {
  if (S_ISREG(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) return fail(failure, what, EISDIR);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return fail(failure, what, Kind::kDevice);
  return fail(failure, what, Kind::kNotRegular);
}

// The checks made before anything is written: what is at `place` may be
// replaced, and with which permission bits (never the set-ID ones). An
// absent target gets the umask's.
bool check_target(const Place& place, const FileStamp* loaded, mode_t* mode,
                  Failure* failure) {
  struct stat st;
  if (::fstatat(place.folder.get(), place.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(failure, place.shown, errno);
    *mode = new_file_mode(0666);
    return true;
  }
  if (!is_file(st, place.shown, failure)) return false;
  // The rename would replace a file that this user may not write.
  if (::faccessat(place.folder.get(), place.base.c_str(), W_OK, AT_EACCESS) != 0)
    return fail(failure, place.shown, errno);
  if (loaded && changed_since_load(place, st, *loaded))
    return fail(failure, place.shown, Kind::kChangedSinceLoad);
  *mode = st.st_mode & 0777;
  return true;
}

// How long a save waits for another program's lock on its target. A save
// holds it only from its last check to its rename.
constexpr auto kLockWait = std::chrono::seconds(10);

// Takes an exclusive lock on `fd`, waiting while another holds it, up to
// kLockWait. 0 once it is taken, and also where the file system has no such
// locks (the save then goes on as before there were any); EWOULDBLOCK when
// the wait ran out.
int lock_exclusively(int fd) {
  const auto give_up = std::chrono::steady_clock::now() + kLockWait;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;
    if (std::chrono::steady_clock::now() >= give_up) return EWOULDBLOCK;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

// The save's lock on the file at its target, held from its last check to its
// rename, so that of two programs saving over one data file the second
// checks only once the first has renamed. The lock is flock() on the target
// file itself: it leaves no lock file behind, only those who may read the
// file can hold it, and the kernel drops it when its holder dies. Since a
// save renames another file over the name, a lock taken on a file that has
// just left the name is let go, and the file now there is locked instead.
class TargetLock {
 public:
  // Locks the file at `place` and gives what is there under the lock in
  // `st`; `present` is false when the name has no file (nothing is locked
  // then). 0, or the error: EWOULDBLOCK for another program's lock kept past
  // the wait, or for files renamed over the name again and again.
  int take(const Place& place, struct stat* st, bool* present) {
    *present = false;
    for (int tries = 0; tries < 100; ++tries) {
      if (::fstatat(place.folder.get(), place.base.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
      *present = true;
      // What is not a file is not opened; the checks refuse it.
      if (!S_ISREG(st->st_mode)) return 0;
      // A file that this user may write but not read is opened to write:
      // that changes nothing in it either.
      Fd fd(::openat(place.folder.get(), place.base.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (!fd && errno == EACCES)
        fd = Fd(::openat(place.folder.get(), place.base.c_str(),
                         O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (!fd) {
        if (errno == ENOENT) continue;
        return errno;
      }
      if (const int error = lock_exclusively(fd.get())) return error;
      struct stat locked;
      if (::fstat(fd.get(), &locked) != 0) return errno;
      if (::fstatat(place.folder.get(), place.base.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 &&
          st->st_dev == locked.st_dev && st->st_ino == locked.st_ino) {
        *st = locked;
        fd_ = std::move(fd);
        return 0;
      }
    }
    return EWOULDBLOCK;
  }

 private:
  Fd fd_;
};

using internal::temporary_name;

// A file being written in an open folder, nameless as long as the file
// system allows (O_TMPFILE), so that a run killed while writing it leaves
// nothing behind; where it does not, under a temporary name from the start.
class NewFile {
 public:
  // Opens the file in `folder` (`dir` in messages), which must stay open as
  // long as this lives; false with `failure` set when that fails.
  bool open(int folder, const std::string& dir, Failure* failure) {
    folder_ = folder;
#ifdef O_TMPFILE
    // Naming an unnamed file goes through /proc/self/fd.
    if (::access("/proc/self/fd", X_OK) == 0) {
      fd_ = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (fd_ >= 0) return true;
      // The file system or the kernel has no unnamed files.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return fail(failure, dir, errno);
    }
#endif
    for (int tries = 0; tries < 100; ++tries) {
      const std::string name = temporary_name();
      fd_ = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600);
      if (fd_ >= 0) {
        name_ = name;
        return true;
      }
      if (errno != EEXIST) return fail(failure, dir, errno);
    }
    return fail(failure, dir, EEXIST);
  }

  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
  }

  // Writes the contents, sets the permission bits and syncs. 0 or the error.
  int write(const std::function<void(std::ostream&)>& write_contents, mode_t mode) {
    int error = 0;
    {
      FdOutBuf buf(fd_);
      if (!internal::write_through(&buf, write_contents)) error = buf.failed() ? buf.error() : EIO;
    }
    if (!error && ::fchmod(fd_, mode) != 0) error = errno;
    if (!error && ::fsync(fd_) != 0) error = errno;
    return error;
  }

  // Gives the written file the name `base` in the folder, which must be
  // free. 0 or the error (EEXIST when the name is taken).
  int link_as(const std::string& base) {
    if (!name_.empty()) {
      if (::linkat(folder_, name_.c_str(), folder_, base.c_str(), 0) != 0) return errno;
      return 0;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), folder_, base.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return errno;
    return 0;
  }

  // Names the written file with a fresh temporary name, kept by this object
  // (and removed by it unless taken()). 0 or the error.
  int name_temporarily() {
    if (!name_.empty()) return 0;
    for (int tries = 0; tries < 100; ++tries) {
      const std::string temp = temporary_name();
      const int error = link_as(temp);
      if (error == 0) {
        name_ = temp;
        return 0;
      }
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

  // The temporary name in the folder.
  const std::string& name() const { return name_; }

  // Closes the descriptor. 0 or the error.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

  // The temporary name has been renamed or is to stay: not removed.
  void taken() { name_.clear(); }

 private:
  int folder_ = -1;
  int fd_ = -1;
  std::string name_;
};

// Makes the folder's entries durable after a name was added to it. The
// folder is opened for that through its open descriptor, not by its name.
void sync_folder(int folder) {
  Fd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

}  // namespace

InputFile::~InputFile() {
  if (is_open()) ::close(static_cast<int>(handle_));
}

bool InputFile::open(const std::string& path, Failure* failure) {
  if (internal::holds_nul(path, failure)) return false;
  // What is at the name is looked at before it is opened: opening a pipe
  // waits for a writer, and opening a device can do anything.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(failure, path, errno);
  if (!is_file(st, path, failure)) return false;
  // Without waiting all the same, should a pipe have taken the name since.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(failure, path, errno);
  if (::fstat(fd.get(), &st) != 0) return fail(failure, path, errno);
  if (!is_file(st, path, failure)) return false;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  handle_ = fd.release();
  path_ = path;
  regular_ = true;
  size_ = static_cast<std::uint64_t>(st.st_size);
  std::string resolved;
  internal::NamePlace place;
  const bool placed =
      resolve_links(path, &resolved, nullptr) &&
      place_of(resolved, &place.folder_device, &place.folder_inode, &place.base);
  stamp_ = internal::stamp_of(id_of(st), st.st_mode & 0777, placed ? &place : nullptr);
  return true;
}

bool InputFile::read(std::uint64_t at, char* to, std::size_t count, std::size_t* got,
                     Failure* failure) const {
  for (;;) {
    const int fd = static_cast<int>(handle_);
    const ssize_t n = regular_ ? ::pread(fd, to, count, static_cast<off_t>(at))
                               : ::read(fd, to, count);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) return fail(failure, path_, errno);
  }
}

bool replace_file(const std::string& path,
                  const std::function<void(std::ostream&)>& write_contents,
                  Failure* failure, const FileStamp* loaded) {
  if (internal::holds_nul(path, failure)) return false;
  Place place;
  if (!locate(path, &place, failure)) return false;
  mode_t mode = 0;
  if (!check_target(place, loaded, &mode, failure)) return false;

  NewFile file;
  if (!file.open(place.folder.get(), directory_of(place.shown), failure)) return false;
  // An exception from the writer leaves through the NewFile, which removes
  // what it wrote.
  int error = file.write(write_contents, mode);
  // Said of the target: the temporary file, unnamed or not, is gone.
  if (error) return fail(failure, place.shown, error);
  // Another program may have put its version in place while this one was
  // being written, or be about to: the last check and the rename are made
  // under the lock.
  TargetLock lock;
  struct stat st;
  bool present;
  if (const int locked = lock.take(place, &st, &present); locked != 0)
    return locked == EWOULDBLOCK ? fail(failure, place.shown, Kind::kLocked)
                                 : fail(failure, place.shown, locked);
  if (present && loaded && changed_since_load(place, st, *loaded))
    return fail(failure, place.shown, Kind::kChangedSinceLoad);
  error = file.name_temporarily();
  if (const int closed = file.close(); closed && !error) error = closed;
  if (error) return fail(failure, place.shown, error);
  if (::renameat(place.folder.get(), file.name().c_str(), place.folder.get(),
                 place.base.c_str()) != 0)
    return fail(failure, place.shown, errno);
  file.taken();
  sync_folder(place.folder.get());
  return true;
}

Created create_file(const std::string& path,
                    const std::function<void(std::ostream&)>& write_contents,
                    Failure* failure, std::uint32_t permissions) {
  if (internal::holds_nul(path, failure)) return Created::kFailed;
  Place place;
  if (!open_folder(AT_FDCWD, path, path, &place, failure)) return Created::kFailed;
  // A name that ends in a slash is its folder's, which exists.
  if (place.base.empty()) return Created::kNameTaken;
  struct stat st;
  if (::fstatat(place.folder.get(), place.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return Created::kNameTaken;
  if (errno != ENOENT) {
    fail(failure, path, errno);
    return Created::kFailed;
  }

  NewFile file;
  if (!file.open(place.folder.get(), directory_of(path), failure)) return Created::kFailed;
  int error = file.write(write_contents, new_file_mode(permissions));
  bool linked = false;
  if (!error) {
    error = file.link_as(place.base);
    if (error == EEXIST) return Created::kNameTaken;
    linked = error == 0;
  }
  if (const int closed = file.close(); closed && !error) error = closed;
  if (error) {
    // A name given before the close failed goes again.
    if (linked) ::unlinkat(place.folder.get(), place.base.c_str(), 0);
    fail(failure, path, error);
    return Created::kFailed;
  }
  sync_folder(place.folder.get());
  return Created::kCreated;
}

bool home_folder(std::string* path) {
  if (const char* home = std::getenv("HOME"); home && *home) {
    *path = home;
    return true;
  }
  if (const struct passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && *user->pw_dir) {
    *path = user->pw_dir;
    return true;
  }
  return false;
}

}  // namespace files
