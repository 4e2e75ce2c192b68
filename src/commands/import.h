// The import command: `tavrik import FILE CSV [--dry-run]`, the rows of a
// CSV file in the form that list's CSV format writes added to the
// catalogue, all of them or, when any row is bad, none. commands.cc lists
// it.
#ifndef TAVRIK_COMMANDS_IMPORT_H_
#define TAVRIK_COMMANDS_IMPORT_H_

#include "commands/commands.h"

extern const Command kImportCommand;

#endif  // TAVRIK_COMMANDS_IMPORT_H_
