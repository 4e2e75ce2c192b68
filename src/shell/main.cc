// The catalogue program's entry point. Command-line arguments are ignored.

#include "shell/program.h"

int main() { return run_program(); }
