// The program's command line: `tavrik [--help] [--version] [--] [FILE]`, the
// dialogue's, read in the GNU form of commands/options.h. (A command line
// whose first argument names a command is the command's: commands.h.)
// Parsing is kept apart from the run, so that it can be tested alone and so
// that every platform hands over the same thing: the arguments after the
// program's name, as the program holds text (GBK, as typed text reaches it).
#ifndef TAVRIK_SHELL_COMMAND_LINE_H_
#define TAVRIK_SHELL_COMMAND_LINE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "commands/options.h"
#include "library/file_encoding.h"

struct CommandLine {
  enum class Action {
    kRun,         // the dialogue, on `file` when `has_file`
    kHelp,        // the usage on standard output, status 0
    kVersion,     // the name and version on standard output, status 0
    kUsageError,  // `error` and the usage on standard error, status 2
  };
  Action action = Action::kRun;
  bool has_file = false;
  std::string file;
  // For has_file: where `file` stands among the arguments (0 is the first).
  std::size_t file_index = 0;
  // For kUsageError: what was wrong, such as "unrecognized option '-x'".
  std::string error;
  // How the data file is read: --file-encoding=gbk|utf-8, else as its bytes
  // show.
  ReadAs read_as = ReadAs::kFound;
};

// Reads the arguments the GNU way (options::parse). Options may come before, after or
// between the operands; "--" ends them, and every argument after it is an
// operand, "-" and names that start with '-' included (a lone "-" is an
// operand anywhere). The long options are --help, --version and
// --file-encoding=gbk|utf-8 (the last one given counts), each also by an
// unambiguous abbreviation ("--he", "--v"); there are no short options.
// The options are taken first, in order, and the first one that decides
// wins: --help or --version, or a usage error for an unknown option, one
// given a value ("--help=x") or an encoding but those two. Only then are the
// operands counted: a second one is a usage error.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The usage text (GBK), each line ending in a line feed: what a usage
// error shows after its reason.
const std::string& usage_text();

// What --help shows (GBK): the usage text with the commands' form and a list
// of the commands (commands/commands.h).
const std::string& help_text();

// "tavrik VERSION" and a line feed.
const std::string& version_text();

#endif  // TAVRIK_SHELL_COMMAND_LINE_H_
