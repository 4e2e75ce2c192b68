#include "library/library_item.h"

#include <iostream>

#include "records/book.h"
#include "records/painting.h"
#include "records/video.h"

Library_item::Library_item() : handle(new Medium) {}

Library_item::Library_item(std::istream& is, bool prompt) : handle(new Medium) {
  read(is, prompt);
}

std::istream& Library_item::read(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入物品的類別:";
  std::string type;
  if (is >> type) {
    if (type == "BOOK") {
      handle = Ptr<Medium>(new Book(is, prompt));
    } else if (type == "PAINTING") {
      handle = Ptr<Medium>(new Painting(is, prompt));
    } else if (type == "VIDEO") {
      handle = Ptr<Medium>(new Video(is, prompt));
    }
  }
  return is;
}

Library_item& Library_item::operator=(const Ptr<Medium>& record) {
  handle = record;
  return *this;
}
