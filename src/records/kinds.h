// The kinds of record, one table each: tag word, name, numbered attributes
// and how a record is read. Read by the loader, Library_item, Medium's
// attribute table, the search records' factory, the search dialog and sorting.
#ifndef TAVRIK_RECORDS_KINDS_H_
#define TAVRIK_RECORDS_KINDS_H_

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

class Medium;

// What the attribute table's "type" column says of a value.
enum class ValueType { kString, kBool, kUnsigned };

// "string", "bool" or "unsigned int".
const char* type_name(ValueType type);

// One numbered attribute of a kind.
struct Attribute {
  const char* name;  // as the menus and the "name" column show it
  ValueType type;
  // The search dialog's question and answer for a condition on this
  // attribute, read into the search record `search`.
  void (*read_condition)(Medium& search, std::istream& is);
  // The attribute of `record` as a text: the "data" column.
  std::string (*value)(const Medium& record);
};

struct Kind {
  const char* tag;   // the word that opens its records in the data file
  const char* name;  // what its records' kind() says
  // Attributes 1 to attribute_count: title, author, rating and loan status,
  // which every kind has, then the kind's own in data-file order.
  const Attribute* attributes;
  unsigned attribute_count;
  // Reads the rest of a record of this kind after its tag word, as
  // Book(is, prompt) and the others do.
  Medium* (*read)(std::istream& is, bool prompt);

  // Attribute `index`, from 1; null for 0 and past the table.
  const Attribute* attribute(unsigned index) const {
    return index >= 1 && index <= attribute_count ? &attributes[index - 1] : nullptr;
  }
};

extern const Kind kBook;
extern const Kind kPainting;
extern const Kind kVideo;

// Every kind, in the order of the search dialog's kind menu.
extern const Kind* const kKinds[3];

// Attributes 1 to 4, the same in every kind; a bare Medium has only these.
extern const Attribute kCommonAttributes[4];

// The kind whose tag word is `word`; null for any other word.
const Kind* kind_of_tag(std::string_view word);

// The length of the longest tag word: no longer word is a tag.
std::size_t longest_tag();

// True when `text` begins with a tag word followed by white space, as the
// first line of a record in a saved file does.
bool starts_with_tag(std::string_view text);

// Reads a media type tag word and, for a kind's tag, the rest of that record
// (Kind::read). With `prompt` the kind question is written first. Null for
// any other word, which is read alone, and at the end of the stream.
Medium* read_record(std::istream& is, bool prompt);

#endif  // TAVRIK_RECORDS_KINDS_H_
