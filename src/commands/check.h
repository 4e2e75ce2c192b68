// The check command: `tavrik check FILE`, the data file read exactly as the
// load reads it, with every line that the load refuses or reads past, the
// bytes that are not text and the notes on the file's form reported as
// "FILE:LINE: message", and a last line that sums up. commands.cc lists it.
#ifndef TAVRIK_COMMANDS_CHECK_H_
#define TAVRIK_COMMANDS_CHECK_H_

#include "commands/commands.h"

extern const Command kCheckCommand;

#endif  // TAVRIK_COMMANDS_CHECK_H_
