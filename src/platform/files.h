// Files as the catalogue needs them: telling a directory from a data file,
// reading a data file or a stretch of it, and replacing a file with new
// contents so that it holds either its old bytes or the whole new contents,
// never a part. Used by the shell, the loader and the save command.
#ifndef TAVRIK_PLATFORM_FILES_H_
#define TAVRIK_PLATFORM_FILES_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace files {

// True when `path` names a directory (following symbolic links).
bool is_directory(const std::string& path);

// The size in bytes of the regular file at `path`; 0 when it is no regular
// file or cannot be looked at.
std::uint64_t size_of(const std::string& path);

// Writes `write_contents` into a new temporary file beside the target, flushes
// and syncs it, then renames it over `path`. A symbolic link has the file it
// points to replaced; an existing target keeps its permission bits; a target
// that exists and is not a regular file is refused. Returns true on success.
// On failure the temporary file is removed, the target is left as it was,
// `reason` (when given) says why, and false is returned.
bool replace_file(const std::string& path,
                  const std::function<void(std::ostream&)>& write_contents,
                  std::string* reason);

// An input buffer over bytes [begin, end) of a file, which it reads as if
// they were the whole file: its position is counted from the file's start,
// and it ends at `end` or at the file's end, whichever comes first. A read
// error ends it too, as it ends a std::filebuf. Only the position can be
// asked (seekoff by 0 from the current position); nothing can be put back.
class FileReader : public std::streambuf {
 public:
  static constexpr std::uint64_t kToEnd = UINT64_MAX;

  // Opens `path` for reading with a buffer of `buffer_bytes`; is_open()
  // tells whether that worked.
  FileReader(const std::string& path, std::size_t buffer_bytes,
             std::uint64_t begin = 0, std::uint64_t end = kToEnd);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // Reads [begin, end) from now on, dropping what is buffered. False when
  // the file cannot be sought in; it then reads nothing more.
  bool restart(std::uint64_t begin, std::uint64_t end);

  // The file offset of the next byte to be read.
  std::uint64_t position() const {
    return next_ - static_cast<std::uint64_t>(egptr() - gptr());
  }

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;

 private:
  int fd_ = -1;
  std::vector<char> buffer_;
  std::uint64_t next_;  // the file offset of the byte after the buffered ones
  std::uint64_t end_;
};

// Up to `count` bytes of the file at `path` from offset `at`; fewer at its
// end, none when it cannot be read.
std::string read_at(const std::string& path, std::uint64_t at, std::size_t count);

}  // namespace files

#endif  // TAVRIK_PLATFORM_FILES_H_
