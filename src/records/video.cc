/*
 * Adds producer, year and duration to the common record, reading them after the common fields and
 * writing them in the same order. A change to one order needs the same change in the other, or
 * saved records would read back into the wrong fields.
 */
#include "records/video.h"

#include <iostream>

#include "records/kinds.h"
#include "records/lines.h"

Video::Video(std::istream& is, bool prompt) {
  read_fields(is, prompt);
  set_kind(kVideo.name);
}

Video::Video() { set_kind(kVideo.name); }

const Kind* Video::kind_table() const { return &kVideo; }

std::istream& Video::read_fields(std::istream& is, bool prompt) {
  read_common(is, prompt);
  // Qualified, so these calls stay with this class's readers even for an object of a derived
  // class.
  Video::read_producer(is, prompt);
  Video::read_year(is, prompt);
  Video::read_duration(is, prompt);
  return is;
}

void Video::write(std::ostream& os) const {
  std::streambuf& out = *os.rdbuf();
  // On reading back, read_title drops what is left of this line before it takes the title.
  write_line(out, kVideo.tag);
  write_common(out);
  write_line(out, producer_);
  write_line(out, year_);
  write_line(out, duration_);
  write_line(out, "");
}

void Video::display(std::ostream& os) const {
  display_common(os);
  os << "出品者:" << producer_ << std::endl;
  os << "出品年份:" << year_ << "\t視頻時長:" << duration_ << std::endl;
  os << std::endl;
}

void Video::read_producer(std::istream& is, bool prompt) {
  const char* const question = "輸入出品者的名字（默認值為“Duck”）:";
  if (prompt) std::cout << question;
  read_line_or_default(is, producer_, "Duck", question);
}

void Video::read_year(std::istream& is, bool prompt) {
  const char* const question = "輸入出品年份（默認值為1987）:";
  if (prompt) std::cout << question;
  read_number_or_default(is, year_, 1987, question);
}

void Video::read_duration(std::istream& is, bool prompt) {
  const char* const question = "輸入視頻時長（以整分鐘計。默認值為50）:";
  if (prompt) std::cout << question;
  // A typed 0 is stored as 0; only a blank line or ended input gives 50.
  read_number_or_default(is, duration_, 50, question);
}
