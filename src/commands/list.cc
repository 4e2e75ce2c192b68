#include "commands/list.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>

#include "commands/catalogue_file.h"
#include "commands/conditions.h"
#include "commands/csv.h"
#include "commands/fields.h"
#include "commands/json_lines.h"
#include "commands/sorting.h"
#include "library/catalogue_writer.h"
#include "library/file_reasons.h"
#include "library/library.h"
#include "platform/files.h"
#include "records/medium.h"
#include "util/characters.h"
#include "util/encoding.h"

namespace {

const options::Option kOptions[] = {
    kKindOption,        kWhereOption,       {"sort", true},
    {"format", true},   {"output", true},   {"encoding", true},
};

const char* const kOperands[] = {"data file"};

enum class Format { kText, kCsv, kJson };

// What the command line asks of the output.
struct Output {
  Format format = Format::kText;
  bool gbk = false;  // a CSV in GBK, without the mark
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

// Reads --format and --encoding; "" when they are good, else the reason.
std::string read_output(const Invocation& invocation, Output* output) {
  if (const std::string* format = invocation.last("format")) {
    const std::string word = lowered(*format);
    if (word == "text")
      output->format = Format::kText;
    else if (word == "csv")
      output->format = Format::kCsv;
    else if (word == "json")
      output->format = Format::kJson;
    else
      return "--format '" + *format + "': the formats are text, csv and json";
  }
  if (const std::string* encoding = invocation.last("encoding")) {
    const std::string word = lowered(*encoding);
    if (word != "gbk" && word != "utf-8")
      return "--encoding '" + *encoding + "': the encodings are utf-8 and gbk";
    if (output->format != Format::kCsv)
      return "--encoding is for --format=csv alone (text follows the console, JSON is UTF-8)";
    output->gbk = word == "gbk";
  }
  return std::string();
}

// Writes items one by one in the format asked for. One formatter serves
// one thread.
class Formatter {
 public:
  // `text_utf8`: the text format in UTF-8 (the console's encoding, where
  // the text goes to a file).
  Formatter(const Output& output, bool text_utf8) : output_(output), text_utf8_(text_utf8) {}

  // What comes before the first item: a CSV's byte-order mark and header.
  void begin(std::ostream& out);
  // Writes one item; `number` is its number in the list, from 1.
  void item(const Medium& record, std::size_t number, std::ostream& out);

 private:
  // Writes line_, in GB18030, in the output's encoding: its own marks are
  // ASCII, which stands alone in every one of them.
  void put(std::ostream& out);

  const Output& output_;
  const bool text_utf8_;
  encoding::Gb18030ToUtf8Text to_utf8_;
  std::string line_, converted_, value_;
  std::ostringstream shown_;
};

void Formatter::begin(std::ostream& out) {
  if (output_.format != Format::kCsv) return;
  if (!output_.gbk) out << csv::kUtf8Mark;
  csv::RowWriter header(&line_);
  for (const Field& field : all_fields()) header.field(field.name);
  header.end();
  out << line_;
}

void Formatter::put(std::ostream& out) {
  const bool utf8 = output_.format == Format::kText ? text_utf8_ : !output_.gbk;
  if (!utf8 && output_.format == Format::kText) {
    out << line_;
    return;
  }
  converted_.clear();
  if (utf8)
    to_utf8_.append(line_, &converted_);
  else
    characters::append_gbk(line_, &converted_);
  out << converted_;
}

void Formatter::item(const Medium& record, std::size_t number, std::ostream& out) {
  switch (output_.format) {
    case Format::kText:
      shown_.str(std::string());
      shown_ << number;
      record.display(shown_);
      line_ = shown_.str();
      break;
    case Format::kCsv: {
      csv::RowWriter row(&line_);
      for (const Field& field : all_fields()) {
        if (!field_text(record, field, &value_))
          row.field(std::string_view());
        else if (field.type == FieldType::kText)
          row.text_field(value_);
        else
          row.field(value_);
      }
      row.end();
      break;
    }
    case Format::kJson: {
      json_lines::ObjectWriter object(&line_);
      for (const Field& field : all_fields()) {
        if (!field_text(record, field, &value_)) continue;
        if (field.type == FieldType::kNumber)
          object.number(field.name, field_number(record, field));
        else
          object.text(field.name, value_);
      }
      object.end();
      break;
    }
  }
  put(out);
}

// Writes the items of `m` that meet `conditions` in the format asked for,
// sorted by `keys`, and returns how many there were. Unsorted CSV and JSON
// are made in batches on several threads, as a save is, and no list of the
// matches is kept; the numbered text and a sort take the matches in turn.
std::size_t write_items(std::ostream& out, const Library& m, const Conditions& conditions,
                        const std::vector<FieldKey>& keys, const Output& output,
                        bool text_utf8) {
  Formatter formatter(output, text_utf8);
  formatter.begin(out);
  if (keys.empty() && output.format != Format::kText) {
    std::atomic<std::size_t> matched{0};
    // A formatter for each batch being made, taken from those that no
    // batch holds, so that each converts its characters once.
    std::mutex mutex;
    std::vector<std::unique_ptr<Formatter>> idle;  // guarded by mutex
    const auto write_range = [&](std::ostream& batch,
                                 std::list<Library_item>::const_iterator first,
                                 std::list<Library_item>::const_iterator last) {
      std::unique_ptr<Formatter> own;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!idle.empty()) {
          own = std::move(idle.back());
          idle.pop_back();
        }
      }
      if (!own) own = std::make_unique<Formatter>(output, text_utf8);
      std::size_t n = 0;
      for (auto it = first; it != last; ++it) {
        const Medium& record = *it->record();
        if (!conditions.met_by(record)) continue;
        own->item(record, 0, batch);
        ++n;
      }
      matched += n;
      std::lock_guard<std::mutex> lock(mutex);
      idle.push_back(std::move(own));
    };
    write_in_batches(out, m.contents(), write_range, WritePlan{WorkerThreads::default_count(), 1024});
    return matched;
  }
  if (keys.empty()) {
    std::size_t n = 0;
    for (const Library_item& item : m.contents())
      if (conditions.met_by(*item.record())) formatter.item(*item.record(), ++n, out);
    return n;
  }
  std::vector<Library_item> items = conditions.find(m);
  sort_by_fields(items, keys);
  std::size_t n = 0;
  for (const Library_item& item : items) formatter.item(*item.record(), ++n, out);
  return n;
}

