/*
 * Adds country, length and width to the common record, reading them one line each after the common
 * fields. write puts them out in the same order, so read_fields and write must change together.
 */
#include "records/painting.h"

#include <iostream>

#include "records/kinds.h"
#include "records/lines.h"

Painting::Painting(std::istream& is, bool prompt) {
  read_fields(is, prompt);
  set_kind(kPainting.name);
}

Painting::Painting() { set_kind(kPainting.name); }

const Kind* Painting::kind_table() const { return &kPainting; }

std::istream& Painting::read_fields(std::istream& is, bool prompt) {
  read_common(is, prompt);
  // The qualified names bind to this class's readers without virtual dispatch, whichever object is
  // being read.
  Painting::read_country(is, prompt);
  Painting::read_length(is, prompt);
  Painting::read_width(is, prompt);
  return is;
}

void Painting::write(std::ostream& os) const {
  std::streambuf& out = *os.rdbuf();
  write_line(out, kPainting.tag);
  write_common(out);
  write_line(out, country_);
  write_line(out, length_);
  write_line(out, width_);
  // This line closes the record; read_fields stops after the width and leaves it unread.
  write_line(out, "");
}

void Painting::display(std::ostream& os) const {
  display_common(os);
  os << "出品國籍:" << country_ << std::endl;
  os << "作品的長與寬:" << length_ << " " << width_ << std::endl;
  os << std::endl;
}

void Painting::read_country(std::istream& is, bool prompt) {
  const char* const question = "輸入出品國籍（默認值為“China”）:";
  if (prompt) std::cout << question;
  read_line_or_default(is, country_, "China", question);
}

void Painting::read_length(std::istream& is, bool prompt) {
  const char* const question = "輸入作品的長（默認值為175）:";
  if (prompt) std::cout << question;
  // 175 replaces a blank line only: "abc" stores 0 and "90 cm" stores 90.
  read_number_or_default(is, length_, 175, question);
}

void Painting::read_width(std::istream& is, bool prompt) {
  const char* const question = "輸入作品的寬（默認值為38）:";
  if (prompt) std::cout << question;
  read_number_or_default(is, width_, 38, question);
}
