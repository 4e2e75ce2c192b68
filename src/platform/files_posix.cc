// The POSIX part of files.h: opening and reading the data file, and saving
// through a temporary file that is renamed over the target.
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <streambuf>
#include <vector>

#include "platform/files_out_buffer.h"
#include "platform/files_texts.h"

namespace files {

namespace {

// The save's buffer over a file descriptor; error() is the first failed
// write's errno.
class FdOutBuf : public OutBuffer {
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

bool fail(std::string* reason, const std::string& what, int error) {
  if (reason) *reason = what + ": " + std::strerror(error);
  return false;
}

bool fail(std::string* reason, const std::string& what, const char* why) {
  if (reason) *reason = what + ": " + why;
  return false;
}

// Follows symbolic links from `path` to the name of the file they lead to,
// which need not exist yet. False on a loop or an unreadable link.
bool resolve_links(std::string path, std::string* resolved, std::string* reason) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *resolved = path;
      return true;
    }
    std::vector<char> target(st.st_size > 0 ? st.st_size + 1 : 4096);
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return fail(reason, path, errno);
    if (static_cast<size_t>(n) >= target.size()) return fail(reason, path, ENAMETOOLONG);
    std::string next(target.data(), n);
    path = (next[0] == '/') ? next : directory_of(path) + "/" + next;
  }
  return fail(reason, path, ELOOP);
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

// Whether the file now at `target` (links followed) is a version of the
// loaded data file that another program put in place or changed since the
// load: the same file with another size or modification time, or another
// file under the data file's name. A name with no file at it is no version.
bool changed_since_load(const std::string& target, const FileStamp& loaded) {
  if (!loaded.valid) return false;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return false;
  const bool same_file = st.st_dev == loaded.device && st.st_ino == loaded.inode;
  if (same_file)
    return static_cast<std::uint64_t>(st.st_size) != loaded.size ||
           modified_ns(st) != loaded.modified_ns;
  std::uint64_t device, inode;
  std::string base;
  return place_of(target, &device, &inode, &base) && device == loaded.folder_device &&
         inode == loaded.folder_inode && base == loaded.base;
}

// The checks made before anything is written: what is at `target` may be
// replaced, and with which permission bits. An absent target gets the
// umask's.
bool check_target(const std::string& target, const FileStamp* loaded, mode_t* mode,
                  std::string* reason) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(reason, target, errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    *mode = 0666 & ~mask;
    return true;
  }
  if (S_ISDIR(st.st_mode)) return fail(reason, target, EISDIR);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return fail(reason, target, texts::kDevice);
  if (!S_ISREG(st.st_mode))
    return fail(reason, target, texts::kNotRegular);
  // The rename would replace a file that this user may not write.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return fail(reason, target, errno);
  if (loaded && changed_since_load(target, *loaded))
    return fail(reason, target, texts::kChangedSinceLoad);
  *mode = st.st_mode & 07777;
  return true;
}

// A name for a temporary file in `dir` that nobody can guess.
std::string temporary_name(const std::string& dir) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device random;
  std::string name = dir + "/.tavrik-save-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// A file being written in a folder, nameless as long as the file system
// allows (O_TMPFILE), so that a run killed while writing it leaves nothing
// behind; where it does not, under a temporary name from the start.
class NewFile {
 public:
  // Opens the file in `dir`; false with `reason` set when that fails.
  bool open(const std::string& dir, std::string* reason) {
    dir_ = dir;
#ifdef O_TMPFILE
    // Naming an unnamed file goes through /proc/self/fd.
    if (::access("/proc/self/fd", X_OK) == 0) {
      fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (fd_ >= 0) return true;
      // The file system or the kernel has no unnamed files.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return fail(reason, dir, errno);
    }
#endif
    std::string temp = dir + "/.tavrik-save-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return fail(reason, dir, errno);
    name_ = name.data();
    return true;
  }

  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  int fd() const { return fd_; }

  // Writes the contents, sets the permission bits and syncs. 0 or the error.
  int write(const std::function<void(std::ostream&)>& write_contents, mode_t mode) {
    int error = 0;
    {
      FdOutBuf buf(fd_);
      std::ostream out(&buf);
      write_contents(out);
      out.flush();
      if (buf.failed()) error = buf.error();
      else if (!out) error = EIO;
    }
    if (!error && ::fchmod(fd_, mode) != 0) error = errno;
    if (!error && ::fsync(fd_) != 0) error = errno;
    return error;
  }