// Whether `path` is the very file that `m` was loaded from.
bool is_data_file(const std::string& path, const Library& m) {
  files::InputFile file;
  if (!file.open(path, nullptr)) return false;
  const files::FileStamp& a = file.stamp();
  const files::FileStamp& b = m.loaded_data_file();
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

int run_list(const Invocation& invocation) {
  Conditions conditions;
  std::string error;
  if (!conditions.read(invocation, &error)) return invocation.usage_error(error);
  std::vector<FieldKey> keys;
  if (const std::string* sort = invocation.last("sort"))
    if (!parse_sort(*sort, conditions, &keys, &error)) return invocation.usage_error(error);
  Output output;
  error = read_output(invocation, &output);
  if (!error.empty()) return invocation.usage_error(error);
  const std::string* out_path = invocation.last("output");
  if (out_path != nullptr && out_path->empty())
    return invocation.usage_error("--output names no file");

  Library m;
  if (const int status = load_data_file(invocation, m); status != kStatusDone) return status;
  CommandStreams& streams = invocation.streams();
  std::size_t matched = 0;
  if (out_path != nullptr) {
    if (is_data_file(*out_path, m))
      return invocation.fail(*out_path + ": that is the data file; the list is not written over it");
    files::Failure failure;
    const bool written = files::replace_file(
        *out_path,
        [&](std::ostream& out) {
          matched = write_items(out, m, conditions, keys, output, streams.text_utf8);
        },
        &failure);
    if (!written) return invocation.fail(*out_path + ": " + reason_of(failure));
  } else {
    std::ostream& out = output.format == Format::kText ? streams.text : streams.bytes;
    matched = write_items(out, m, conditions, keys, output, false);
    out << std::flush;
    if (!out) return invocation.fail("standard output: the list could not be written");
  }
  return matched > 0 ? kStatusDone : kStatusNone;
}

}  // namespace

const Command kListCommand = {
    "list",
    "列出滿足條件的物品，可寫成 CSV 或 JSON",
    "用法：tavrik list 數據文件 [選項]...\n"
    "列出數據文件中滿足全部條件的每個物品，不分頁。\n"
    "\n"
    "條件（可給多個，須全部滿足）：\n"
    "      --kind=種類            book、painting 或 video（大小寫均可）\n"
    "      --where=字段=值        文字字段逐字節相等；數字字段等於一個數\n"
    "                             或在範圍 A-B 之內（含兩端）；\n"
    "                             status=AVAILABLE 或 status=CHECKED_OUT\n"
    "      --where=字段~文字      文字字段含有這段文字（按字符邊界）\n"
    "字段：kind title author rating status publisher isbn year pages\n"
    "      country length width producer duration\n"
    "\n"
    "      --sort=字段,...        按這些字段排序，字段前加 - 為從大到小；\n"
    "                             各字段都相同的物品保持數據文件中的次序\n"
    "      --format=格式          text（默認，同對話中的顯示，從 1 編號）、\n"
    "                             csv（RFC 4180）或 json（JSON Lines，UTF-8）\n"
    "      --encoding=編碼        CSV 的編碼：utf-8（默認，帶字節序標記）或 gbk\n"
    "      --output=文件          寫入這個文件（安全替換，同保存），而不是標準輸出\n"
    "      --file-encoding=編碼   按 gbk 或 utf-8 讀數據文件，而不看它的字節\n"
    "      --help                 顯示本說明並退出\n"
    "\n"
    "CSV 中以 = + - @、製表符、回車或撇號開頭的文字前加一個撇號，\n"
    "以免電子表格把它當作公式。\n"
    "\n"
    "退出狀態：0 表示至少一個物品滿足條件；1 表示沒有，或結果無法寫出；\n"
    "2 表示命令行有誤或數據文件無法讀取。\n",
    kOptions,
    sizeof kOptions / sizeof kOptions[0],
    kOperands,
    1,
    run_list,
};
