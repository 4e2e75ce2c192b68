#include "shell/command_line.h"

#include <cstddef>

#ifndef TAVRIK_VERSION
#error "TAVRIK_VERSION is set by the build from the project's version"
#endif
#ifndef TAVRIK_MANUAL
#error "TAVRIK_MANUAL is set by the build: how the manual that comes with the program is read"
#endif

namespace {

struct LongOption {
  const char* name;  // without the leading "--"
  CommandLine::Action action;
};

constexpr LongOption kLongOptions[] = {
    {"help", CommandLine::Action::kHelp},
    {"version", CommandLine::Action::kVersion},
};

CommandLine usage_error(const std::string& error) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = error;
  return line;
}

// One argument that starts with "--" and is more than that: every long
// option decides the run.
CommandLine long_option(const std::string& argument) {
  const std::string body = argument.substr(2);
  const std::size_t equals = body.find('=');
  const std::string name = body.substr(0, equals);
  const LongOption* found = nullptr;
  for (const LongOption& option : kLongOptions) {
    const std::string full = option.name;
    if (full == name) {
      found = &option;
      break;
    }
    // No two options share a first letter, so a prefix names one at most.
    if (!name.empty() && full.compare(0, name.size(), name) == 0) found = &option;
  }
  if (found == nullptr) return usage_error("unrecognized option '" + argument + "'");
  if (equals != std::string::npos)
    return usage_error("option '--" + std::string(found->name) + "' doesn't allow an argument");
  CommandLine line;
  line.action = found->action;
  return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  std::vector<const std::string*> operands;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(&argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument[1] == '-') {
      return long_option(argument);
    } else {
      return usage_error(std::string("invalid option -- '") + argument[1] + "'");
    }
  }
  if (operands.size() > 1) return usage_error("extra operand '" + *operands[1] + "'");
  CommandLine line;
  if (!operands.empty()) {
    line.has_file = true;
    line.file = *operands[0];
    line.file_index = static_cast<std::size_t>(operands[0] - arguments.data());
  }
  return line;
}

const std::string& usage_text() {
  static const std::string text =
      "用法：tavrik [選項]... [數據文件]\n"
      "在控制台上管理圖書館的目錄：書籍、畫作和視頻。\n"
      "給出數據文件時，不再詢問它的名字，直接載入它。\n"
      "\n"
      "      --help      顯示本說明並退出\n"
      "      --version   顯示名稱和版本並退出\n"
      "      --          此後的參數都是文件名，即使以“-”開頭\n"
      "\n"
      "退出狀態：0 表示已保存；1 表示數據文件無法打開，或輸入在退出前結束；\n"
      "2 表示命令行有誤。詳見 " TAVRIK_MANUAL "。\n";
  return text;
}

const std::string& version_text() {
  static const std::string text = "tavrik " TAVRIK_VERSION "\n";
  return text;
}
