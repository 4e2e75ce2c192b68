/*
 * Turns the values of --kind and --where into Condition values and tests records against them.
 * Conditions::read goes through the options in order and keeps two lists, the conditions and the
 * kinds named by --kind, and checks the fields against the kinds once both are complete. find puts
 * each item of the catalogue to met_by, which asks meets about one condition after another, so an
 * item must meet them all. The `test` of a condition says which of its other members count;
 * parse_where and read set it, and meets must read the same members.
 */
#include "commands/conditions.h"

#include "library/library.h"
#include "records/medium.h"
#include "util/characters.h"

namespace {

bool is_field_letter(char c) { return c >= 'a' && c <= 'z'; }

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string kind_words() {
  std::string words;
  for (const Kind* kind : kKinds) {
    if (!words.empty()) words += ", ";
    words += kind_word(*kind);
  }
  return words;
}

std::string unknown_kind(std::string_view word) {
  return "unknown kind " + quoted(word) + "; the kinds are " + kind_words();
}

// Splits at the first '-': "1990-1999" gives 1990 and 1999, and "7" gives 7 for both ends. The
// order of the two ends is left to the caller. A failure may leave `low` already set.
bool parse_range(std::string_view value, Condition* condition) {
  const std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) {
    if (!parse_number(value, &condition->low)) return false;
    condition->high = condition->low;
    return true;
  }
  return parse_number(value.substr(0, dash), &condition->low) &&
         parse_number(value.substr(dash + 1), &condition->high);
}

}  // namespace

bool parse_where(std::string_view where, Condition* condition, std::string* error) {
  // The name ends at the first character that is not a small letter, and that one must be the
  // operator. So "title=a~b" asks for a title equal to "a~b".
  std::size_t end = 0;
  while (end < where.size() && is_field_letter(where[end])) ++end;
  const std::string_view name = where.substr(0, end);
  // The size is compared first because where[end] does not exist for a bare "title". "Title=x" is
  // refused here too: its name ends at once, before the T.
  if (end == where.size() || (where[end] != '=' && where[end] != '~')) {
    *error = "--where " + quoted(where) + ": expected FIELD=VALUE or FIELD~TEXT";
    return false;
  }
  const Field* field = find_field(name);
  if (field == nullptr) {
    *error = "--where " + quoted(where) + ": unknown field " + quoted(name) + "; the fields are " +
             field_names();
    return false;
  }
  const bool contains = where[end] == '~';
  const std::string_view value = where.substr(end + 1);
  if (value.empty()) {
    *error = "--where " + quoted(where) + ": the " + (contains ? "text" : "value") +
             " is empty; give what " + field->name + (contains ? " must hold" : " must be");
    return false;
  }
  // Filled apart and moved out only on success, so a refusal leaves the caller's condition as it
  // was.
  Condition c;
  c.field = field;
  if (contains) {
    if (field->type != FieldType::kText) {
      *error = "--where " + quoted(where) + ": '~' takes a text field; " + field->name +
               " is not one (use '=')";
      return false;
    }
    c.test = Condition::Test::kContains;
    c.text = std::string(value);
    *condition = std::move(c);
    return true;
  }
  switch (field->type) {
    case FieldType::kKind:
      c.test = Condition::Test::kKind;
      c.kind = kind_named(value);
      if (c.kind == nullptr) {
        *error = "--where " + quoted(where) + ": " + unknown_kind(value);
        return false;
      }
      break;
    case FieldType::kText:
      c.test = Condition::Test::kEqual;
      c.text = std::string(value);
      break;
    case FieldType::kNumber:
      c.test = Condition::Test::kRange;
      if (!parse_range(value, &c)) {
        *error = "--where " + quoted(where) + ": " + field->name +
                 " takes a number or a range A-B of numbers, each decimal digits from 0 to "
                 "4294967295";
        return false;
      }
      // "1999-1990" reads well as two numbers, but no record could ever meet it.
      if (c.low > c.high) {
        *error = "--where " + quoted(where) + ": the range " + quoted(value) +
                 " is empty: its first number is the larger";
        return false;
      }
      break;
    case FieldType::kStatus:
      c.test = Condition::Test::kStatus;
      if (value != kAvailableWord && value != kCheckedOutWord) {
        *error = "--where " + quoted(where) + ": status is " + std::string(kAvailableWord) +
                 " or " + std::string(kCheckedOutWord);
        return false;
      }
      // Only the two words are left at this point, so whatever is not the available one means
      // checked out.
      c.available = value == kAvailableWord;
      break;
  }
  *condition = std::move(c);
  return true;
}

