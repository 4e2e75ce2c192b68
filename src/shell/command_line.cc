/*
 * Turns the program's arguments into a CommandLine value and holds the usage, help and version
 * texts. The arguments are first split by options::parse, then walked in order: an error, help or
 * version returns at once, while the encoding and the operands are gathered and judged after the
 * walk. Nothing is printed here; the caller acts on the returned action.
 */
#include "shell/command_line.h"

#include <string_view>

#include "commands/commands.h"
#include "commands/options.h"

#ifndef TAVRIK_VERSION
#error "TAVRIK_VERSION is set by the build from the project's version"
#endif
#ifndef TAVRIK_MANUAL
#error "TAVRIK_MANUAL is set by the build: how the manual that comes with the program is read"
#endif

namespace {

// The flag tells whether the option takes a value. A name added here also needs its own branch in
// parse_command_line, where whatever is left over counts as version.
const std::vector<options::Option> kOptions = {
    {"help", false},
    {"version", false},
    {"file-encoding", true},
};

CommandLine usage_error(const std::string& error) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = error;
  return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  // These point into parsed, which is const and outlives their last use.
  std::vector<const options::Parsed*> operands;
  ReadAs read_as = ReadAs::kFound;
  const std::vector<options::Parsed> parsed = options::parse(arguments, kOptions);
  for (const options::Parsed& p : parsed) {
    switch (p.kind) {
      case options::Parsed::Kind::kError:
        return usage_error(p.value);
      case options::Parsed::Kind::kOperand:
        // Only gathered here, so "a b --help" still shows the help.
        operands.push_back(&p);
        break;
      case options::Parsed::Kind::kOption: {
        if (p.option->name == std::string_view("file-encoding")) {
          // A later valid value overwrites an earlier one, but an invalid one ends the parse even
          // if a valid one follows.
          if (!read_as_named(p.value, &read_as))
            return usage_error("invalid argument '" + p.value +
                               "' for '--file-encoding'; valid arguments are 'gbk', 'utf-8'");
          break;
        }
        // Every other option of the dialogue's command line decides the run.
        CommandLine line;
        line.action = p.option->name == std::string_view("help") ? CommandLine::Action::kHelp
                                                                 : CommandLine::Action::kVersion;
        return line;
      }
    }
  }
  // With "a b c" the message names b, the first operand too many.
  if (operands.size() > 1) return usage_error("extra operand '" + operands[1]->value + "'");
  CommandLine line;
  line.read_as = read_as;
  if (!operands.empty()) {
    line.has_file = true;
    line.file = operands[0]->value;
    line.file_index = operands[0]->index;
  }
  return line;
}

const std::string& usage_text() {
  static const std::string text =
      "用法：tavrik [選項]... [數據文件]\n"
      "在控制台上管理圖書館的目錄：書籍、畫作和視頻。\n"
      "給出數據文件時，不再詢問它的名字，直接載入它。\n"
      "\n"
      "      --file-encoding=編碼  按 gbk 或 utf-8 讀數據文件，而不看它的字節\n"
      "      --help      顯示本說明並退出\n"
      "      --version   顯示名稱和版本並退出\n"
      "      --          此後的參數都是文件名，即使以“-”開頭\n"
      "\n"
      "退出狀態：0 表示已保存；1 表示數據文件無法打開，或輸入在退出前結束；\n"
      "2 表示命令行有誤。詳見 " TAVRIK_MANUAL "。\n";
  return text;
}

const std::string& help_text() {
  static const std::string text = [] {
    const std::string& usage = usage_text();
    // After the first line, the second form; before the exit statuses, the
    // commands.
    const std::size_t second = usage.find('\n') + 1;
    // The usage text must keep this word: without it find gives npos, and the last substr throws
    // std::out_of_range.
    const std::size_t statuses = usage.find("退出狀態");
    return usage.substr(0, second) + "  或：tavrik 命令 數據文件 [選項]...\n" +
           usage.substr(second, statuses - second) +
           "命令（須為第一個參數；“tavrik 命令 --help”顯示命令的用法和退出狀態）：\n" +
           command_summaries() + "\n" + usage.substr(statuses);
  }();
  return text;
}

const std::string& version_text() {
  // Adjacent literals are joined at compile time, so TAVRIK_VERSION must be a string literal.
  static const std::string text = "tavrik " TAVRIK_VERSION "\n";
  return text;
}
