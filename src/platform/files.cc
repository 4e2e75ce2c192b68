// The parts of files.h that rest only on InputFile's reads (whole stretches
// of a file, and the stream buffer over them), and the rules that every
// platform's half follows alike (files_internal.h). The platforms'
// files_*.cc open, read and write the files themselves.
#include "platform/files.h"

#include <cstring>
#include <random>

#include "platform/files_internal.h"

namespace files {

// Asks again after each short read, since one read may give less than was wanted. Reaching the end
// early is still success: 10 bytes asked for at offset 95 of a 100-byte file give 5 and true.
// After a failure *bytes is empty, so no partial stretch is taken for a whole one.
bool InputFile::read_at(std::uint64_t at, std::size_t count, std::string* bytes,
                        Failure* failure) const {
  bytes->assign(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    std::size_t n;
    if (!read(at + got, &(*bytes)[got], count - got, &n, failure)) {
      bytes->clear();
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  bytes->resize(got);
  return true;
}

FileReader::FileReader(std::shared_ptr<const InputFile> file, std::size_t buffer_bytes,
                       std::uint64_t begin, std::uint64_t end)
    : file_(std::move(file)), buffer_(buffer_bytes), next_(0), end_(end) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  // A file that is not regular can be read from its start only.
  if (begin > 0) restart(begin, end);
}

// Drops what is buffered and moves to [begin, end). If the file is not open or not regular, the
// range is left empty, so underflow() reports the end instead of bytes from the wrong place. An
// istream's own eofbit is not touched; its user has to clear that.
bool FileReader::restart(std::uint64_t begin, std::uint64_t end) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  next_ = begin;
  end_ = end;
  if (is_open() && file_->is_regular()) return true;
  end_ = begin;
  return false;
}

FileReader::int_type FileReader::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!is_open() || next_ >= end_) return traits_type::eof();
  const std::uint64_t left = end_ - next_;
  // Compared before the cast, because a 64-bit remainder may not fit in size_t. With next_ 100,
  // end_ 150 and a 64-byte buffer, 50 bytes are asked for.
  const std::size_t want = left < buffer_.size() ? static_cast<std::size_t>(left) : buffer_.size();
  std::size_t n;
  // A read error ends the stream, as it ends a std::filebuf.
  if (!file_->read(next_, buffer_.data(), want, &n, nullptr) || n == 0) {
    // Makes the end stick: later calls return eof without reading the file until restart() sets a
    // new range.
    end_ = next_;
    return traits_type::eof();
  }
  next_ += n;
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

// Answers tellg() only; real seeks fail, and restart() is the way to move.
FileReader::pos_type FileReader::seekoff(off_type off, std::ios_base::seekdir dir,
                                         std::ios_base::openmode which) {
  if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in))
    return pos_type(off_type(-1));
  return pos_type(static_cast<off_type>(position()));
}

namespace internal {

// Always false, so that a caller can record the failure and return in one statement.
bool fail(Failure* failure, const std::string& name, Failure::Kind kind) {
  if (failure) *failure = Failure{kind, name, std::string(), std::string()};
  return false;
}

bool fail_with(Failure* failure, const std::string& name, const std::string& system_text) {
  if (failure) *failure = Failure{Failure::Kind::kSystem, name, system_text, std::string()};
  return false;
}

bool holds_nul(const std::string& path, Failure* failure) {
  // fail() returns false, so its negation makes the whole expression true once the failure is
  // recorded.
  return path.find('\0') != std::string::npos && !fail(failure, path, Failure::Kind::kNulInName);
}

FileStamp stamp_of(const FileId& id, std::uint32_t permissions, const NamePlace* place) {
  FileStamp stamp;
  stamp.valid = true;
  stamp.device = id.device;
  stamp.inode = id.inode;
  stamp.size = id.size;
  stamp.modified_ns = id.modified_ns;
  stamp.permissions = permissions;
  if (place) {
    stamp.folder_device = place->folder_device;
    stamp.folder_inode = place->folder_inode;
    stamp.base = place->base;
  }
  return stamp;
}

// A stamp that is not valid never counts as changed. The same device and inode are judged by size
// and time; for another file the callback decides, and it is called only then.
bool changed_since_load(const FileStamp& loaded, const FileId& now,
                        const std::function<bool()>& in_loaded_place) {
  if (!loaded.valid) return false;
  if (now.device == loaded.device && now.inode == loaded.inode)
    return now.size != loaded.size || now.modified_ns != loaded.modified_ns;
  return in_loaded_place();
}

bool in_loaded_folder(const FileStamp& loaded, std::uint64_t device, std::uint64_t inode) {
  return device == loaded.folder_device && inode == loaded.folder_inode;
}

std::string temporary_name() {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device random;
  std::string name = ".tavrik-save-";
  // sizeof counts the closing null, hence the - 1: the index runs from 0 to 61.
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

bool write_through(OutBuffer* buffer, const std::function<void(std::ostream&)>& write_contents) {
  std::ostream out(buffer);
  write_contents(out);
  // Without this the last buffered bytes would be neither written nor checked for failure.
  out.flush();
  return !buffer->failed() && out;
}

OutBuffer::OutBuffer() : buffer_(1 << 16) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutBuffer::int_type OutBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutBuffer::sync() { return drain() ? 0 : -1; }

// With 60000 of 65536 bytes held, 10000 more go through the base class: 5536 fill the buffer,
// overflow() drains it, and 4464 stay held.
std::streamsize OutBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= epptr() - pptr()) {
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  // More than the buffer holds goes to the file as it is.
  if (static_cast<std::size_t>(n) >= buffer_.size()) {
    // Held bytes go first, to keep the order.
    if (!drain() || !write(s, s + n)) return 0;
    return n;
  }
  return std::streambuf::xsputn(s, n);
}

bool OutBuffer::drain() {
  if (!write(pbase(), pptr())) return false;
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return true;
}

// After one failure nothing more is written, so later bytes cannot follow a gap. write_out() gives
// no count, so its true must mean the whole range.
bool OutBuffer::write(const char* p, const char* end) {
  if (failed_) return false;
  if (p < end) {
    if (!write_out(p, end)) {
      failed_ = true;
      return false;
    }
    wrote_out();
  }
  return true;
}

}  // namespace internal
}  // namespace files
