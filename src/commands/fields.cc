/*
 * Joins the fixed list of field names to the attribute tables of the kinds, and answers lookups by
 * name, kind and record from the result. The joined tables are built once, on first use, and not
 * changed afterwards, so pointers to fields and attributes can be kept. Field::index is the shared
 * key: it gives a field's place in all_fields() and in each kind's attribute row. Reading a value
 * goes from the record to its kind's table, then to the attribute, which fetches it.
 */
#include "commands/fields.h"

#include <array>
#include <cstring>

#include "records/medium.h"

namespace {

// The fields in their order; every attribute of every kind is one of them.
constexpr const char* kNames[] = {
    "kind",  "title", "author",  "rating", "status", "publisher", "isbn",
    "year",  "pages", "country", "length", "width",  "producer",  "duration",
};
constexpr std::size_t kCount = sizeof kNames / sizeof kNames[0];

FieldType type_of(ValueType type) {
  switch (type) {
    case ValueType::kString:
      return FieldType::kText;
    case ValueType::kBool:
      return FieldType::kStatus;
    case ValueType::kUnsigned:
      break;
  }
  return FieldType::kNumber;
}

// For each kind of kKinds, its attribute of each field, or null.
struct KindFields {
  const Kind* kind;
  std::array<const Attribute*, kCount> attributes;
};

struct Tables {
  std::vector<Field> fields;
  std::array<KindFields, sizeof kKinds / sizeof kKinds[0]> kinds;

  Tables() {
    // Each field starts as kKind and gets its real type when an attribute of the same name is
    // found below. A name added to kNames that no kind uses would therefore be treated as the
    // kind.
    for (std::size_t i = 0; i < kCount; ++i) fields.push_back({kNames[i], FieldType::kKind, i});
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      kinds[k].kind = kKinds[k];
      kinds[k].attributes.fill(nullptr);
      // Attributes are numbered from 1, and a null marks the end of the table.
      for (unsigned a = 1; const Attribute* attribute = kKinds[k]->attribute(a); ++a) {
        for (Field& field : fields) {
          if (std::strcmp(field.name, attribute->field) != 0) continue;
          field.type = type_of(attribute->type);
          kinds[k].attributes[field.index] = attribute;
        }
      }
    }
  }
};

const Tables& tables() {
  // A local static is built on the first call, and the language makes that happen once even with
  // several threads.
  static const Tables the_tables;
  return the_tables;
}

// Changes ASCII letters only, whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::vector<Field>& all_fields() { return tables().fields; }

const Field* find_field(std::string_view name) {
  for (const Field& field : all_fields())
    if (name == field.name) return &field;
  return nullptr;
}

const Attribute* attribute_of(const Kind& kind, const Field& field) {
  // Kinds are matched by address, so a copy of a kind's table would find nothing.
  for (const KindFields& row : tables().kinds)
    if (row.kind == &kind) return row.attributes[field.index];
  return nullptr;
}

bool kind_has(const Kind& kind, const Field& field) {
  return field.type == FieldType::kKind || attribute_of(kind, field) != nullptr;
}

const Kind* kind_named(std::string_view word) {
  for (const Kind* kind : kKinds) {
    const std::string_view tag = kind->tag;
    // Equal lengths are required first; the loop below indexes both words with the tag's length.
    if (tag.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) same = lower(tag[i]) == lower(word[i]);
    if (same) return kind;
  }
  return nullptr;
}

// The tag is ASCII upper case in the data file, and kind_named accepts this lower-case form again.
std::string kind_word(const Kind& kind) {
  std::string word = kind.tag;
  for (char& c : word) c = lower(c);
  return word;
}

std::string field_names() {
  std::string names;
  for (const Field& field : all_fields()) {
    if (!names.empty()) names += ' ';
    names += field.name;
  }
  return names;
}

const Kind* kind_of(const Medium& record) { return record.kind_table(); }

bool field_text(const Medium& record, const Field& field, std::string* out) {
  const Kind* kind = record.kind_table();
  if (kind == nullptr) return false;
  // Kind and status are answered here without the attribute table, which gives the status its
  // data-file word from available().
  switch (field.type) {
    case FieldType::kKind:
      *out = kind->tag;
      return true;
    case FieldType::kStatus:
      *out = std::string(record.available() ? kAvailableWord : kCheckedOutWord);
      return true;
    case FieldType::kText:
    case FieldType::kNumber:
      break;
  }
  const Attribute* attribute = attribute_of(*kind, field);
  if (attribute == nullptr) return false;
  *out = attribute->value(record);
  return true;
}

unsigned field_number(const Medium& record, const Field& field) {
  // Nothing is checked for null here: the record must have a kind, and that kind must have the
  // field, so callers ask kind_has first.
  return attribute_of(*record.kind_table(), field)->number(record);
}

bool parse_number(std::string_view text, unsigned* out) {
  if (text.empty()) return false;
  unsigned long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps n at or below 4294967295 before the next step, so the largest
    // value reached is 42949672959, far inside 64 bits. Leading zeros can thus be of unlimited
    // number.
    if (n > 4294967295ULL) return false;
  }
  *out = static_cast<unsigned>(n);
  return true;
}
