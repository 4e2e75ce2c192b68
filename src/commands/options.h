// The GNU form of a command line, read once for the program's own command
// line (shell/command_line.h) and for every command (commands/commands.h):
// long options only, each given as `--name=value` or `--name value` and
// shortened to any prefix that names one option, operands before, after and
// between the options, and `--` ending them.
#ifndef TAVRIK_COMMANDS_OPTIONS_H_
#define TAVRIK_COMMANDS_OPTIONS_H_

#include <cstddef>
#include <string>
#include <vector>

// The exit status of a command line that cannot be used, the program's and
// every command's.
constexpr int kStatusUsage = 2;

namespace options {

// One long option that a command line takes.
struct Option {
  const char* name;  // without the leading "--"
  bool takes_value;
};

// One thing the command line says, in the order it says them.
struct Parsed {
  enum class Kind {
    kOption,   // `option`, with `value` when it takes one
    kOperand,  // `value` is the operand
    kError,    // `value` is what is wrong, in getopt's words
  };
  Kind kind = Kind::kOperand;
  const Option* option = nullptr;
  std::string value;
  // Where it stands among the arguments (0 is the first): the option's own
  // argument, and the one that holds its value, the next when the option
  // has no '='; both the same for an operand or an error.
  std::size_t index = 0;
  std::size_t value_index = 0;
};

// Reads `arguments` from the first to the last, or to the first error,
// which ends the list: every option (an exact name, or a prefix of exactly
// one option's name) with its value, and every operand. An option that
// takes a value has the text after its '=', or else the next argument
// whatever it is ("--output --x" gives "--x"), and an empty value when
// nothing follows the '='. "--" is no operand, and every argument after it
// is one; so is a lone "-" anywhere. The errors are getopt's: "unrecognized
// option '--x'", "option '--x' is ambiguous; possibilities: '--xa' '--xb'",
// "option '--help' doesn't allow an argument", "option '--output' requires
// an argument", and for any single-dash word "invalid option -- 'x'".
std::vector<Parsed> parse(const std::vector<std::string>& arguments,
                          const std::vector<Option>& known_options);

}  // namespace options

#endif  // TAVRIK_COMMANDS_OPTIONS_H_
