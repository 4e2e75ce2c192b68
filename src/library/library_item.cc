#include "library/library_item.h"

#include <iostream>

#include "records/kinds.h"
#include "records/lines.h"

Library_item::Library_item() : handle(new Medium) {}

namespace {

// Reads a media type tag word and, for a known kind, the rest of the record.
// Null for any other word and at the end of the stream.
Medium* read_record(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入物品的類別:";
  // A word longer than any tag is read to its end but not kept: it is no
  // tag, however long it is.
  static const std::size_t kMost = longest_tag() + 1;
  std::string word;
  if (!read_word(is, word, kMost)) return nullptr;
  const Kind* kind = kind_of_tag(word);
  return kind ? kind->read(is, prompt) : nullptr;
}

Medium* or_bare(Medium* record) { return record ? record : new Medium; }

}  // namespace

// The record is read first, so that loading a catalogue makes no bare
// Medium for every item only to drop it.
Library_item::Library_item(std::istream& is, bool prompt)
    : handle(or_bare(read_record(is, prompt))) {}

std::istream& Library_item::TEST_read(std::istream& is, bool prompt) {
  if (Medium* record = read_record(is, prompt)) handle = Ptr<Medium>(record);
  return is;
}

Library_item& Library_item::operator=(const Ptr<Medium>& record) {
  handle = record;
  return *this;
}
