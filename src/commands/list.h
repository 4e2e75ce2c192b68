// The list command: `tavrik list FILE [CONDITIONS] [--sort=KEYS]
// [--format=text|csv|json] [--output=OUT] [--encoding=gbk]`, every item that
// meets the conditions, as text, CSV or JSON Lines. commands.cc lists it.
#ifndef TAVRIK_COMMANDS_LIST_H_
#define TAVRIK_COMMANDS_LIST_H_

#include "commands/commands.h"

extern const Command kListCommand;

#endif  // TAVRIK_COMMANDS_LIST_H_
