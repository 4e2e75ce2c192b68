// Files as the catalogue needs them: the data file, opened once and read by
// every reader of a load; replacing a file with new contents so that it holds
// either its old bytes or the whole new contents, never a part; and writing a
// new file under a name that is free. Used by the shell, the loader and the
// save command.
#ifndef TAVRIK_PLATFORM_FILES_H_
#define TAVRIK_PLATFORM_FILES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace files {

// Why a file could not be opened, read, replaced or made, as a value: the
// name it is about and what went wrong there. The files module has no words
// of its own for it; the catalogue words it (library/file_reasons.h).
struct Failure {
  enum class Kind {
    // The system refused: `system_text` holds its words for the error
    // ("No such file or directory").
    kSystem,
    // A data file or a save's target that is a device.
    kDevice,
    // A data file or a save's target that is neither a regular file nor a
    // device (a pipe, a socket, a stream of a file).
    kNotRegular,
    // A save's target that is the loaded data file, which another program
    // has replaced or changed since the load.
    kChangedSinceLoad,
    // A save's target that another program keeps locked for longer than any
    // save holds it.
    kLocked,
    // A symbolic link on a save's way that another user made in a folder
    // that others may write.
    kForeignLink,
    // A name whose bytes are no text in the program's encoding (on Windows,
    // where names are converted to UTF-16).
    kNotText,
    // A name that holds a NUL byte, which the system would take for the
    // name's end.
    kNulInName,
  };

  Kind kind = Kind::kSystem;
  std::string name;         // the name it is about, as messages show it
  std::string system_text;  // kSystem: the system's words
  // Where the new contents were left, when a save failed once the old file
  // had gone from its name (on Windows); empty otherwise.
  std::string kept_in;
};

// What a load saw of its data file when it opened it: the file itself (its
// device and inode), its size and modification time, its permission bits,
// and the place of its name (the folder's device and inode, and the last
// part of the name). A save compares the file at its target with it, so that
// a version that another program put in place since the load is not
// overwritten unseen; the rescue copy takes its permission bits.
struct FileStamp {
  bool valid = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0;
  // The read, write and execute bits for owner, group and others (0777 at
  // most); a new file's 0666 when the system has none to give.
  std::uint32_t permissions = 0666;
  std::uint64_t folder_device = 0, folder_inode = 0;
  std::string base;
};

// A file opened once for reading. Every read goes to the file that the name
// led to when it was opened, whatever is renamed over the name afterwards;
// a regular file is read with positioned reads, so that several readers can
// share it at once.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` without waiting for a writer or a device. False, with
  // `failure` (when given) saying why, when it cannot be opened or is no
  // regular file: a folder, a device, a pipe.
  bool open(const std::string& path, Failure* failure);

  bool is_open() const { return handle_ != kClosed; }
  // A regular file, which positioned reads can read: whatever open() opened.
  bool is_regular() const { return regular_; }
  // The size that the file system gave when it was opened. Reads go on to
  // the file's real end, past it: a file of the kernel's (/proc) says 0.
  std::uint64_t size() const { return size_; }
  // What the file was when it was opened.
  const FileStamp& stamp() const { return stamp_; }

  // Reads up to `count` bytes into `to`: from offset `at` for a regular
  // file, from where the last read ended otherwise. `got` is how many, 0 at
  // the end of the file. False on a read error, with `failure` saying why.
  bool read(std::uint64_t at, char* to, std::size_t count, std::size_t* got,
            Failure* failure) const;

  // Up to `count` bytes from offset `at` into `bytes`; fewer only at the end
  // of the file. False on a read error, with `failure` saying why.
  bool read_at(std::uint64_t at, std::size_t count, std::string* bytes,
               Failure* failure) const;

 private:
  // The platform's own handle of the open file: a descriptor on POSIX
  // systems, a HANDLE on Windows; kClosed (what both call invalid) when
  // nothing is open.
  using SystemHandle = std::intptr_t;
  static constexpr SystemHandle kClosed = -1;

  SystemHandle handle_ = kClosed;
  bool regular_ = false;
  std::uint64_t size_ = 0;
  FileStamp stamp_;
  std::string path_;
};

// Writes `write_contents` into a new temporary file beside the target,
// flushes and syncs it, then renames it over `path`. The target's folder is
// opened once, and the file is written, named and renamed in that folder,
// whatever is renamed over the folder's name meanwhile. A symbolic link has
// the file it points to replaced, but for a link that another user made in a
// folder that others may write (sticky and world-writable) and whose owner
// is neither this user nor the folder's: that is refused, as the kernel's
// protected_symlinks rule would refuse it. An existing target keeps its read,
// write and execute bits, never its set-user-ID or set-group-ID bit.
// Refused: a target that is a folder, a device or anything but a regular
// file; an existing file that this user may not write; and, when `loaded` is
// given, the data file it stamps (the same file, or the same name) once
// another program has replaced or changed it. That last check and the rename
// are made under an exclusive lock on the file at the target, which every
// save of this program takes: of two programs saving over one data file, one
// saves and the other is refused. On failure the temporary file is removed,
// the target is left as it was, `failure` (when given) says why, and false is
// returned. An exception from `write_contents` is passed on, after the
// temporary file is removed. A process killed between the temporary file's
// naming and the rename leaves it behind (.tavrik-save-XXXXXX beside the
// target), holding the complete new contents.
bool replace_file(const std::string& path,
                  const std::function<void(std::ostream&)>& write_contents,
                  Failure* failure, const FileStamp* loaded = nullptr);

enum class Created { kCreated, kNameTaken, kFailed };

// Writes `write_contents` into a new file at `path`, as safely as
// replace_file, but never over anything: kNameTaken when the name is in use.
// The file gets `permissions` (read, write and execute bits; the set-ID bits
// are dropped) less those that the umask takes away; Windows gives a new
// file its folder's security instead. On kFailed `failure` says why; nothing
// is left behind on either failure.
Created create_file(const std::string& path,
                    const std::function<void(std::ostream&)>& write_contents,
                    Failure* failure, std::uint32_t permissions = 0666);

// The user's home folder ($HOME, else the password database's; on Windows
// %USERPROFILE%, else %HOMEDRIVE%%HOMEPATH%). False when there is none.
bool home_folder(std::string* path);

// An input buffer over bytes [begin, end) of an InputFile, which it reads as
// if they were the whole file: its position is counted from the file's
// start, and it ends at `end` or at the file's end, whichever comes first. A
// read error ends it too, as it ends a std::filebuf. Only the position can
// be asked (seekoff by 0 from the current position); nothing can be put back.
class FileReader : public std::streambuf {
 public:
  static constexpr std::uint64_t kToEnd = UINT64_MAX;

  // Reads `file`, which must stay open while this reads, through a buffer
  // of `buffer_bytes`. A stretch that does not begin at 0 needs a regular
  // file; otherwise the reader reads nothing.
  FileReader(std::shared_ptr<const InputFile> file, std::size_t buffer_bytes,
             std::uint64_t begin = 0, std::uint64_t end = kToEnd);

  bool is_open() const { return file_ && file_->is_open(); }

  // Reads [begin, end) from now on, dropping what is buffered. False when the
  // file cannot be read at `begin` (it is no regular file); it then reads
  // nothing more.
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
  std::shared_ptr<const InputFile> file_;
  std::vector<char> buffer_;
  std::uint64_t next_;  // the file offset of the byte after the buffered ones
  std::uint64_t end_;
};

}  // namespace files

#endif  // TAVRIK_PLATFORM_FILES_H_
