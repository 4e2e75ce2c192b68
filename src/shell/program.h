// The whole run of the catalogue program on standard input and output: the
// data-file question, the loading and the main menu loop. main() calls it;
// tests and fuzzers drive whole runs in-process through it.
#ifndef TAVRIK_SHELL_PROGRAM_H_
#define TAVRIK_SHELL_PROGRAM_H_

// Runs the dialogue on std::cin and std::cout and returns the exit status:
// 0 after the exit command's save, 1 when the data file cannot be opened or
// standard input ends first.
int run_program();

class Library;
// The same run on a catalogue the caller owns, so that a checker can look at
// the records the run ended with.
int run_program(Library& m);

#endif  // TAVRIK_SHELL_PROGRAM_H_
