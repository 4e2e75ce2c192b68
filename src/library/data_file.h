// The data file's input stream, for the loader: lines and words read straight
// from its buffer, stretches of the file read as whole files, and refusals
// taken quietly while a piece of the file is read alone.
#ifndef TAVRIK_LIBRARY_DATA_FILE_H_
#define TAVRIK_LIBRARY_DATA_FILE_H_

#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <string>

#include "platform/files.h"
#include "records/lines.h"

// An input file stream for the data file, read through a 256 KiB buffer. It
// carries its own line source (records/lines.h): the records' readers, which
// see a std::istream, read its lines and words through read_line, read_word
// and skip_line straight from that buffer, since a million-record file is
// ten million lines. Everything else reads it as any std::istream.
//
// A LineFile can also read a stretch of the file as if it were the whole
// file (the loader reads a large file in pieces), and be quiet: a reader
// that meets a line it refuses then prints nothing; the stream notes the
// refusal and fails, so that its reader stops (refuse_line).
class LineFile : public std::istream, private LineSource {
 public:
  // The file at `path`, or bytes [begin, end) of it; the stream has failed
  // when the file cannot be opened. (The loader shares one open file among
  // its streams; only the tests open one by its path.)
  explicit LineFile(const std::string& path)
      : LineFile(path, 0, files::FileReader::kToEnd) {}
  LineFile(const std::string& path, std::uint64_t begin, std::uint64_t end);
  // Bytes [begin, end) of a file opened before, which several streams may
  // read at once.
  LineFile(std::shared_ptr<const files::InputFile> file, std::uint64_t begin,
           std::uint64_t end);

  // read_line, read_word and skip_line on this stream.
  bool read_line(std::string& line);
  bool read_word(std::string& word, std::size_t most = std::numeric_limits<std::size_t>::max());
  void skip_line();

  // Skips white space, as the word reader would; false when nothing but
  // white space is left. The stream's state is unchanged.
  bool skip_space();

  // Reads [begin, end) of the file from now on, from a good state and not
  // quiet. False when the file cannot be sought in; the stream has then
  // failed.
  bool restart(std::uint64_t begin, std::uint64_t end);

  // The file offset of the next byte to be read.
  std::uint64_t position() const { return buffer_.position(); }

  // From now on refuse_line on this stream prints nothing: it notes the
  // refusal and fails the stream.
  void set_quiet() { quiet_ = true; }
  // Whether a refusal was noted since the stream was made or restarted.
  bool refused() const { return refused_; }

 private:
  // The source the stream carries: the reads above, and the quiet refusal.
  bool read_line(std::istream& is, std::string& line) override;
  bool read_word(std::istream& is, std::string& word, std::size_t most) override;
  void skip_line(std::istream& is) override;
  bool refuse_line(std::istream& is) override;

  // A file buffer that lets its owner see and take the buffered bytes.
  class Buffer : public files::FileReader {
   public:
    using files::FileReader::FileReader;
    using files::FileReader::egptr;
    using files::FileReader::gbump;
    using files::FileReader::gptr;
  };

  // Refills an empty buffer; false at the end of the file.
  bool fill() { return !traits_type::eq_int_type(buffer_.sgetc(), traits_type::eof()); }
  void take(const char* to) { buffer_.gbump(static_cast<int>(to - buffer_.gptr())); }

  Buffer buffer_;
  // Words end at the white space of the classic locale, unless the stream
  // was made under another global locale.
  bool classic_;
  bool quiet_ = false;
  bool refused_ = false;
};

#endif  // TAVRIK_LIBRARY_DATA_FILE_H_
