// The commands of the command line, `tavrik COMMAND FILE [OPTIONS]`: the
// second front end over the catalogue (library/library.h), beside the
// dialogue. The table of commands, each with its usage and options, and the
// run of one: its command line read (options.h), --help, the usage errors,
// then the command's own work. The shell's entry point hands a command line
// here when its first argument names a command.
//
// A command writes its result alone on standard output and everything else
// on standard error: "tavrik: NAME: ..." in English. Exit status: 0 done; 1
// nothing matched, problems found or a refusal (with the reason); 2 a usage
// error (the reason and the command's usage on standard error) or a data
// file that cannot be read.
#ifndef TAVRIK_COMMANDS_COMMANDS_H_
#define TAVRIK_COMMANDS_COMMANDS_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/options.h"

// Where a command writes. The texts of the program (GBK bytes) go to `text`
// and `error`, which the console's encoding converts; files of their own
// encoding (CSV, JSON) go to `bytes`, the same standard output without any
// conversion.
struct CommandStreams {
  std::ostream& text;
  std::ostream& bytes;
  std::ostream& error;
  // Whether `text` is converted to UTF-8 on its way: a text written to a
  // file instead is written in the same encoding.
  bool text_utf8 = false;
};

constexpr int kStatusDone = 0;
constexpr int kStatusNone = 1;  // nothing matched, problems found, refused
// kStatusUsage (options.h): a usage error, or a data file that cannot be read.

struct Command;

// A command's command line once read, as its run function gets it.
class Invocation {
 public:
  Invocation(const Command& command, std::vector<options::Parsed> options,
             std::vector<std::string> operands, CommandStreams& streams)
      : command_(command),
        options_(std::move(options)),
        operands_(std::move(operands)),
        streams_(streams) {}

  const Command& command() const { return command_; }
  // The data file, the first operand.
  const std::string& file() const { return operands_.front(); }
  // Every operand, the data file first.
  const std::vector<std::string>& operands() const { return operands_; }
  // Every option given but --help, in command-line order.
  const std::vector<options::Parsed>& options() const { return options_; }
  // The value of the last option called `name`, or null when none was given.
  const std::string* last(std::string_view name) const;
  bool has(std::string_view name) const { return last(name) != nullptr; }

  CommandStreams& streams() const { return streams_; }

  // Writes "tavrik: NAME: `message`" and the command's usage on standard
  // error; returns kStatusUsage.
  int usage_error(const std::string& message) const;
  // Writes "tavrik: NAME: `message`" on standard error; returns `status`.
  int fail(const std::string& message, int status = kStatusNone) const;

 private:
  const Command& command_;
  std::vector<options::Parsed> options_;
  std::vector<std::string> operands_;
  CommandStreams& streams_;
};

struct Command {
  const char* name;     // the word that names it, the first argument
  const char* summary;  // its line in the program's --help (GBK)
  const char* usage;    // its whole usage (GBK), each line ending in a line feed
  // Its own options; every command also takes those of kCommonOptions.
  const options::Option* options;
  std::size_t option_count;
  // The operands it needs: the data file first, and what the usage error
  // names when one is missing ("data file").
  const char* const* operand_names;
  std::size_t operand_count;
  // Runs the command once its command line has been read: the operands are
  // there, the options are its own, and --help was not asked for. Returns
  // the exit status.
  int (*run)(const Invocation& invocation);
  // Whether any number of operands may follow those named, each another of
  // the last (set's FIELD=VALUE...).
  bool more_operands = false;
};

// Every command, in the order the program's --help lists them. A command is
// one entry here and a source file of its own (list.cc).
const std::vector<const Command*>& all_commands();

// The command that `word` names exactly; null for any other word.
const Command* find_command(std::string_view word);

// Runs the command that arguments[0] names (find_command must know it) on
// the arguments after it. `held` says for each argument whether it is the
// text given (console_encoding.h's arguments_as_text): an operand or an
// option's value with a character that has no code is refused, since it
// would stand for other text. Returns the exit status; everything the
// command writes goes to `streams`. Throws only what writing to the streams
// throws.
int run_command(const std::vector<std::string>& arguments, const std::vector<bool>& held,
                CommandStreams& streams);

// The lines of the program's --help that list the commands (GBK).
std::string command_summaries();

#endif  // TAVRIK_COMMANDS_COMMANDS_H_
