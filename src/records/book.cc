#include "records/book.h"

#include <iostream>

Book::Book(std::istream& is, bool prompt) {
  read_fields(is, prompt);
  set_kind("Book");
}

Book::Book() { set_kind("Book"); }

std::istream& Book::read_fields(std::istream& is, bool prompt) {
  read_common(is, prompt);
  Book::read_publisher(is, prompt);
  Book::read_isbn(is, prompt);
  Book::read_year(is, prompt);
  Book::read_pages(is, prompt);
  return is;
}

void Book::write(std::ostream& os) const {
  os << "BOOK" << '\n';
  write_common(os);
  os << publisher_ << '\n'
     << isbn_ << '\n'
     << year_ << '\n'
     << pages_ << '\n'
     << '\n';
}

void Book::display() const {
  display_common();
  std::cout << "出版社:" << publisher_ << "\tISBN號:" << isbn_ << std::endl;
  std::cout << "出版年份:" << year_ << "\t頁數:" << pages_ << std::endl;
  std::cout << std::endl;
}

void Book::read_publisher(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入出版社的名字（默認值為“qvx”）:";
  read_line_or_default(is, publisher_, "qvx");
}

void Book::read_isbn(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入ISBN號（默認值為“12345678901”）:";
  read_line_or_default(is, isbn_, "12345678901");
}

void Book::read_year(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入出版年份（默認值為1987）:";
  read_number_or_default(is, year_, 1987);
}

void Book::read_pages(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入書的頁數:（默認值為1208）";
  read_number_or_default(is, pages_, 1208);
}

std::string Book::attribute(unsigned index, std::string column) const {
  if (index <= 4) return common_attribute(index, column);
  if (column == "name") {
    switch (index) {
      case 5: return "出版社";
      case 6: return "ISBN";
      case 7: return "出版年份";
      case 8: return "頁數";
    }
    return "越界了！";
  }
  if (column == "data") {
    switch (index) {
      case 5: return publisher_;
      case 6: return isbn_;
      case 7: return std::to_string(year_);
      case 8: return std::to_string(pages_);
    }
    return "越界了！";
  }
  if (column == "type") {
    switch (index) {
      case 5: return "string";
      case 6: return "string";
      case 7: return "unsigned int";
      case 8: return "unsigned int";
    }
    return "越界了！";
  }
  return "Only to not warning!";
}
