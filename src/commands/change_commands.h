// The commands that change the items that the conditions pick (changes.h):
// `tavrik lend|return|delete FILE CONDITIONS [--all] [--dry-run]` and
// `tavrik set FILE CONDITIONS FIELD=VALUE... [--all] [--dry-run]`.
// commands.cc lists them.
#ifndef TAVRIK_COMMANDS_CHANGE_COMMANDS_H_
#define TAVRIK_COMMANDS_CHANGE_COMMANDS_H_

#include "commands/commands.h"

extern const Command kLendCommand;
extern const Command kReturnCommand;
extern const Command kSetCommand;
extern const Command kDeleteCommand;

#endif  // TAVRIK_COMMANDS_CHANGE_COMMANDS_H_
