// The data file's input stream, for the loader: lines and words read straight
// from its buffer, stretches of the file read as whole files, its lines
// counted, and refusals handed to the loader's caller with the line's number,
// or taken quietly while a piece of the file is read alone.
#ifndef TAVRIK_LIBRARY_DATA_FILE_H_
#define TAVRIK_LIBRARY_DATA_FILE_H_

#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "records/lines.h"

// Where the refusals of a load go: a reader refused line `line` (from 1) of
// the data file, and reads the next line as its answer to `question`, asked
// again (empty for none). At the keyboard the same refusal writes
// refusal_text(), a line end and the question. An empty sink drops them.
using RefusalSink = std::function<void(std::uint64_t line, std::string_view question)>;

// An input file stream for the data file, read through a 256 KiB buffer. It
// carries its own line source (records/lines.h): the records' readers, which
// see a std::istream, read its lines and words through read_line, read_word
// and skip_line straight from that buffer, since a million-record file is
// ten million lines. Everything else reads it as any std::istream.
//
// A reader's refusal (refuse_line) goes to the stream's refusal sink, and the
// reader asks again: it reads the next line. A LineFile can also read a
// stretch of the file as if it were the whole file (the loader reads a large
// file in pieces), and be quiet: a refusal then goes nowhere; the stream
// notes it and fails, so that its reader stops.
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

  // From now on a refusal goes to `sink`, with the number of the line
  // refused: the line that read_line read last.
  void report_refusals(RefusalSink sink) { refusals_ = std::move(sink); }

  // The line feeds read since the stream was made or restarted (counted on
  // from number_lines_from): the number of the line that begins at the next
  // byte, less one.
  std::uint64_t line_feeds() const { return line_feeds_; }
  // The line that begins at the next byte to be read is line `first`; line
  // numbers count on from there. A new or restarted stream begins at line 1.
  void number_lines_from(std::uint64_t first) { line_feeds_ = first - 1; }

  // From now on refuse_line on this stream hands nothing on: it notes the
  // refusal and fails the stream.
  void set_quiet() { quiet_ = true; }
  // Whether a refusal was noted since the stream was made or restarted.
  bool refused() const { return refused_; }

 private:
  // The source the stream carries: the reads above, and the refusals handed
  // on or taken quietly.
  bool read_line(std::istream& is, std::string& line) override;
  bool read_word(std::istream& is, std::string& word, std::size_t most) override;
  void skip_line(std::istream& is) override;
  bool refuse_line(std::istream& is) override;
  void ask_again(std::istream& is, const char* question) override;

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
  RefusalSink refusals_;
  // The line feeds read, and the number of the line that read_line read
  // last.
  std::uint64_t line_feeds_ = 0;
  std::uint64_t line_ = 1;
};

#endif  // TAVRIK_LIBRARY_DATA_FILE_H_
