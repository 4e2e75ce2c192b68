/*
 * Turns the findings that load_data_file hands over into one line each, then a line of counts, and
 * draws the exit status from them. The findings reach the report by two ways: the readers' remarks
 * are printed as they arrive, while those about bytes are held back, sorted by line and let out
 * just ahead of the first remark at or after their line. Problems and notes are counted apart. The
 * counts, the held findings and the place reached in them are locals of run_check that its lambdas
 * share by reference, so the order of calls matters there.
 */
#include "commands/check.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "commands/catalogue_file.h"
#include "library/findings.h"
#include "library/library.h"
#include "records/kinds.h"

namespace {

const char* const kOperands[] = {"data file"};

// Whether `word` looks like a tag that no kind has: capital letters, digits
// and '_' alone, a letter first.
bool looks_like_tag(const std::string& word) {
  // BOOKS and TAG_2 pass; Book fails at its second letter and 2BOOK at its first.
  if (word.empty() || word[0] < 'A' || word[0] > 'Z') return false;
  for (char c : word)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// These three leave the exit status alone. Whatever is not named here counts as a problem, a newly
// added kind of finding included.
bool is_note(const Finding& f) {
  return f.kind == Finding::Kind::kCrLf || f.kind == Finding::Kind::kMark ||
         f.kind == Finding::Kind::kEncoding;
}

// What the report says of `f`, after "FILE:LINE: ".
std::string message(const Finding& f) {
  const std::string text = "'" + f.text + "'";
  switch (f.kind) {
    case Finding::Kind::kRemark:
      switch (f.remark) {
        case Remark::kBlankTitle:
          return "a blank title: the line is refused and the next one read as the title";
        case Remark::kUnknownStatus:
          return text + " is no loan status (AVAILABLE or CHECKED_OUT): the line is refused and "
                        "the next one read as the status";
        case Remark::kNotANumber:
          return text + " is not a plain number: read as " + std::to_string(f.number);
        case Remark::kNotATag:
          // Only the wording hangs on this test: BOOKS is called an unknown tag and hello a stray
          // word.
          if (looks_like_tag(f.text))
            return "unknown tag " + text + " (the tags are BOOK, PAINTING and VIDEO): skipped";
          return "stray word " + text + " where a record's tag belongs: skipped";
        case Remark::kCutOff:
          return "the " + f.text +
                 " record is cut off by the end of the file: the fields it lacks take their "
                 "defaults";
        case Remark::kNoTitle:
          return "the " + f.text +
                 " record is cut off by the end of the file before its title: it is dropped";
      }
      break;
    case Finding::Kind::kNotText:
      return std::string("bytes that are not ") +
             (f.encoding == FileEncoding::kGbk ? "GB18030" : "UTF-8") + ", from byte " +
             std::to_string(f.column) + " of the line" +
             (f.encoding == FileEncoding::kGbk ? "" : ": read as U+FFFD");
    case Finding::Kind::kCrLf:
      return "note: " + std::to_string(f.count) + (f.count == 1 ? " line ends" : " lines end") +
             " in CR LF, the first of them this one (a save ends every line in LF alone)";
    case Finding::Kind::kMark:
      return f.encoding == FileEncoding::kGbk
                 ? "note: the file opens with the UTF-8 byte-order mark, read here as GBK text"
                 : "note: the file opens with the UTF-8 byte-order mark (a save writes it again)";
    case Finding::Kind::kEncoding:
      return "note: the file is read as UTF-8 (a save writes UTF-8 again)";
  }
  return "";
}

// Zero takes the plural: "0 books", "1 book", "2 books".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int run_check(const Invocation& invocation) {
  std::ostream& out = invocation.streams().text;
  const std::string& name = invocation.file();
  std::size_t problems = 0, notes = 0;
  const auto report = [&](const Finding& f) {
    (is_note(f) ? notes : problems) += 1;
    out << name << ':' << f.line << ": " << message(f) << '\n';
  };
  // What the bytes show comes first, all of it; the readers' notes come in
  // file order after it. The report gives both in the order of their lines.
  std::vector<Finding> of_bytes;
  // How many of of_bytes are printed already. It only grows, so no finding is printed twice.
  std::size_t told = 0;
  bool sorted = false;
  const auto tell_bytes_up_to = [&](std::uint64_t line) {
    if (!sorted) {
      // Stable, so that findings on the same line keep the order in which they arrived. This runs
      // once, at the first call; a finding pushed after it would stay out of order.
      std::stable_sort(of_bytes.begin(), of_bytes.end(),
                       [](const Finding& a, const Finding& b) { return a.line < b.line; });
      sorted = true;
    }
    for (; told < of_bytes.size() && of_bytes[told].line <= line; ++told) report(of_bytes[told]);
  };
  const FindingSink findings = [&](const Finding& f) {
    if (f.kind != Finding::Kind::kRemark) {
      of_bytes.push_back(f);
      return;
    }
    tell_bytes_up_to(f.line);
    report(f);
  };
  Library m;
  if (const int status = load_data_file(invocation, m, findings); status != kStatusDone)
    return status;
  // Lets out what lies after the last remark, or everything held when there was no remark.
  tell_bytes_up_to(UINT64_MAX);

  // A kind's place here is its index in of_kind, and the summary reads 0, 1 and 2 as books,
  // paintings and videos, so both must keep one order.
  const Kind* const kinds[] = {&kBook, &kPainting, &kVideo};
  std::size_t of_kind[3] = {0, 0, 0};
  for (const Library_item& item : m.contents())
    for (std::size_t k = 0; k < 3; ++k)
      if (item.record()->kind() == kinds[k]->name) ++of_kind[k];
  out << name << ": " << counted(m.contents().size(), "record", "records") << " ("
      << counted(of_kind[0], "book", "books") << ", "
      << counted(of_kind[1], "painting", "paintings") << ", "
      << counted(of_kind[2], "video", "videos") << "), "
      << counted(problems, "problem", "problems") << ", " << counted(notes, "note", "notes")
      << '\n'
      << std::flush;
  return problems > 0 ? kStatusNone : kStatusDone;
}

}  // namespace

// Filled by position, in the order of Command's members. The null and 0 say that it has no options
// of its own; more_operands keeps its default, so a second operand is refused.
const Command kCheckCommand = {
    "check",
    "檢查數據文件：載入時拒絕或略過的每一行",
    "用法：tavrik check 數據文件 [選項]...\n"
    "按載入的方式讀數據文件，報告載入時拒絕或略過的每一行、\n"
    "不是文本的字節，以及文件的編碼、字節順序標記和 CR LF 行尾，\n"
    "每項一行：“文件:行: 說明”；最後一行是各類記錄數和問題數。不改變任何文件。\n"
    "\n"
    "      --file-encoding=編碼   按 gbk 或 utf-8 讀數據文件，而不看它的字節\n"
    "      --help                 顯示本說明並退出\n"
    "\n"
    "退出狀態：0 表示沒有問題（可能有說明）；1 表示發現問題；\n"
    "2 表示命令行有誤或數據文件無法讀取。\n",
    nullptr,
    0,
    kOperands,
    1,
    run_check,
};
