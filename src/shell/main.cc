// The catalogue program's entry point. The dialogue itself speaks GBK; on a
// console whose locale is UTF-8 the console layer converts at the boundary
// for the length of the run, the command line's arguments included.

#include <iostream>
#include <new>

#include "platform/console.h"
#include "platform/console_encoding.h"
#include "platform/signals.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  signals::install();
  try {
    const console::CommandLine line(argc, argv);
    const console::StandardStreams standardStreams;
    const console::ConsoleEncoding consoleEncoding;
    return run_program(consoleEncoding.arguments(line.argc(), line.argv()));
  } catch (const std::bad_alloc&) {
    // Too little memory for the streams or the command line's words: nothing
    // was read or loaded.
    std::cerr << "tavrik: out of memory" << std::endl;
    return 1;
  }
}
