// The rules of the files module that every platform's half (files_posix.cc,
// files_win32.cc) follows alike, written once in files.cc: how a failure is
// given, how a data file is stamped and when a save's target counts as
// changed since the load, the temporary file's name, and the buffer a save
// writes through. Private to the files module.
#ifndef TAVRIK_PLATFORM_FILES_INTERNAL_H_
#define TAVRIK_PLATFORM_FILES_INTERNAL_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/files.h"

namespace files {
namespace internal {

// Gives `failure` (when there is one) `kind` about `name`, and returns false.
bool fail(Failure* failure, const std::string& name, Failure::Kind kind);
// The same for an error of the system's, in its words.
bool fail_with(Failure* failure, const std::string& name, const std::string& system_text);

// Whether `path` holds a NUL byte, which the system would take for the
// name's end: it would open, replace or make another file than the one
// named. Such a name is refused, with `failure` saying so.
bool holds_nul(const std::string& path, Failure* failure);

// A file as the system shows it, open: the file's own part of a stamp.
struct FileId {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0;
};

// Where a name is: its folder's device and inode, and its last part as the
// program holds text.
struct NamePlace {
  std::uint64_t folder_device = 0, folder_inode = 0;
  std::string base;
};

// The stamp of a data file opened as `id`, with its permission bits, whose
// name (links followed) is at `place`; null when the place could not be
// looked at: the file itself is still known then.
FileStamp stamp_of(const FileId& id, std::uint32_t permissions, const NamePlace* place);

// Whether `now`, the file at a save's target, is a version of the loaded
// data file that another program put in place or changed since the load:
// the same file with another size or modification time, or another file in
// the data file's place, which `in_loaded_place` tells (asked only then). No
// version of an invalid stamp.
bool changed_since_load(const FileStamp& loaded, const FileId& now,
                        const std::function<bool()>& in_loaded_place);

// Whether a folder's device and inode are those of the loaded data file's.
bool in_loaded_folder(const FileStamp& loaded, std::uint64_t device, std::uint64_t inode);

// The last part of a temporary file's name, beside a save's target, that
// nobody can guess: .tavrik-save-XXXXXX.
std::string temporary_name();

// Collects what is written and hands it to write_out() when it is full or
// flushed; a write of more than it holds goes to write_out() as it is. After
// the first failed write_out() it takes nothing more, so that a full disk is
// seen however the stream's state is checked. Each platform says only how
// bytes reach its file, and keeps the reason of a failed write.
class OutBuffer : public std::streambuf {
 public:
  OutBuffer();

  bool failed() const { return failed_; }

 protected:
  // Writes [p, end) to the file. False when that failed; the platform keeps
  // the reason.
  virtual bool write_out(const char* p, const char* end) = 0;
  // Called after each write_out() that succeeded.
  virtual void wrote_out() {}

  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool drain();
  bool write(const char* p, const char* end);

  std::vector<char> buffer_;
  bool failed_ = false;
};

// Writes `write_contents` through `buffer` and flushes it. True when every
// byte reached the file; false when a write failed (buffer->failed(), whose
// platform keeps the reason) or the stream failed otherwise. An exception
// from `write_contents` is passed on.
bool write_through(OutBuffer* buffer, const std::function<void(std::ostream&)>& write_contents);

}  // namespace internal
}  // namespace files

#endif  // TAVRIK_PLATFORM_FILES_INTERNAL_H_
