// The rescue copy: the whole catalogue, unsaved changes and all, written out
// when the run cannot go on (a signal that ends it, memory running out).
// Used by the shell's run.
#ifndef TAVRIK_SHELL_RESCUE_H_
#define TAVRIK_SHELL_RESCUE_H_

#include <string>

class Library;

// Writes every record of `m`, in the data-file format and as safely as a
// save, to a new file: the first free name of NAME.save, NAME.save.1,
// NAME.save.2, ... where NAME is the data file's name as typed, or, when
// that folder cannot take it, of tavrik.save, tavrik.save.1, ... in the home
// folder. Nothing is ever overwritten. True with the name in `written`;
// false with `reason` saying why nothing could be written.
bool write_rescue_copy(const Library& m, const std::string& data_file, std::string* written,
                       std::string* reason);

// Writes the rescue copy and the one line on standard error that names it
// (or says why there is none), opened by `why` ("SIGTERM", "out of memory").
void rescue_and_report(const Library& m, const std::string& data_file, const char* why);

#endif  // TAVRIK_SHELL_RESCUE_H_
