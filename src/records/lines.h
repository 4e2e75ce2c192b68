// The line-level rules that every field reader of the records shares:
// reading a line or a word and refusing a line, all through the stream's line
// source; telling a blank line; reading and writing number lines.
#ifndef TAVRIK_RECORDS_LINES_H_
#define TAVRIK_RECORDS_LINES_H_

#include <cstddef>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

// Reads one line into `line`, without its line feed and without the carriage
// returns standing right before it (or at the end of the input). At the end
// of the input `line` is empty and false is returned. The stream's state
// after it is the one std::getline leaves.
bool read_line(std::istream& is, std::string& line);

// Reads one word as `is >> word` does, with the same stream state after it,
// but keeps no more than its first `most` bytes (at least 1): the rest of a longer word is
// read and dropped, so that a word of any length costs no memory. (The tag
// word of a record is read so, one byte past the longest tag: no longer word
// can be a tag.)
bool read_word(std::istream& is, std::string& word,
               std::size_t most = std::numeric_limits<std::size_t>::max());

// Drops the rest of the line and its line feed, as
// is.ignore(numeric_limits<streamsize>::max(), '\n') does.
void skip_line(std::istream& is);

// The refusal's text, "對不起，你當前的輸入不合法，請重新輸入!", without a line end.
const char* refusal_text();

// The one way a reader refuses the line it read. Prints the refusal
// (refusal_text() and a line end), then `question` when there is one (the
// reader's question, asked again), and returns true: the reader reads the
// next line as its answer. The data file's stream hands both to its loader
// instead; and one that takes refusals quietly (a piece of the data file
// that the loader reads alone) notes the refusal, fails the stream and
// returns false: the reader stops.
bool refuse_line(std::istream& is, const char* question = nullptr);

// Whether the line or word that read_line or read_word took last from `is`
// is the text that was typed. False only where typed text passes a
// conversion that had no code for a character of it (a console on Windows
// without GB18030, for a character GBK lacks; see shell/typed_lines.h): its
// bytes would be taken as other characters. A reader that asks a question
// then refuses the line (refuse_line) and asks again.
bool last_read_held(std::istream& is);

// How the four functions above read a stream. This base reads it with
// std::getline, operator>> and ignore, and prints a refusal and the question
// asked again; it serves every stream that carries no source of its own (the
// console, string streams). A
// stream may carry a source of its own, attached with attach_line_source:
// the data file's stream does, to take lines and words straight from its
// buffer and to take refusals quietly.
class LineSource {
 public:
  virtual ~LineSource();
  // `is` is the stream that carries this source.
  virtual bool read_line(std::istream& is, std::string& line);
  virtual bool read_word(std::istream& is, std::string& word, std::size_t most);
  virtual void skip_line(std::istream& is);
  virtual bool refuse_line(std::istream& is);
  // After a refusal that lets the reader read on (refuse_line gave true):
  // the question asked again, null for none.
  virtual void ask_again(std::istream& is, const char* question);
  // True: text that no conversion touched is always the text given.
  virtual bool last_read_held(std::istream& is);
};

// Makes `source` the one `is` is read by, for as long as both live; null
// gives `is` the standard one back. The source is held in the stream's
// pword storage, which copyfmt() would copy along.
void attach_line_source(std::istream& is, LineSource* source);

// The source `is` is read by: its own, or the standard one.
LineSource& line_source(std::istream& is);

// Drops every carriage return at the end of `line`: a field can never end in
// one, so a line read from a saved file reads back as itself.
void drop_carriage_returns(std::string& line);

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
