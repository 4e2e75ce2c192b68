// Helpers shared by the unit tests: capturing what the code writes to
// standard output and standard error, building stored records from their data-file lines, and
// running a whole dialogue in-process.
#ifndef TAVRIK_TESTS_SUPPORT_TEST_SUPPORT_H_
#define TAVRIK_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library/library_item.h"
#include "records/book.h"
#include "records/painting.h"
#include "records/video.h"
#include "shell/program.h"

// Sends `stream` to a string for the lifetime of the object.
class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& stream)
      : stream_(stream), old_(stream.rdbuf(out_.rdbuf())) {}
  ~StreamCapture() { stream_.rdbuf(old_); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  std::string text() const { return out_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream out_;
  std::streambuf* old_;
};

// The same for std::cout, and for std::cerr.
class CoutCapture : public StreamCapture {
 public:
  CoutCapture() : StreamCapture(std::cout) {}
};
class CerrCapture : public StreamCapture {
 public:
  CerrCapture() : StreamCapture(std::cerr) {}
};

// A stored record of kind K read by its stream constructor from the data-file
// lines that follow its tag line.
template <class K>
Library_item stored(const std::vector<std::string>& lines) {
  std::string data = "\n";  // the rest of the tag line
  for (const std::string& line : lines) data += line + "\n";
  std::istringstream in(data);
  Library_item item;
  item = Ptr<Medium>(new K(in, false));
  return item;
}

// Stored records with every field given; the texts and numbers not named
// are fixed placeholders.
inline const char* status_word(bool available) {
  return available ? "AVAILABLE" : "CHECKED_OUT";
}

inline Library_item book(const std::string& title, const std::string& author = "A",
                         const std::string& rating = "R", bool available = true,
                         const std::string& publisher = "P", const std::string& isbn = "I",
                         const std::string& year = "2000", const std::string& pages = "300") {
  return stored<Book>({title, author, rating, status_word(available), publisher, isbn, year,
                       pages});
}

inline Library_item painting(const std::string& title, const std::string& author = "A",
                             const std::string& rating = "R", bool available = true,
                             const std::string& country = "C",
                             const std::string& length = "100",
                             const std::string& width = "50") {
  return stored<Painting>({title, author, rating, status_word(available), country, length,
                           width});
}

inline Library_item video(const std::string& title, const std::string& author = "A",
                          const std::string& rating = "R", bool available = true,
                          const std::string& producer = "D", const std::string& year = "2000",
                          const std::string& duration = "90") {
  return stored<Video>({title, author, rating, status_word(available), producer, year,
                        duration});
}

// What is left unread in `is`.
inline std::string rest_of(std::istream& is) {
  std::ostringstream rest;
  if (is.peek() != std::char_traits<char>::eof()) rest << is.rdbuf();
  return rest.str();
}

// One whole run of the program on `input` as standard input, with standard
// output (and standard error) captured.
struct Outcome {
  int status;
  std::string out;
};

inline Outcome run_program_on(const std::string& input,
                              const std::vector<std::string>& arguments = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  std::streambuf* old_in = std::cin.rdbuf(in.rdbuf());
  std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* old_err = std::cerr.rdbuf(out.rdbuf());
  std::cin.clear();
  int status = run_program(arguments);
  std::cin.rdbuf(old_in);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  std::cin.clear();
  return {status, out.str()};
}

#endif  // TAVRIK_TESTS_SUPPORT_TEST_SUPPORT_H_
