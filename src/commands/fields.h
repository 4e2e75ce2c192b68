// The fields of the records as the command line names them, in English:
// kind title author rating status publisher isbn year pages country length
// width producer duration. Each kind's table (records/kinds.h) gives its
// attributes these names; this is the list of them all in that order, with
// which kinds have each. The conditions, the sort and the output formats of
// the commands read the records through it.
#ifndef TAVRIK_COMMANDS_FIELDS_H_
#define TAVRIK_COMMANDS_FIELDS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/kinds.h"

class Medium;

enum class FieldType {
  kKind,    // the record's kind: BOOK, PAINTING, VIDEO
  kText,    // a line of text
  kNumber,  // 0 to 4294967295
  kStatus,  // AVAILABLE or CHECKED_OUT
};

struct Field {
  const char* name;
  FieldType type;
  std::size_t index;  // its place in all_fields()
};

// Every field, kind first, then in the order above: the CSV's columns.
const std::vector<Field>& all_fields();

// The field called `name` (lower case, exactly); null for any other name.
const Field* find_field(std::string_view name);

// The attribute of `kind` that `field` names; null when the kind lacks the
// field, and for the kind itself, which every record has.
const Attribute* attribute_of(const Kind& kind, const Field& field);

// Whether records of `kind` have `field`.
bool kind_has(const Kind& kind, const Field& field);

// The kind whose tag word is `word` in any letter case ("book", "Video");
// null for any other word.
const Kind* kind_named(std::string_view word);

// The kind's name on the command line: its tag word in lower case ("book").
std::string kind_word(const Kind& kind);

// The field names, separated by blanks, for messages and usages.
std::string field_names();

// The kind of `record` (its kind's table); null for a bare Medium.
const Kind* kind_of(const Medium& record);

// The value of `field` in `record` as the data file spells it: the kind's
// tag word (BOOK), the status word (AVAILABLE, CHECKED_OUT), a number in
// decimal, a text as it is held (GB18030 bytes). False, with `out`
// untouched, when the record's kind lacks the field.
bool field_text(const Medium& record, const Field& field, std::string* out);

// The number of a kNumber field of `record`, whose kind has it.
unsigned field_number(const Medium& record, const Field& field);

// Reads a number as the command line takes one: decimal digits alone, 0 to
// 4294967295, no sign, no blanks. False for anything else.
bool parse_number(std::string_view text, unsigned* out);

// The words of the loan status in the data file.
constexpr std::string_view kAvailableWord = "AVAILABLE";
constexpr std::string_view kCheckedOutWord = "CHECKED_OUT";

#endif  // TAVRIK_COMMANDS_FIELDS_H_