  // Gives the written file the name `path`, which must be free. 0 or the
  // error (EEXIST when the name is taken).
  int link_as(const std::string& path) {
    if (!name_.empty()) {
      if (::link(name_.c_str(), path.c_str()) != 0) return errno;
      return 0;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return errno;
    return 0;
  }

  // Names the written file with a fresh temporary name, kept by this object
  // (and removed by it unless taken()). 0 or the error.
  int name_temporarily() {
    if (!name_.empty()) return 0;
    for (int tries = 0; tries < 100; ++tries) {
      const std::string temp = temporary_name(dir_);
      const int error = link_as(temp);
      if (error == 0) {
        name_ = temp;
        return 0;
      }
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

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
  std::string dir_;
  int fd_ = -1;
  std::string name_;
};

// Makes the folder's entries durable after a name was added to it.
void sync_folder(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(error, path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(error, path, e);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(error, path, EISDIR);
  }
  fd_ = fd;
  path_ = path;
  regular_ = S_ISREG(st.st_mode);
  size_ = regular_ ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (regular_) {
    stamp_.device = st.st_dev;
    stamp_.inode = st.st_ino;
    stamp_.size = size_;
    stamp_.modified_ns = modified_ns(st);
    std::string resolved;
    stamp_.valid = resolve_links(path, &resolved, nullptr) &&
                   place_of(resolved, &stamp_.folder_device, &stamp_.folder_inode,
                            &stamp_.base);
    // Without the place, the file itself is still known.
    if (!stamp_.valid) {
      stamp_.folder_device = stamp_.folder_inode = 0;
      stamp_.base.clear();
      stamp_.valid = true;
    }
  }
  return true;
}

bool InputFile::read(std::uint64_t at, char* to, std::size_t count, std::size_t* got,
                     std::string* error) const {
  for (;;) {
    const ssize_t n = regular_ ? ::pread(fd_, to, count, static_cast<off_t>(at))
                               : ::read(fd_, to, count);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) return fail(error, path_, errno);
  }
}

bool replace_file(const std::string& path,
                  const std::function<void(std::ostream&)>& write_contents,
                  std::string* reason, const FileStamp* loaded) {
  std::string target;
  if (!resolve_links(path, &target, reason)) return false;
  if (base_of(target).empty()) return fail(reason, target, EISDIR);
  mode_t mode = 0;
  if (!check_target(target, loaded, &mode, reason)) return false;

  const std::string dir = directory_of(target);
  NewFile file;
  if (!file.open(dir, reason)) return false;
  // An exception from the writer leaves through the NewFile, which removes
  // what it wrote.
  int error = file.write(write_contents, mode);
  // Another program may have put its version in place while this one was
  // being written.
  if (!error && loaded && changed_since_load(target, *loaded))
    return fail(reason, target, texts::kChangedSinceLoad);
  if (!error) error = file.name_temporarily();
  if (const int closed = file.close(); closed && !error) error = closed;
  // Said of the target: the temporary file, unnamed or not, is gone.
  if (error) return fail(reason, target, error);
  if (::rename(file.name().c_str(), target.c_str()) != 0) return fail(reason, target, errno);
  file.taken();
  sync_folder(dir);
  return true;
}

Created create_file(const std::string& path,
                    const std::function<void(std::ostream&)>& write_contents,
                    std::string* reason) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return Created::kNameTaken;
  if (errno != ENOENT) {
    fail(reason, path, errno);
    return Created::kFailed;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);

  const std::string dir = directory_of(path);
  NewFile file;
  if (!file.open(dir, reason)) return Created::kFailed;
  int error = file.write(write_contents, 0666 & ~mask);
  bool linked = false;
  if (!error) {
    error = file.link_as(path);
    if (error == EEXIST) return Created::kNameTaken;
    linked = error == 0;
  }
  if (const int closed = file.close(); closed && !error) error = closed;
  if (error) {
    // A name given before the close failed goes again.
    if (linked) ::unlink(path.c_str());
    fail(reason, path, error);
    return Created::kFailed;
  }
  sync_folder(dir);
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
