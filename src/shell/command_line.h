// The program's command line: `tavrik [--help] [--version] [--] [FILE]`.
// Parsing is kept apart from the run, so that it can be tested alone and so
// that every platform hands over the same thing: the arguments after the
// program's name, as the program holds text (GBK, as typed text reaches it).
#ifndef TAVRIK_SHELL_COMMAND_LINE_H_
#define TAVRIK_SHELL_COMMAND_LINE_H_

#include <cstddef>
#include <string>
#include <vector>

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
};

// Reads the arguments the GNU way. Options may come before, after or
// between the operands; "--" ends them, and every argument after it is an
// operand, "-" and names that start with '-' included (a lone "-" is an
// operand anywhere). The long options are --help and --version, each also by
// an unambiguous abbreviation ("--he", "--v"); there are no short options.
// The options are taken first, in order, and the first one that decides
// wins: --help or --version, or a usage error for an unknown option or one
// given a value ("--help=x"). Only then are the operands counted: a second
// one is a usage error.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The usage text (GBK), each line ending in a line feed.
const std::string& usage_text();

// "tavrik VERSION" and a line feed.
const std::string& version_text();

// Exit statuses of a run that ends at the command line.
constexpr int kStatusUsage = 2;

#endif  // TAVRIK_SHELL_COMMAND_LINE_H_
