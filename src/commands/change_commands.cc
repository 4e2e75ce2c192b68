/*
 * Carries out lend, return, set and delete as thin layers over run_change. Each passes it a check
 * to make before the file is loaded and a callback that turns one matched item into a
 * Library::Change or a refusal. Lend, return and set build their changes through change_fields,
 * while delete asks for a removal. The Command tables at the end tie each name to its function,
 * options, operands and help.
 */
#include "commands/change_commands.h"

#include <string>
#include <vector>

#include "commands/changes.h"
#include "commands/field_values.h"
#include "commands/fields.h"

namespace {

// One array serves all four tables, so an option added here reaches every command and needs its
// help in CHANGE_OPTIONS.
const options::Option kOptions[] = {kKindOption, kWhereOption, kAllOption, kDryRunOption};
constexpr std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

const char* const kFileOperand[] = {"data file"};
const char* const kSetOperands[] = {"data file", "FIELD=VALUE"};

// One FIELD=VALUE of set.
struct Assignment {
  // Compared by address in run_set to find a field given twice, so a field must have a single
  // Field object.
  const Field* field;
  std::string value;
};

// `record` with the values of `assignments` into `change`; false with
// `refusal` when its kind lacks one of the fields.
bool change_fields(const Library_item& match, const std::vector<Assignment>& assignments,
                   Library::Change* change, std::string* refusal) {
  const Medium& record = *match.record();
  const Kind& kind = *record.kind_table();
  // Starts from all the present values, so that the fields without an assignment keep theirs.
  std::vector<std::string> values = values_of(record);
  for (const Assignment& assignment : assignments) {
    // Leaves at the first field that the kind lacks, with `*change` untouched.
    if (!kind_has(kind, *assignment.field)) {
      *refusal = "a " + kind_word(kind) + " has no " + assignment.field->name;
      return false;
    }
    // Field::index is the field's place in the list of values_of, the same list that make_record
    // takes.
    values[assignment.field->index] = assignment.value;
  }
  // A new record is made and the matched one left alone, so a refusal below has nothing to undo.
  const Ptr<Medium> changed = make_record(kind, values);
  // The changed record reads back as the values given, or it is refused.
  if (values_of(*changed) != values) {
    *refusal = "the values do not read back as given";
    return false;
  }
  *change = Library::Change::replacement(match, changed);
  return true;
}

// For commands with nothing of their own to check: run_change takes the empty string as leave to
// go on.
std::string no_refusal(const Conditions&) { return std::string(); }

// lend (to `lent` = true) and return (false).
int run_status(const Invocation& invocation, bool lent) {
  // The callback holds this list by reference, which is sound because run_change calls it before
  // returning.
  const std::vector<Assignment> assignments = {
      {find_field("status"), std::string(lent ? kCheckedOutWord : kAvailableWord)}};
  return run_change(invocation, no_refusal,
                    [&](const Library_item& match, Library::Change* change, std::string* refusal) {
                      // Lend needs an available item and return a lent one, so one comparison
                      // serves both. For lend, `lent` is true: an item already out has available()
                      // false, the two differ and it is refused. For return, `lent` is false, and
                      // an available item is refused as not lent.
                      if (match.record()->available() != lent) {
                        *refusal = lent ? "already lent" : "not lent";
                        return false;
                      }
                      return change_fields(match, assignments, change, refusal);
                    });
}

int run_lend(const Invocation& invocation) { return run_status(invocation, true); }
int run_return(const Invocation& invocation) { return run_status(invocation, false); }

int run_set(const Invocation& invocation) {
  std::vector<Assignment> assignments;
  const std::vector<std::string>& operands = invocation.operands();
  // Operand 0 is the data file; each one after it is an assignment.
  for (std::size_t i = 1; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    // Splits at the first '=', so the value may hold others: title=a=b gives the field title and
    // the value "a=b".
    const std::size_t equals = operand.find('=');
    if (equals == std::string::npos)
      return invocation.usage_error("'" + operand + "' is no FIELD=VALUE");
    const std::string name = operand.substr(0, equals);
    const Field* field = find_field(name);
    if (!field)
      return invocation.usage_error("'" + name + "' is no field (the fields: " + field_names() +
                                    ")");
    // The kind decides which fields a record has, and change_fields rebuilds the record under its
    // present kind.
    if (field->type == FieldType::kKind)
      return invocation.usage_error("the kind of an item is not changed; delete it and import "
                                    "it anew");
    for (const Assignment& assignment : assignments)
      if (assignment.field == field)
        return invocation.usage_error("the field '" + name + "' is given twice");
    // So 007 becomes 7, since change_fields compares the given values with those read back as
    // text. value_refusal runs first, which keeps std::stoul from text that is no number. A
    // refused value stays as typed, and `ready` then quotes it in its message.
    std::string value = operand.substr(equals + 1);
    // A number as the data file writes it: without leading zeros.
    if (field->type == FieldType::kNumber && value_refusal(*field, value).empty())
      value = std::to_string(std::stoul(value));
    assignments.push_back({field, value});
  }
  // Called by run_change once the conditions are read and before the load, so a bad value costs no
  // reading of the file. The first refusal found is returned; an empty string means that every
  // assignment passed.
  const auto ready = [&](const Conditions& conditions) {
    for (const Assignment& assignment : assignments) {
      const std::string refusal = value_refusal(*assignment.field, assignment.value);
      if (!refusal.empty()) return std::string(assignment.field->name) + "=" + assignment.value +
                                   ": " + refusal;
      // A value can be good in itself and its field still not fit the conditions given, so both
      // are asked.
      if (std::string lacking = conditions.check_field(*assignment.field); !lacking.empty())
        return lacking;
    }
    return std::string();
  };
  return run_change(invocation, ready,
                    [&](const Library_item& match, Library::Change* change, std::string* refusal) {
                      return change_fields(match, assignments, change, refusal);
                    });
}

int run_delete(const Invocation& invocation) {
  // A removal suits any record, so this callback never refuses and leaves its third argument
  // unnamed.
  return run_change(invocation, no_refusal,
                    [](const Library_item& match, Library::Change* change, std::string*) {
                      *change = Library::Change::removal(match);
                      return true;
                    });
}

// The options and the statuses that the four commands' usages share.
#define CHANGE_OPTIONS                                                          \
  "條件（至少給一個，可給多個，須全部滿足）：\n"                                \
  "      --kind=種類            book、painting 或 video（大小寫均可）\n"       \
  "      --where=字段=值        文字字段逐字節相等；數字字段等於一個數\n"       \
  "                             或在範圍 A-B 之內（含兩端）；\n"                \
  "                             status=AVAILABLE 或 status=CHECKED_OUT\n"      \
  "      --where=字段~文字      文字字段含有這段文字（按字符邊界）\n"           \
  "\n"                                                                          \
  "      --all                  有多個物品滿足條件時，全部改動\n"               \
  "      --dry-run              只報告會改動甚麼，不改動數據文件\n"             \
  "      --file-encoding=編碼   按 gbk 或 utf-8 讀數據文件，而不看它的字節\n"   \
  "      --help                 顯示本說明並退出\n"                             \
  "\n"                                                                          \
  "有多個物品滿足條件而沒有 --all 時，甚麼也不改動；有 --all 時，\n"            \
  "只要有一個物品被拒絕，也甚麼都不改動。每改動一個物品，\n"                    \
  "標準輸出上寫一行：種類、製表符、標題。數據文件按原來的編碼保存。\n"          \
  "\n"                                                                          \
  "退出狀態：0 表示已改動；1 表示沒有物品滿足條件、有多個而沒有 --all、\n"      \
  "或改動被拒絕（原因寫在標準錯誤上，數據文件不變）；\n"                        \
  "2 表示命令行有誤或數據文件無法讀取。\n"

}  // namespace

