// The parts of files.h that rest only on InputFile's reads: whole stretches
// of a file, and the stream buffer over them; and the save's output buffer.
// The platforms' files_*.cc open, read and write the files themselves.
#include "platform/files.h"

#include <cstring>

#include "platform/files_out_buffer.h"
#include "platform/files_texts.h"

namespace files {

namespace texts {

const char kDevice[] = "a device, not a file; it cannot hold a catalogue";
const char kNotRegular[] = "not a regular file; it cannot hold a catalogue";
const char kChangedSinceLoad[] =
    "another program replaced or changed this data file since it was loaded; "
    "it is kept as it is (save under another name)";
const char kLocked[] =
    "another program keeps this file locked; it is kept as it is (save again, or under "
    "another name)";
const char kForeignLink[] =
    "a symbolic link that another user made in a folder that others may write; it is "
    "not followed (save under another name)";
const char kNulInName[] = "a file name cannot hold a NUL byte";

}  // namespace texts

bool InputFile::read_at(std::uint64_t at, std::size_t count, std::string* bytes,
                        std::string* error) const {
  bytes->assign(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    std::size_t n;
    if (!read(at + got, &(*bytes)[got], count - got, &n, error)) {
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
  const std::size_t want = left < buffer_.size() ? static_cast<std::size_t>(left) : buffer_.size();
  std::size_t n;
  // A read error ends the stream, as it ends a std::filebuf.
  if (!file_->read(next_, buffer_.data(), want, &n, nullptr) || n == 0) {
    end_ = next_;
    return traits_type::eof();
  }
  next_ += n;
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

FileReader::pos_type FileReader::seekoff(off_type off, std::ios_base::seekdir dir,
                                         std::ios_base::openmode which) {
  if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in))
    return pos_type(off_type(-1));
  return pos_type(static_cast<off_type>(position()));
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

std::streamsize OutBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= epptr() - pptr()) {
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  // More than the buffer holds goes to the file as it is.
  if (static_cast<std::size_t>(n) >= buffer_.size()) {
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

}  // namespace files
