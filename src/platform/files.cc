#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>
#include <vector>

namespace files {

namespace {

// An output buffer over a file descriptor that remembers the first failed
// write, so that a full disk is seen however the stream's state is checked.
class FdOutBuf : public std::streambuf {
 public:
  explicit FdOutBuf(int fd) : fd_(fd), buffer_(1 << 16) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return drain() ? 0 : -1; }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= epptr() - pptr()) {
      std::memcpy(pptr(), s, static_cast<std::size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    // More than the buffer holds goes to the file as it is.
    if (static_cast<std::size_t>(n) >= buffer_.size()) {
      if (!drain() || !write_all(s, s + n)) return 0;
      start_writeback();
      return n;
    }
    return std::streambuf::xsputn(s, n);
  }

 private:
  bool drain() {
    if (!write_all(pbase(), pptr())) return false;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    start_writeback();
    return true;
  }

  bool write_all(const char* p, const char* end) {
    if (error_) return false;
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

  // Starts writing the bytes so far out to the disk while more are being
  // made, so that the fsync at the end has little left to wait for.
  void start_writeback() {
#ifdef __linux__
    constexpr std::uint64_t kEvery = std::uint64_t{8} << 20;
    if (written_ - written_back_ < kEvery) return;
    sync_file_range(fd_, static_cast<off64_t>(written_back_),
                    static_cast<off64_t>(written_ - written_back_),
                    SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
#endif
  }

  int fd_;
  std::vector<char> buffer_;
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

}  // namespace

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t size_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

FileReader::FileReader(const std::string& path, std::size_t buffer_bytes,
                       std::uint64_t begin, std::uint64_t end)
    : buffer_(buffer_bytes), next_(0), end_(end) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Read from the start, the file need not be one that can be sought in.
  if (fd_ >= 0 && begin > 0 && !restart(begin, end)) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool FileReader::restart(std::uint64_t begin, std::uint64_t end) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  next_ = begin;
  end_ = end;
  if (fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(begin), SEEK_SET) == static_cast<off_t>(begin))
    return true;
  end_ = begin;
  return false;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

FileReader::int_type FileReader::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0 || next_ >= end_) return traits_type::eof();
  const std::uint64_t left = end_ - next_;
  const std::size_t want = left < buffer_.size() ? static_cast<std::size_t>(left) : buffer_.size();
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), want);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    end_ = next_;
    return traits_type::eof();
  }
  next_ += static_cast<std::uint64_t>(n);
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

FileReader::pos_type FileReader::seekoff(off_type off, std::ios_base::seekdir dir,
                                         std::ios_base::openmode which) {
  if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in))
    return pos_type(off_type(-1));
  return pos_type(static_cast<off_type>(position()));
}

std::string read_at(const std::string& path, std::uint64_t at, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (got < count) {
      ssize_t n = ::pread(fd, &bytes[got], count - got, static_cast<off_t>(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  bytes.resize(got);
  return bytes;
}

bool replace_file(const std::string& path,
                  const std::function<void(std::ostream&)>& write_contents,
                  std::string* reason) {
  std::string target;
  if (!resolve_links(path, &target, reason)) return false;
  if (base_of(target).empty()) return fail(reason, target, EISDIR);

  mode_t mode;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(reason, target, EISDIR);
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else {
    return fail(reason, target, errno);
  }

  const std::string dir = directory_of(target);
  // The temporary name's length does not grow with the target's, so that
  // every name the file system takes can be saved to.
  std::string temp = dir + "/.tavrik-save-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(reason, dir, errno);
  temp = name.data();

  int error = 0;
  std::string what = temp;
  try {
    FdOutBuf buf(fd);
    std::ostream out(&buf);
    write_contents(out);
    out.flush();
    if (buf.failed()) error = buf.error();
    else if (!out) error = EIO;
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (!error && ::fchmod(fd, mode) != 0) error = errno;
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    what = target;
  }
  if (error) {
    ::unlink(temp.c_str());
    return fail(reason, what, error);
  }

  // The new name is in place; make the directory entry durable as well.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace files
