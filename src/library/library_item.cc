#include "library/library_item.h"

#include "records/kinds.h"
#include "search/matching.h"

Library_item::Library_item() : handle(new Medium) {}

namespace {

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

bool Library_item::operator==(const Library_item& search) const {
  return meets_conditions(*handle, *search.handle);
}
