// The conditions that pick items on a command line: --kind=K,
// --where=FIELD=VALUE and --where=FIELD~TEXT, read off a command's options
// and tested on records, apart from the dialogue's match test. Every command
// that picks items (list, and those that change them) puts kKindOption and
// kWhereOption in its options and reads them here; the sort's keys are
// checked against --kind here too.
#ifndef TAVRIK_COMMANDS_CONDITIONS_H_
#define TAVRIK_COMMANDS_CONDITIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/fields.h"
#include "library/library_item.h"

class Library;
class Medium;

constexpr options::Option kKindOption = {"kind", true};
constexpr options::Option kWhereOption = {"where", true};

// One condition of --where (or --kind, a condition on the kind).
struct Condition {
  enum class Test {
    kKind,      // the record is of `kind`
    kEqual,     // a text field equal to `text`, byte for byte
    kRange,     // a number field from `low` to `high`, both included
    kStatus,    // the loan status is `available`
    kContains,  // a text field holds `text` at character boundaries
  };
  const Field* field = nullptr;
  Test test = Test::kEqual;
  std::string text;
  unsigned low = 0, high = 0;
  bool available = true;
  const Kind* kind = nullptr;
};

// Reads one --where value, "FIELD=VALUE" or "FIELD~TEXT", into `condition`.
// A number takes one number or a range "A-B" (A <= B) of decimal digits,
// 0 to 4294967295; status takes AVAILABLE or CHECKED_OUT; kind takes a kind's
// word in any letter case; "~" takes a text field. False with the reason in
// `error` for an unknown field, an empty VALUE or TEXT, or a value the field
// cannot hold.
bool parse_where(std::string_view where, Condition* condition, std::string* error);

// Whether `record` meets `condition`. A record whose kind lacks the field
// never does.
bool meets(const Medium& record, const Condition& condition);

class Conditions {
 public:
  // Reads every --kind and --where of `invocation`, in order. False with the
  // reason in `error` (a usage error): an unknown kind, a --where that
  // parse_where refuses, or a condition on a field that a kind named by
  // --kind lacks ("the kind painting has no field 'isbn'").
  bool read(const Invocation& invocation, std::string* error);

  // Whether no condition was given: every item meets them.
  bool empty() const { return conditions_.empty(); }

  // The reason `field` cannot be used with the --kind given (as read()
  // words it), or "" when it can: no --kind, or its kinds have the field.
  std::string check_field(const Field& field) const;

  // Whether `record` meets every condition.
  bool met_by(const Medium& record) const;

  // The items of `m` that meet every condition, in catalogue order; each
  // shares its record with the item it copies.
  std::vector<Library_item> find(const Library& m) const;

  const std::vector<Condition>& all() const { return conditions_; }

 private:
  std::vector<Condition> conditions_;
  std::vector<const Kind*> kinds_;  // named by --kind
};

#endif  // TAVRIK_COMMANDS_CONDITIONS_H_