bool meets(const Medium& record, const Condition& condition) {
  const Kind* kind = kind_of(record);
  // A record of no known kind meets no condition, not even one on its status.
  if (kind == nullptr) return false;
  switch (condition.test) {
    case Condition::Test::kKind:
      return kind == condition.kind;
    case Condition::Test::kStatus:
      return record.available() == condition.available;
    case Condition::Test::kRange: {
      const Attribute* attribute = attribute_of(*kind, *condition.field);
      if (attribute == nullptr) return false;
      const unsigned n = attribute->number(record);
      return n >= condition.low && n <= condition.high;
    }
    case Condition::Test::kEqual:
    case Condition::Test::kContains:
      break;
  }
  const Attribute* attribute = attribute_of(*kind, *condition.field);
  if (attribute == nullptr) return false;
  // The common texts are read without a copy.
  std::string held;
  // Points at `held` from the start, so the last branch below only has to fill it.
  const std::string* text = &held;
  // Relies on attributes 1, 2 and 3 of every kind being its title, author and rating. A kind that
  // put another field in one of these places would be tested on the wrong text.
  if (attribute == kind->attribute(1))
    text = &record.title();
  else if (attribute == kind->attribute(2))
    text = &record.author();
  else if (attribute == kind->attribute(3))
    text = &record.rating();
  else
    held = attribute->value(record);
  if (condition.test == Condition::Test::kEqual) return *text == condition.text;
  // In GBK a plain search of the bytes could match the second byte of one character together with
  // the first byte of the next.
  return characters::contains(*text, condition.text);
}

bool Conditions::read(const Invocation& invocation, std::string* error) {
  // Lets the same object be read again without keeping conditions of an earlier command line.
  conditions_.clear();
  kinds_.clear();
  for (const options::Parsed& parsed : invocation.options()) {
    const std::string_view name = parsed.option->name;
    Condition c;
    if (name == kKindOption.name) {
      c.test = Condition::Test::kKind;
      c.field = find_field("kind");
      c.kind = kind_named(parsed.value);
      if (c.kind == nullptr) {
        *error = "--kind: " + unknown_kind(parsed.value);
        return false;
      }
      // Only --kind adds to this list; a kind given as --where=kind=book is tested on records but
      // not used to check fields.
      kinds_.push_back(c.kind);
    } else if (name == kWhereOption.name) {
      if (!parse_where(parsed.value, &c, error)) return false;
    } else {
      continue;
    }
    conditions_.push_back(std::move(c));
  }
  // Waits until all options are read, so that --where=isbn=1 is refused with --kind=painting
  // whichever of them comes first.
  for (const Condition& c : conditions_) {
    const std::string reason = check_field(*c.field);
    if (!reason.empty()) {
      *error = reason;
      return false;
    }
  }
  return true;
}

std::string Conditions::check_field(const Field& field) const {
  for (const Kind* kind : kinds_)
    if (!kind_has(*kind, field))
      return "the kind " + kind_word(*kind) + " has no field " + quoted(field.name);
  return std::string();
}

// With no conditions the loop does not run and every record passes, so find then returns the whole
// catalogue.
bool Conditions::met_by(const Medium& record) const {
  for (const Condition& c : conditions_)
    if (!meets(record, c)) return false;
  return true;
}

std::vector<Library_item> Conditions::find(const Library& m) const {
  std::vector<Library_item> found;
  for (const Library_item& item : m.contents())
    if (met_by(*item.record())) found.push_back(item);
  return found;
}
