#include "library/library_item.h"

#include <iostream>
#include <string_view>

#include "records/book.h"
#include "records/lines.h"
#include "records/painting.h"
#include "records/video.h"

Library_item::Library_item() : handle(new Medium) {}

namespace {

// Reads a media type tag word and, for a known kind, the rest of the record.
// Null for any other word and at the end of the stream.
Medium* read_record(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入物品的類別:";
  std::string type;
  if (read_word(is, type)) {
    const std::string_view word = type;
    if (word == "BOOK") return new Book(is, prompt);
    if (word == "PAINTING") return new Painting(is, prompt);
    if (word == "VIDEO") return new Video(is, prompt);
  }
  return nullptr;
}

Medium* or_bare(Medium* record) { return record ? record : new Medium; }

}  // namespace

// The record is read first, so that loading a catalogue makes no bare
// Medium for every item only to drop it.
Library_item::Library_item(std::istream& is, bool prompt)
    : handle(or_bare(read_record(is, prompt))) {}

std::istream& Library_item::read(std::istream& is, bool prompt) {
  if (Medium* record = read_record(is, prompt)) handle = Ptr<Medium>(record);
  return is;
}

Library_item& Library_item::operator=(const Ptr<Medium>& record) {
  handle = record;
  return *this;
}
