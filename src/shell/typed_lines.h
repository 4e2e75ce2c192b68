// The line source of typed text: std::cin's, when it reads through the
// console's conversion (console_encoding.h), so that the records' readers
// refuse a line that the conversion could not hold (records/lines.h).
// main() makes one.
#ifndef TAVRIK_SHELL_TYPED_LINES_H_
#define TAVRIK_SHELL_TYPED_LINES_H_

#include <cstddef>
#include <istream>
#include <string>

#include "records/lines.h"
#include "util/encoding.h"

// The source of a stream of typed text that comes through the console's
// conversion (encoding::Utf8ToGb18030Buf): it reads as the standard source
// does, and knows whether the last line or word read held a character that
// the conversion had no code for; refusing that line, it also says why on
// standard error. It is `is`'s source from its construction to its
// destruction when `is` reads through such a conversion then, and does
// nothing otherwise. main() makes one for std::cin.
class TypedLineSource : public LineSource {
 public:
  explicit TypedLineSource(std::istream& is);
  ~TypedLineSource() override;
  TypedLineSource(const TypedLineSource&) = delete;
  TypedLineSource& operator=(const TypedLineSource&) = delete;

  bool read_line(std::istream& is, std::string& line) override;
  bool read_word(std::istream& is, std::string& word, std::size_t most) override;
  bool refuse_line(std::istream& is) override;
  bool last_read_held(std::istream& is) override;

 private:
  std::istream& is_;
  encoding::Utf8ToGb18030Buf* typed_;  // null when `is` is not typed text
  bool held_ = true;
};

#endif  // TAVRIK_SHELL_TYPED_LINES_H_
