// The data file of a command, loaded as the dialogue's load reads it (the
// same loader, library/loader.h), with the load's refusals on standard
// error instead of the screen. Every command that reads a catalogue loads it
// here, so that the options of how a data file is read hold for all of them.
#ifndef TAVRIK_COMMANDS_CATALOGUE_FILE_H_
#define TAVRIK_COMMANDS_CATALOGUE_FILE_H_

#include "commands/commands.h"
#include "library/findings.h"

class Library;

// Loads invocation.file() into `m`, which is empty. Each line that the load
// refuses is a line on standard error, "tavrik: NAME: FILE:LINE: ...", and
// the load goes on as the dialogue's does. Returns kStatusDone when loaded;
// otherwise the command's exit status, the reason on standard error:
// kStatusUsage when the file cannot be opened or read, kStatusNone when
// memory runs out. The file is read in the encoding that --file-encoding
// names (gbk or utf-8; any other is a usage error), else in the one its
// bytes show. With `findings`, the load's findings go there
// (Library::load), and the refusals nowhere: each refused line is one of
// them.
int load_data_file(const Invocation& invocation, Library& m,
                   const FindingSink& findings = nullptr);

#endif  // TAVRIK_COMMANDS_CATALOGUE_FILE_H_
