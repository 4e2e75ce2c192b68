/*
 * Checks single field values and converts between a record and a list of values indexed by field.
 * Both conversions go through the text form of the data file: values_of has the record write
 * itself and splits the lines, and make_record joins lines and hands them to the kind's reader.
 * Both walk the kind's attribute table from 1 in the same order, which is what matches a line to
 * its field. make_record checks nothing itself, so values should pass value_refusal first or be
 * empty.
 */
#include "commands/field_values.h"

#include <cstdint>
#include <sstream>

#include "records/lines.h"

namespace {

bool is_number(std::string_view value) {
  if (value.empty()) return false;
  // Leading zeros are no part of the size.
  while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
  // Ten digits at most keep the sum below within 64 bits, so it cannot wrap before the final
  // comparison. The zeros are gone by now: 0004294967295 passes, 12345678901 does not.
  if (value.size() > 10) return false;
  std::uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n <= 4294967295u;
}

// The field of attribute `index` of `kind`; null past its table.
const Field* field_at(const Kind& kind, unsigned index) {
  const Attribute* attribute = kind.attribute(index);
  return attribute ? find_field(attribute->field) : nullptr;
}

}  // namespace

std::string value_refusal(const Field& field, std::string_view value) {
  if (value.empty()) return "an empty value";
  // A line break inside a value would become an extra line in make_record's text and shift the
  // fields after it.
  if (value.find_first_of("\r\n") != std::string_view::npos) return "a value with a line break";
  switch (field.type) {
    case FieldType::kText:
      if (is_blank(std::string(value)))
        return field.name == std::string_view("title") ? "a blank title"
                                                       : "a value of blanks alone";
      return {};
    case FieldType::kNumber:
      return is_number(value) ? std::string() : "not a number from 0 to 4294967295";
    case FieldType::kStatus:
      return value == kAvailableWord || value == kCheckedOutWord
                 ? std::string()
                 : "neither AVAILABLE nor CHECKED_OUT";
    case FieldType::kKind:
      break;
  }
  return "the kind, which no value changes";
}

std::vector<std::string> values_of(const Medium& record) {
  std::vector<std::string> values(all_fields().size());
  const Kind* kind = record.kind_table();
  // A bare Medium has no table to name its lines, so every value stays empty.
  if (!kind) return values;
  std::ostringstream written;
  record.write(written);
  std::istringstream lines(written.str());
  std::string line;
  // The first line is the tag, read only to move past it; the value comes from the kind's table.
  std::getline(lines, line);
  values[find_field("kind")->index] = kind->tag;
  for (unsigned index = 1; const Field* field = field_at(*kind, index); ++index) {
    std::getline(lines, line);
    values[field->index] = line;
  }
  return values;
}

Ptr<Medium> make_record(const Kind& kind, const std::vector<std::string>& values) {
  std::string text = kind.tag;
  text += '\n';
  for (unsigned index = 1; const Field* field = field_at(kind, index); ++index) {
    // An empty value still adds its line end, which keeps the later fields on their own lines.
    text += values[field->index];
    text += '\n';
  }
  std::istringstream in(text);
  return Ptr<Medium>(kind.read(in, false));
}
