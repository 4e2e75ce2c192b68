// Helpers shared by the unit tests: capturing what the code writes to
// standard output, and building stored records from their data-file lines.
#ifndef TAVRIK_TESTS_SUPPORT_TEST_SUPPORT_H_
#define TAVRIK_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library/library_item.h"

// Sends std::cout to a string for the lifetime of the object.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(out_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::streambuf* old_;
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

#endif  // TAVRIK_TESTS_SUPPORT_TEST_SUPPORT_H_
