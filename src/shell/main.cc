// The catalogue program's entry point. The dialogue itself speaks GBK; on a
// console that takes UTF-8 the console encoding converts at the boundary for
// the length of the run, each standard stream as it wants, and so are the
// command line's arguments. Text that the conversion cannot hold as typed is
// refused: typed, where it is read (TypedLineSource); as the data file's
// name on the command line, here.

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/signals.h"
#include "shell/command_line.h"
#include "shell/console_encoding.h"
#include "shell/program.h"
#include "shell/typed_lines.h"

int main(int argc, char** argv) {
  signals::install();
  try {
    const console::CommandLine words(argc, argv);
    const console::StandardStreams standardStreams;
    const ConsoleEncoding consoleEncoding;
    const TypedLineSource typedInput(std::cin);
    std::vector<bool> held;
    const std::vector<std::string> arguments =
        arguments_as_text(words.argc(), words.argv(), is_utf8(words.text()), &held);
    const CommandLine line = parse_command_line(arguments);
    if (line.action == CommandLine::Action::kRun && line.has_file && !held[line.file_index]) {
      std::cerr << "tavrik: the data file's name holds a character that GBK has no code for; "
                   "it names no file"
                << std::endl;
      return 1;
    }
    return run_program(arguments);
  } catch (const std::bad_alloc&) {
    // Too little memory for the streams or the command line's words: nothing
    // was read or loaded.
    std::cerr << "tavrik: out of memory" << std::endl;
    return 1;
  }
}
