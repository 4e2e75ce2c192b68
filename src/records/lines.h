// The line-level rules that every field reader shares: reading one line of a
// console answer or a data file, telling a blank line, and turning the text of
// a number line into a record's unsigned 32-bit value.
#ifndef TAVRIK_RECORDS_LINES_H_
#define TAVRIK_RECORDS_LINES_H_

#include <fstream>
#include <istream>
#include <string>
#include <vector>

// Reads one line into `line`, without its line feed and without the carriage
// returns standing right before it (or at the end of the input). At the end
// of the input `line` is empty and false is returned. The stream's state
// after it is the one std::getline leaves.
bool read_line(std::istream& is, std::string& line);

// An input file stream for the data file, read through a 1 MiB buffer, whose
// lines read_line takes straight from that buffer: a million-record file is
// ten million lines. Everything else reads it as any std::istream.
class LineFile : public std::istream {
 public:
  explicit LineFile(const std::string& path);

  // read_line on this stream.
  bool read_line(std::string& line);

 private:
  // A file buffer that lets its owner see and take the buffered bytes.
  class Buffer : public std::filebuf {
   public:
    using std::filebuf::egptr;
    using std::filebuf::gbump;
    using std::filebuf::gptr;
  };

  std::vector<char> storage_;
  Buffer buffer_;
};

// True for an empty text or one made only of spaces (a tab is not blank).
bool is_blank(const std::string& text);

// The leading integer of `text` as C's strtoll reads it in base 10 (leading
// white space skipped, an optional sign, the digits; saturated at the 64-bit
// limits), kept modulo 2^32. A text with no leading number gives 0.
unsigned leading_number(const std::string& text);

// Write `text` (or the decimal `number`) and a line feed into `out`. A save
// writes millions of lines, so these go to the stream's buffer directly; the
// buffer itself keeps track of a failed write.
void write_line(std::streambuf& out, const std::string& text);
void write_line(std::streambuf& out, const char* text);
void write_line(std::streambuf& out, unsigned number);

#endif  // TAVRIK_RECORDS_LINES_H_