// A const object at namespace scope is local to its file by default; the extern declarations in
// change_commands.h give these four tables external linkage, so that include must stay.
const Command kLendCommand = {
    "lend",
    "把滿足條件的物品記為借出",
    "用法：tavrik lend 數據文件 條件... [選項]...\n"
    "把滿足條件的物品的借出狀態改為 CHECKED_OUT；已借出的物品被拒絕。\n"
    "\n" CHANGE_OPTIONS,
    kOptions, kOptionCount, kFileOperand, 1, run_lend,
};

const Command kReturnCommand = {
    "return",
    "把滿足條件的物品記為已歸還",
    "用法：tavrik return 數據文件 條件... [選項]...\n"
    "把滿足條件的物品的借出狀態改為 AVAILABLE；未借出的物品被拒絕。\n"
    "\n" CHANGE_OPTIONS,
    kOptions, kOptionCount, kFileOperand, 1, run_return,
};

// Names two operands where the other tables name one, to match run_set, which reads assignments
// from the second operand on.
const Command kSetCommand = {
    "set",
    "改正滿足條件的物品的字段",
    "用法：tavrik set 數據文件 條件... 字段=值... [選項]...\n"
    "把滿足條件的物品的各字段改為所給的值。值不可為空或只有空格，不可含換行；\n"
    "數字字段取 0 到 4294967295 的十進制數字；status 取 AVAILABLE 或 CHECKED_OUT；\n"
    "物品的種類沒有的字段被拒絕，種類不能改。\n"
    "字段：title author rating status publisher isbn year pages\n"
    "      country length width producer duration\n"
    "\n" CHANGE_OPTIONS,
    kOptions, kOptionCount, kSetOperands, 2, run_set, true,
};

const Command kDeleteCommand = {
    "delete",
    "刪除滿足條件的物品",
    "用法：tavrik delete 數據文件 條件... [選項]...\n"
    "從數據文件中刪除滿足條件的物品。\n"
    "\n" CHANGE_OPTIONS,
    kOptions, kOptionCount, kFileOperand, 1, run_delete,
};
