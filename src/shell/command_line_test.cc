#include "shell/command_line.h"

#include "commands/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

struct Case {
  std::vector<std::string> arguments;
  Action action;
  // kRun: the data file, or null for none; kUsageError: the error.
  const char* text;
};

std::string describe(const std::vector<std::string>& arguments) {
  std::string text = "tavrik";
  for (const std::string& argument : arguments) text += " [" + argument + "]";
  return text;
}

void expect_parsed(const Case& c) {
  const CommandLine line = parse_command_line(c.arguments);
  SCOPED_TRACE(describe(c.arguments));
  EXPECT_EQ(line.action, c.action);
  if (c.action == Action::kRun) {
    EXPECT_EQ(line.has_file, c.text != nullptr);
    EXPECT_EQ(line.file, c.text != nullptr ? c.text : "");
    // Where the data file stands among the arguments.
    if (c.text != nullptr) {
      ASSERT_LT(line.file_index, c.arguments.size());
      EXPECT_EQ(c.arguments[line.file_index], c.text);
    }
  } else {
    EXPECT_FALSE(line.has_file);
  }
  EXPECT_EQ(line.error, c.action == Action::kUsageError ? c.text : "");
}

TEST(CommandLineTest, OperandsNameTheDataFile) {
  const Case cases[] = {
      {{}, Action::kRun, nullptr},
      {{"catalogue.txt"}, Action::kRun, "catalogue.txt"},
      {{"my books.txt"}, Action::kRun, "my books.txt"},
      {{"水滸傳.txt"}, Action::kRun, "水滸傳.txt"},
      {{""}, Action::kRun, ""},
      // A lone "-" is a name, not standard input.
      {{"-"}, Action::kRun, "-"},
      // "--" ends the options; it is no operand itself, and a second "--"
      // after it is one.
      {{"--"}, Action::kRun, nullptr},
      {{"--", "-x"}, Action::kRun, "-x"},
      {{"--", "--help"}, Action::kRun, "--help"},
      {{"--", "--"}, Action::kRun, "--"},
      {{"a.txt", "--"}, Action::kRun, "a.txt"},
  };
  for (const Case& c : cases) expect_parsed(c);
  // The operand after the "--" that ends the options, though they read alike.
  EXPECT_EQ(parse_command_line({"--", "--"}).file_index, 1u);
}

TEST(CommandLineTest, HelpAndVersionAndTheirAbbreviations) {
  const Case cases[] = {
      {{"--help"}, Action::kHelp, nullptr},
      {{"--he"}, Action::kHelp, nullptr},
      {{"--h"}, Action::kHelp, nullptr},
      {{"--version"}, Action::kVersion, nullptr},
      {{"--vers"}, Action::kVersion, nullptr},
      {{"--v"}, Action::kVersion, nullptr},
      // Options are taken before the operands are counted, wherever they
      // stand, and the first one decides.
      {{"a.txt", "--help"}, Action::kHelp, nullptr},
      {{"a.txt", "b.txt", "--version"}, Action::kVersion, nullptr},
      {{"--version", "--help"}, Action::kVersion, nullptr},
      {{"--help", "--bogus"}, Action::kHelp, nullptr},
      {{"--help", "-x", "a", "b"}, Action::kHelp, nullptr},
  };
  for (const Case& c : cases) expect_parsed(c);
}

TEST(CommandLineTest, UsageErrors) {
  const Case cases[] = {
      {{"--bogus"}, Action::kUsageError, "unrecognized option '--bogus'"},
      {{"--helpx"}, Action::kUsageError, "unrecognized option '--helpx'"},
      {{"--versions"}, Action::kUsageError, "unrecognized option '--versions'"},
      {{"--=x"}, Action::kUsageError, "unrecognized option '--=x'"},
      {{"--help=yes"}, Action::kUsageError, "option '--help' doesn't allow an argument"},
      {{"--vers="}, Action::kUsageError, "option '--version' doesn't allow an argument"},
      {{"-x"}, Action::kUsageError, "invalid option -- 'x'"},
      {{"-h"}, Action::kUsageError, "invalid option -- 'h'"},
      {{"-vh"}, Action::kUsageError, "invalid option -- 'v'"},
      {{"a.txt", "b.txt"}, Action::kUsageError, "extra operand 'b.txt'"},
      {{"a.txt", "b.txt", "c.txt"}, Action::kUsageError, "extra operand 'b.txt'"},
      {{"a.txt", "--", "-"}, Action::kUsageError, "extra operand '-'"},
      {{"-", "-"}, Action::kUsageError, "extra operand '-'"},
      // The first option that decides wins, before any --help after it.
      {{"--bogus", "--help"}, Action::kUsageError, "unrecognized option '--bogus'"},
      {{"a.txt", "-x", "--version"}, Action::kUsageError, "invalid option -- 'x'"},
  };
  for (const Case& c : cases) expect_parsed(c);
}

TEST(CommandLineTest, VersionAndUsageTexts) {
  EXPECT_EQ(version_text(), std::string("tavrik ") + TAVRIK_TEST_VERSION + "\n");
  const std::string& usage = usage_text();
  EXPECT_EQ(usage.rfind("用法：", 0), 0u);
  EXPECT_NE(usage.find("tavrik [選項]... [數據文件]\n"), std::string::npos);
  for (const char* option : {"--help", "--version", "--  "})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.back(), '\n');
  // --help: the usage with the commands' form and every command's line,
  // before the exit statuses.
  const std::string& help = help_text();
  EXPECT_EQ(help.rfind("用法：tavrik [選項]... [數據文件]\n  或：tavrik 命令 數據文件 [選項]...\n", 0),
            0u);
  for (const Command* command : all_commands())
    EXPECT_LT(help.find(std::string("\n  ") + command->name + " "), help.find("\n退出狀態"))
        << command->name;
  EXPECT_EQ(help.substr(help.find("\n退出狀態")), usage.substr(usage.find("\n退出狀態")));
}

}  // namespace
