// The catalogue program's entry point. The dialogue itself speaks GBK; on a
// console whose locale is UTF-8 the console layer converts at the boundary
// for the length of the run, the command line's arguments included. Text
// that the conversion cannot hold as typed is refused: typed, where it is
// read (TypedLineSource); as the data file's name on the command line, here.

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_encoding.h"
#include "platform/signals.h"
#include "records/lines.h"
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  signals::install();
  try {
    const console::CommandLine words(argc, argv);
    const console::StandardStreams standardStreams;
    const console::ConsoleEncoding consoleEncoding;
    const TypedLineSource typedInput(std::cin);
    const std::vector<std::string> arguments =
        consoleEncoding.arguments(words.argc(), words.argv());
    const CommandLine line = parse_command_line(arguments);
    if (line.action == CommandLine::Action::kRun && line.has_file &&
        !words.held(static_cast<int>(line.file_index) + 1)) {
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
