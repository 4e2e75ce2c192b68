// The whole run of the catalogue program: its command line (command_line.h),
// then the dialogue on standard input and output: the data-file question
// (unless the command line names the file), the loading and the main menu
// loop. main() calls it; tests and fuzzers drive whole runs in-process
// through it.
#ifndef TAVRIK_SHELL_PROGRAM_H_
#define TAVRIK_SHELL_PROGRAM_H_

#include <streambuf>
#include <string>
#include <vector>

// Runs the program on `arguments` (those after the program's name, as the
// program holds text) and returns the exit status: 0 after the exit
// command's save or after --help or --version, 1 when the data file cannot
// be opened or standard input ends first, 2 for a command line it cannot
// use. Every failure says why in one line on standard error.
int run_program(const std::vector<std::string>& arguments);

// Runs the command that arguments[0] names (commands/commands.h), its
// result written to standard output, converted by the console's encoding
// for text (to UTF-8 when `text_utf8`) and through `unconverted`, standard
// output's buffer beneath that conversion, for the bytes of a file format.
// `held` is as
// arguments_as_text (console_encoding.h) gives it. A signal ends the run
// once it reaches the next write; a reader of standard output that has gone
// ends it there too, quietly, with status 1. Returns the exit status.
int run_command_program(const std::vector<std::string>& arguments, const std::vector<bool>& held,
                        std::streambuf* unconverted, bool text_utf8);

class Library;
// The same run on a catalogue the caller owns, so that a checker can look at
// the records the run ended with.
int run_program(Library& m, const std::vector<std::string>& arguments = {});

// The same run as the whole process's, for main(): the process ends right
// after it, so the catalogue is left to the system, which takes all its
// memory back at once, instead of being freed record by record (which takes
// longer than the load for a large catalogue). Builds with a leak checker
// (TAVRIK_FREE_AT_EXIT) free it, so that every block is still accounted for.
int run_program_to_exit(const std::vector<std::string>& arguments);

#endif  // TAVRIK_SHELL_PROGRAM_H_
