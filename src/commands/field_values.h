// The values of a record's fields as the commands that change the catalogue
// take them (set's FIELD=VALUE, import's CSV cells): the checks of a value,
// and a record of a kind made from the values of its fields by the kind's
// own reader (records/kinds.h), from the lines of the data file that they
// make, so that a changed or imported record is exactly what the load would
// read back.
#ifndef TAVRIK_COMMANDS_FIELD_VALUES_H_
#define TAVRIK_COMMANDS_FIELD_VALUES_H_

#include <string>
#include <string_view>
#include <vector>

#include "commands/fields.h"
#include "records/medium.h"
#include "util/ptr.h"

// Why `value` cannot be the value of `field` (not the kind), in a few words
// for a message; empty when it can. A value is one line of the data file:
// never empty, and without CR or LF; a text is not blanks alone (a blank
// line is the field's default); a number is decimal digits, 0 to
// 4294967295; a status is AVAILABLE or CHECKED_OUT.
std::string value_refusal(const Field& field, std::string_view value);

// The value of each field of `record` as its line in the data file,
// indexed by Field::index: the kind's tag at the kind's place, empty for
// the fields that the kind lacks.
std::vector<std::string> values_of(const Medium& record);

// A record of `kind` with the fields `values`, indexed by Field::index: each
// of the kind's fields takes its value as the load takes its line, an empty
// one its default; the kind's own place and the fields the kind lacks are
// not read. The title must not be blank. Throws std::bad_alloc.
Ptr<Medium> make_record(const Kind& kind, const std::vector<std::string>& values);

#endif  // TAVRIK_COMMANDS_FIELD_VALUES_H_
