#include "records/painting.h"

#include <iostream>

Painting::Painting(std::istream& is, bool prompt) {
  read_fields(is, prompt);
  set_kind("Painting");
}

Painting::Painting() { set_kind("Painting"); }

std::istream& Painting::read_fields(std::istream& is, bool prompt) {
  read_common(is, prompt);
  Painting::read_country(is, prompt);
  Painting::read_length(is, prompt);
  Painting::read_width(is, prompt);
  return is;
}

void Painting::write(std::ostream& os) const {
  os << "PAINTING" << '\n';
  write_common(os);
  os << country_ << '\n'
     << length_ << '\n'
     << width_ << '\n'
     << '\n';
}

void Painting::display() const {
  display_common();
  std::cout << "出品國籍:" << country_ << std::endl;
  std::cout << "作品的長與寬:" << length_ << " " << width_ << std::endl;
  std::cout << std::endl;
}

void Painting::read_country(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入出品國籍（默認值為“China”）:";
  read_line_or_default(is, country_, "China");
}

void Painting::read_length(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入作品的長（默認值為175）:";
  read_number_or_default(is, length_, 175);
}

void Painting::read_width(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入作品的寬（默認值為38）:";
  read_number_or_default(is, width_, 38);
}

std::string Painting::attribute(unsigned index, std::string column) const {
  if (index <= 4) return common_attribute(index, column);
  if (column == "name") {
    switch (index) {
      case 5: return "出品國籍";
      case 6: return "長（以釐米計，整數）";
      case 7: return "寬（以釐米計，整數）";
    }
    return "越界了！";
  }
  if (column == "data") {
    switch (index) {
      case 5: return country_;
      case 6: return std::to_string(length_);
      case 7: return std::to_string(width_);
    }
    return "越界了！";
  }
  if (column == "type") {
    switch (index) {
      case 5: return "string";
      case 6: return "unsigned int";
      case 7: return "unsigned int";
    }
    return "越界了！";
  }
  return "Only to not warning!";
}
