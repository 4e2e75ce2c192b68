#include "commands/commands.h"

#include <algorithm>

#include "commands/change_commands.h"
#include "commands/import.h"
#include "commands/check.h"
#include "commands/list.h"

namespace {

// The options that every command takes besides its own. --help is the
// run's (run_command); the options of how the data file is read belong here
// too, read where the data file is loaded (catalogue_file.h).
const options::Option kCommonOptions[] = {
    {"help", false},
    {"file-encoding", true},
};

// "tavrik: NAME: " for a command's lines on standard error.
std::string opening(const Command& command) {
  return std::string("tavrik: ") + command.name + ": ";
}

std::vector<options::Option> options_of(const Command& command) {
  std::vector<options::Option> taken(command.options, command.options + command.option_count);
  for (const options::Option& common : kCommonOptions) taken.push_back(common);
  return taken;
}

bool is_help(const options::Parsed& parsed) {
  return parsed.kind == options::Parsed::Kind::kOption &&
         parsed.option->name == std::string_view("help");
}

}  // namespace

const std::string* Invocation::last(std::string_view name) const {
  const std::string* value = nullptr;
  for (const options::Parsed& parsed : options_)
    if (parsed.option->name == name) value = &parsed.value;
  return value;
}

int Invocation::usage_error(const std::string& message) const {
  streams_.error << opening(command_) << message << '\n' << command_.usage << std::flush;
  return kStatusUsage;
}

int Invocation::fail(const std::string& message, int status) const {
  streams_.error << opening(command_) << message << '\n' << std::flush;
  return status;
}

const std::vector<const Command*>& all_commands() {
  // A new command is one line here (and its source file).
  static const std::vector<const Command*> commands = {
      &kCheckCommand,
      &kListCommand,
      &kLendCommand,
      &kReturnCommand,
      &kSetCommand,
      &kDeleteCommand,
      &kImportCommand,
  };
  return commands;
}

const Command* find_command(std::string_view word) {
  for (const Command* command : all_commands())
    if (word == command->name) return command;
  return nullptr;
}

int run_command(const std::vector<std::string>& arguments, const std::vector<bool>& held,
                CommandStreams& streams) {
  const Command& command = *find_command(arguments.front());
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  const std::vector<options::Option> known_options = options_of(command);
  std::vector<options::Parsed> given;
  std::vector<std::string> operands;
  // The arguments are read in order, and --help or the first error decides
  // the run where it stands, as on the program's own command line.
  std::vector<options::Parsed> parsed = options::parse(rest, known_options);
  Invocation usage(command, {}, {}, streams);
  for (options::Parsed& p : parsed) {
    if (p.kind == options::Parsed::Kind::kError) return usage.usage_error(p.value);
    if (is_help(p)) {
      streams.text << command.usage << std::flush;
      return streams.text ? kStatusDone : kStatusNone;
    }
    // held[0] is the command's word.
    if (p.value_index + 1 < held.size() && !held[p.value_index + 1])
      return usage.fail("'" + rest[p.value_index] +
                            "' holds a character that GBK has no code for; it would stand for "
                            "other text",
                        kStatusUsage);
    if (p.kind == options::Parsed::Kind::kOperand)
      operands.push_back(std::move(p.value));
    else
      given.push_back(std::move(p));
  }
  if (operands.size() < command.operand_count)
    return usage.usage_error(std::string("missing ") + command.operand_names[operands.size()] +
                             " operand");
  if (operands.size() > command.operand_count && !command.more_operands)
    return usage.usage_error("extra operand '" + operands[command.operand_count] + "'");
  const Invocation invocation(command, std::move(given), std::move(operands), streams);
  return command.run(invocation);
}

std::string command_summaries() {
  std::string text;
  for (const Command* command : all_commands()) {
    std::string name = command->name;
    name.resize(std::max<std::size_t>(name.size() + 2, 8), ' ');
    text += "  " + name + command->summary + "\n";
  }
  return text;
}
