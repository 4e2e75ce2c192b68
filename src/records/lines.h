// The line-level rules that every field reader shares: reading one line of a
// console answer or a data file, telling a blank line, and turning the text of
// a number line into a record's unsigned 32-bit value.
#ifndef TAVRIK_RECORDS_LINES_H_
#define TAVRIK_RECORDS_LINES_H_

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/files.h"

// Reads one line into `line`, without its line feed and without the carriage
// returns standing right before it (or at the end of the input). At the end
// of the input `line` is empty and false is returned. The stream's state
// after it is the one std::getline leaves.
bool read_line(std::istream& is, std::string& line);

// Reads one word as `is >> word` does, with the same stream state after it.
bool read_word(std::istream& is, std::string& word);

// Drops the rest of the line and its line feed, as
// is.ignore(numeric_limits<streamsize>::max(), '\n') does.
void skip_line(std::istream& is);

// The one way a reader refuses the line it read. Prints the refusal
// ("對不起，你當前的輸入不合法，請重新輸入!" and a line end) and returns true:
// the reader asks again. On a stream whose source takes refusals quietly (a
// piece of the data file that the loader reads alone) it prints nothing,
// fails the stream and returns false: the reader stops.
bool refuse_line(std::istream& is);

// How the four functions above read a stream. This base reads it with
// std::getline, operator>> and ignore, and prints a refusal; it serves every
// stream that carries no source of its own (the console, string streams). A
// stream may carry a source of its own, attached with attach_line_source:
// the data file's stream does, to take lines and words straight from its
// buffer and to take refusals quietly.
class LineSource {
 public:
  virtual ~LineSource();
  // `is` is the stream that carries this source.
  virtual bool read_line(std::istream& is, std::string& line);
  virtual bool read_word(std::istream& is, std::string& word);
  virtual void skip_line(std::istream& is);
  virtual bool refuse_line(std::istream& is);
};

// Makes `source` the one `is` is read by, for as long as both live; null
// gives `is` the standard one back. The source is held in the stream's
// pword storage, which copyfmt() would copy along.
void attach_line_source(std::istream& is, LineSource* source);

// The source `is` is read by: its own, or the standard one.
LineSource& line_source(std::istream& is);

// An input file stream for the data file, read through a 256 KiB buffer, whose
// lines and words read_line, read_word and skip_line take straight from that
// buffer: a million-record file is ten million lines. Everything else reads
// it as any std::istream.
//
// A LineFile can also read a stretch of the file as if it were the whole
// file (the loader reads a large file in pieces), and be quiet: a reader
// that meets a line it refuses then prints nothing; the stream notes the
// refusal and fails, so that its reader stops (refuse_line).
class LineFile : public std::istream, private LineSource {
 public:
  // The file at `path`, or bytes [begin, end) of it; the stream has failed
  // when the file cannot be opened.
  explicit LineFile(const std::string& path)
      : LineFile(path, 0, files::FileReader::kToEnd) {}
  LineFile(const std::string& path, std::uint64_t begin, std::uint64_t end);
  // Bytes [begin, end) of a file opened before, which several streams may
  // read at once.
  LineFile(std::shared_ptr<const files::InputFile> file, std::uint64_t begin,
           std::uint64_t end);

  // read_line, read_word and skip_line on this stream.
  bool read_line(std::string& line);
  bool read_word(std::string& word);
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
  bool read_word(std::istream& is, std::string& word) override;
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

// Gives back the room that `text` grew far past its length while it was
// read (a long line taken as a short default, a text that outgrew a large
// buffer): a catalogue keeps millions of texts for the whole run.
inline void fit(std::string& text) {
  if (text.capacity() - text.size() >= 64) text.shrink_to_fit();
}

// True for an empty text or one made only of spaces (a tab is not blank).
bool is_blank(const std::string& text);

// The leading integer of `text` as C's strtoll reads it in base 10 (leading
// white space skipped, an optional sign, the digits; saturated at the 64-bit
// limits), kept modulo 2^32. A text with no leading number gives 0.
unsigned leading_number(const std::string& text);

// Write `text` (or the decimal `number`) and a line feed into `out`. A save
// writes millions of lines, so these go to the stream's buffer directly; the
// buffer itself keeps track of a failed write.
void write_line(std::streambuf& out, std::string_view text);
void write_line(std::streambuf& out, unsigned number);

#endif  // TAVRIK_RECORDS_LINES_H_
