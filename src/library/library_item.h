// Library_item: the value type of the catalogue, one shared handle to a
// record. Copies share the record; the catalogue's list, a listing's
// matches, the search item and the sort all pass items by copy.
#ifndef TAVRIK_LIBRARY_LIBRARY_ITEM_H_
#define TAVRIK_LIBRARY_LIBRARY_ITEM_H_

#include <istream>
#include <string>

#include "util/ptr.h"
#include "records/medium.h"

class Library_item {
 public:
  // Holds a new bare Medium.
  Library_item();
  // Reads a record from `is` as read() does, and holds it; holds a new bare
  // Medium when there is none.
  Library_item(std::istream& is, bool prompt);

  // For tests: reads a media type tag word and, for a kind's tag
  // (records/kinds.h), the rest of that record, which replaces the held one.
  // Any other word, and the end of the stream, leave the item as it was.
  // With `prompt` the kind question is written first.
  std::istream& TEST_read(std::istream& is, bool prompt);

  // Shares the record of `record`.
  Library_item& operator=(const Ptr<Medium>& record);

  Ptr<Medium> record() const { return handle; }
  std::string kind_name() const { return handle->kind(); }

  // True when both items hold the very same record.
  bool holds_same_record(const Library_item& other) const {
    return handle.same_object(other.handle);
  }

  // The match test: true when this stored item meets every condition that
  // `search` gives (meets_conditions of search/matching.h, which writes its
  // trace line where `search` says). It reads both records without copying
  // their handles, since a search runs it on every item.
  bool operator==(const Library_item& search) const;

 private:
  Ptr<Medium> handle;
};

#endif  // TAVRIK_LIBRARY_LIBRARY_ITEM_H_
