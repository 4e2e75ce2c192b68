/*
 * Runs the import command: reads a CSV file, turns each row into a record and adds them all to a
 * data file, or none of them. Bytes pass from the encoding check to the CSV reader, the header
 * fixes which column is which field, and each row is then converted, checked and made into a
 * record. Rows are gathered apart from the library while errors are counted, and a single bad row
 * ends the run before anything is saved. An existing data file is loaded and saved again; a
 * missing one is created.
 */
#include "commands/import.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/catalogue_file.h"
#include "commands/changes.h"
#include "commands/csv.h"
#include "commands/field_values.h"
#include "commands/fields.h"
#include "library/file_encoding.h"
#include "library/file_reasons.h"
#include "library/library.h"
#include "platform/charset.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "records/lines.h"
#include "util/encoding.h"

namespace {

const options::Option kOptions[] = {kDryRunOption};

const char* const kOperands[] = {"data file", "CSV file"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The cells of a CSV in the program's encoding, GB18030: UTF-8 converted,
// GB18030 checked.
class CellText {
 public:
  // The converter may fail to open, which is not reported here: convert checks for it and refuses
  // the cell with a reason.
  explicit CellText(csv::Encoding encoding) : utf8_(encoding != csv::Encoding::kGb18030) {
    if (utf8_) converter_ = charset::Converter::open(charset::Direction::kUtf8ToGb18030);
  }

  // `cell` in GB18030 into `text`; false with `why` for a cell that has no
  // such text.
  bool convert(const std::string& cell, std::string* text, std::string* why) {
    if (!utf8_) {
      // GB18030 input needs no conversion, but its bytes are still checked, since encoding_of
      // picks GB18030 for whatever is not UTF-8.
      if (encoding::first_not_gb18030(cell) != std::string_view::npos) {
        *why = "bytes that are neither UTF-8 nor GB18030";
        return false;
      }
      *text = cell;
      return true;
    }
    if (!converter_) {
      *why = "no converter from UTF-8 here";
      return false;
    }
    // Twice the input is enough for the worst case, a two-byte UTF-8 character that takes four
    // bytes in GB18030. The 4 extra bytes also keep the buffer from being empty when the cell is.
    text->assign(cell.size() * 2 + 4, '\0');
    const char* in = cell.data();
    std::size_t in_left = cell.size();
    char* out = &(*text)[0];
    std::size_t out_left = text->size();
    const charset::Stop stop = converter_->convert(&in, &in_left, &out, &out_left);
    // out_left is the part that was not written, so this cuts the text to what the converter
    // produced.
    text->resize(text->size() - out_left);
    if (stop == charset::Stop::kDone) return true;
    *why = stop == charset::Stop::kUnencodable ? "a character that GBK has no code for"
                                               : "bytes that are not UTF-8";
    return false;
  }

 private:
  bool utf8_;
  std::unique_ptr<charset::Converter> converter_;
};

// The columns of the CSV's header row: for each column, its field.
struct Columns {
  // Position i here belongs to cell i of every row. The pointers lead into all_fields(), which
  // outlives the command.
  std::vector<const Field*> fields;
  const Field* kind = nullptr;
};

// Reads the header row into `columns`; false with `why` when it names no
// field, names one twice, or lacks the kind.
bool read_header(const std::vector<std::string>& names, Columns* columns, std::string* why) {
  std::vector<bool> seen(all_fields().size());
  for (const std::string& name : names) {
    std::string word = name;
    // Header names match in any ASCII letter case, since find_field knows only the lower-case
    // form.
    for (char& c : word) c = lower(c);
    const Field* field = find_field(word);
    if (!field) {
      *why = "the column '" + name + "' names no field (the fields: " + field_names() + ")";
      return false;
    }
    // With a column named twice, the later cell would overwrite the earlier one in read_row
    // without notice.
    if (seen[field->index]) {
      *why = "the column '" + word + "' twice";
      return false;
    }
    seen[field->index] = true;
    columns->fields.push_back(field);
    if (field->type == FieldType::kKind) columns->kind = field;
  }
  if (!columns->kind) {
    *why = "no column 'kind'";
    return false;
  }
  return true;
}

// The record of one row into `record`; false with `why` for a bad row.
bool read_row(const std::vector<std::string>& cells, const Columns& columns, CellText& text,
              Ptr<Medium>* record, std::string* why) {
  // Cells are matched to fields by position alone, so a short or long row cannot be assigned
  // reliably.
  if (cells.size() != columns.fields.size()) {
    *why = std::to_string(cells.size()) + " cells where the header has " +
           std::to_string(columns.fields.size());
    return false;
  }
  // Fields without a column stay empty, and make_record gives them their defaults.
  std::vector<std::string> values(all_fields().size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Field& field = *columns.fields[i];
    // All cells are converted before the kind is looked up, because the kind column may stand
    // anywhere in the row. The reason that convert leaves in why gets the column's name put in
    // front.
    if (!text.convert(cells[i], &values[field.index], why)) {
      *why = "column '" + std::string(field.name) + "': " + *why;
      return false;
    }
  }
  const Kind* kind = kind_named(values[columns.kind->index]);
  if (!kind) {
    *why = values[columns.kind->index].empty()
               ? std::string("no kind")
               : "'" + values[columns.kind->index] + "' is no kind (book, painting, video)";
    return false;
  }
  // Each value is made ready in a fixed order: the guard comes off first, then blanks become the
  // default, then the rest is checked. A title cell holding only an apostrophe is thus empty by
  // the time the title is tested. Only one apostrophe goes, so ''quoted gives 'quoted.
  for (const Field* field : columns.fields) {
    std::string& value = values[field->index];
    if (field->type == FieldType::kKind) continue;
    // One CSV can mix kinds because the columns a kind lacks may be empty: a painting row leaves
    // year blank. A filled cell there is an error, since its value would otherwise be lost
    // silently.
    if (!kind_has(*kind, *field)) {
      if (!value.empty()) {
        *why = "column '" + std::string(field->name) + "': a " + kind_word(*kind) +
               " has no " + field->name;
        return false;
      }
      continue;
    }
    // The formula guard of list's CSV: one apostrophe before a text.
    if (field->type == FieldType::kText && !value.empty() && value[0] == '\'') value.erase(0, 1);
    const bool is_title = field->name == std::string_view("title");
    // An empty cell, or blanks alone, take the default as a blank line does.
    if (!is_title && is_blank(value) && value.find_first_of("\r\n") == std::string::npos) {
      // Cleared and skipped here because value_refusal turns an empty value down, while
      // make_record takes it as the default. Blanks with a line break among them go on to be
      // refused.
      value.clear();
      continue;
    }
    if (is_title && value.empty()) {
      *why = "no title";
      return false;
    }
    // A title of blanks gets this far and is refused here as a blank title.
    const std::string refusal = value_refusal(*field, value);
    if (!refusal.empty()) {
      *why = "column '" + std::string(field->name) + "': " + refusal;
      return false;
    }
  }
  // The loop sees only columns that the header names, so a CSV without a title column is caught
  // here.
  if (values[find_field("title")->index].empty()) {
    *why = "no title";
    return false;
  }
  *record = make_record(*kind, values);
  return true;
}

// The steps run from reading the CSV, through loading the data file and checking every row, to
// saving. Each failure returns before the save, so the data file is touched only when all rows are
// good.
int run_import(const Invocation& invocation) {
  const std::string& csv_name = invocation.operands()[1];
  std::string bytes;
  {
    files::InputFile file;
    files::Failure failure;
    if (!file.open(csv_name, &failure) || !file.read_at(0, file.size(), &bytes, &failure))
      return invocation.fail(reason_of(failure), kStatusUsage);
  }
  // body points into bytes, and the reader below points into body, so bytes must stay unchanged
  // until the last row is read.
  std::string_view body;
  const csv::Encoding encoding = csv::encoding_of(bytes, &body);
  if (encoding == csv::Encoding::kUtf16Mark)
    return invocation.fail(csv_name +
                           ": UTF-16 text, which is not read; save the sheet as CSV (UTF-8 or "
                           "GBK)");

  // FILE is loaded when it can be opened, else made new by the save.
  Library m;
  // Why the data file did not open is kept for later: if save_new then finds the name taken, this
  // first reason is the one to report.
  files::Failure unopened;
  const bool exists = files::InputFile().open(invocation.file(), &unopened);
  if (exists)
    if (const int status = load_data_file(invocation, m); status != kStatusDone) return status;

  CellText text(encoding);
  csv::Reader reader(body);
  std::vector<std::string> cells;
  std::string broken, why;
  Columns columns;
  // Kept apart from m so that a failed run adds nothing, and so that the reports at the end can
  // list just the new items.
  std::vector<Library_item> added;
  std::size_t bad = 0;
  std::ostream& error = invocation.streams().error;
  const std::string opening = std::string("tavrik: ") + invocation.command().name + ": ";
  const auto report = [&](std::uint64_t line, const std::string& reason) {
    error << opening << csv_name << ':' << line << ": " << reason << '\n';
    ++bad;
  };
  if (!reader.next(&cells, &broken))
    return invocation.fail(csv_name + ": no header row (kind, title, ...)");
  // The header is read without conversion, as the field names are ASCII. A bad header stops the
  // run at once, because no cell could be assigned to a field without it.
  if (!broken.empty() || !read_header(cells, &columns, &why)) {
    report(reader.line(), broken.empty() ? why : broken);
    return invocation.fail("nothing added");
  }
  // Reading goes on after a bad row, so one run reports every bad row with the line it began on.
  while (reader.next(&cells, &broken)) {
    if (!broken.empty()) {
      report(reader.line(), broken);
      continue;
    }
    Ptr<Medium> record;
    if (!read_row(cells, columns, text, &record, &why)) {
      report(reader.line(), why);
      continue;
    }
    Library_item item;
    item = record;
    added.push_back(item);
  }
  // Tested before the check for no rows, so a CSV with only bad rows reports their number instead
  // of claiming to have none.
  if (bad > 0) return invocation.fail(std::to_string(bad) + (bad == 1 ? " bad row" : " bad rows") +
                                      "; nothing added");
  if (added.empty()) return invocation.fail(csv_name + ": no rows; nothing added");

  for (const Library_item& item : added) m.add(item);
  // The items are already in m, but a dry run returns before a save and m is simply dropped.
  if (invocation.has("dry-run")) return report_dry_run(invocation, added);
  if (exists) {
    if (!save_changes(invocation, m)) return kStatusNone;
  } else {
    // As save_changes does: an interrupt that came meanwhile ends the run
    // before anything is made.
    signals::act_on_pending();
    // A new file is GBK, as a dialogue's first save makes it, unless
    // --file-encoding=utf-8 asks for UTF-8.
    ReadAs as = ReadAs::kFound;
    if (const std::string* given = invocation.last("file-encoding"); given && !read_as_named(*given, &as))
      return invocation.usage_error("invalid argument '" + *given +
                                    "' for '--file-encoding'; valid arguments are 'gbk', 'utf-8'");
    std::string reason;
    const files::Created created = m.save_new(
        invocation.file(), &reason, as == ReadAs::kUtf8 ? FileEncoding::kUtf8 : FileEncoding::kGbk);
    if (created == files::Created::kNameTaken)
      return invocation.fail(reason_of(unopened), kStatusUsage);
    if (created == files::Created::kFailed)
      return invocation.fail(reason + "; nothing added");
  }
  return report_changed(invocation, added);
}

}  // namespace

// The operand count of 2 must agree with kOperands, because run_import takes the CSV's name from
// the second operand.
const Command kImportCommand = {
    "import",
    "把 CSV 文件的各行加入數據文件",
    "用法：tavrik import 數據文件 CSV文件 [--dry-run]\n"
    "把 CSV 文件（list --format=csv 的格式）的每一行作為一個物品加入數據文件；\n"
    "按表頭的字段名找各列，kind 列必須有；缺少的列和空格子取默認值。\n"
    "CSV 的編碼：有字節順序標記時按標記，是有效的 UTF-8 時按 UTF-8，否則按 GB18030。\n"
    "有誤的行寫在標準錯誤上（“CSV文件:行: 原因”），有一行有誤時一個物品也不加入；\n"
    "每加入一個物品，標準輸出上寫一行：種類、製表符、標題。數據文件不存在時新建。\n"
    "\n"
    "      --dry-run              只報告會加入甚麼，不改動數據文件\n"
    "      --file-encoding=編碼   按 gbk 或 utf-8 讀數據文件，而不看它的字節\n"
    "      --help                 顯示本說明並退出\n"
    "\n"
    "退出狀態：0 表示已加入；1 表示有行有誤、沒有行或保存被拒絕；\n"
    "2 表示命令行有誤或文件無法讀取。\n",
    kOptions,
    sizeof kOptions / sizeof kOptions[0],
    kOperands,
    2,
    run_import,
};
