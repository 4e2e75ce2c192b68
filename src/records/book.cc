/*
 * Reads, writes and shows a book's fields in one fixed order. A record is built by taking the
 * common fields first and then the book's own four, and write puts them back in that order behind
 * the tag word. The lines carry no field names, so reading and writing must change together.
 */
#include "records/book.h"

#include <iostream>

#include "records/kinds.h"
#include "records/lines.h"

Book::Book(std::istream& is, bool prompt) {
  read_fields(is, prompt);
  set_kind(kBook.name);
}

Book::Book() { set_kind(kBook.name); }

const Kind* Book::kind_table() const { return &kBook; }

std::istream& Book::read_fields(std::istream& is, bool prompt) {
  read_common(is, prompt);
  // The Book:: prefix turns off virtual dispatch, so an override in a derived class cannot change
  // how a record is read.
  Book::read_publisher(is, prompt);
  Book::read_isbn(is, prompt);
  Book::read_year(is, prompt);
  Book::read_pages(is, prompt);
  return is;
}

// The tag goes out here but is not read back by read_fields: read_record takes it off the stream
// before it calls the constructor.
void Book::write(std::ostream& os) const {
  std::streambuf& out = *os.rdbuf();
  write_line(out, kBook.tag);
  write_common(out);
  write_line(out, publisher_);
  write_line(out, isbn_);
  write_line(out, year_);
  write_line(out, pages_);
  write_line(out, "");
}

void Book::display(std::ostream& os) const {
  display_common(os);
  os << "出版社:" << publisher_ << "\tISBN號:" << isbn_ << std::endl;
  os << "出版年份:" << year_ << "\t頁數:" << pages_ << std::endl;
  os << std::endl;
}

void Book::read_publisher(std::istream& is, bool prompt) {
  const char* const question = "輸入出版社的名字（默認值為“qvx”）:";
  if (prompt) std::cout << question;
  read_line_or_default(is, publisher_, "qvx", question);
}

void Book::read_isbn(std::istream& is, bool prompt) {
  const char* const question = "輸入ISBN號（默認值為“12345678901”）:";
  if (prompt) std::cout << question;
  read_line_or_default(is, isbn_, "12345678901", question);
}

void Book::read_year(std::istream& is, bool prompt) {
  const char* const question = "輸入出版年份（默認值為1987）:";
  if (prompt) std::cout << question;
  read_number_or_default(is, year_, 1987, question);
}

void Book::read_pages(std::istream& is, bool prompt) {
  const char* const question = "輸入書的頁數:（默認值為1208）";
  if (prompt) std::cout << question;
  read_number_or_default(is, pages_, 1208, question);
}
