// The catalogue's words for what went wrong with a file: a files::Failure
// as standard error shows it, "NAME: reason". The load, the save, the
// rescue copy and the shell's opening of the data file word their failures
// with it.
#ifndef TAVRIK_LIBRARY_FILE_REASONS_H_
#define TAVRIK_LIBRARY_FILE_REASONS_H_

#include <string>

#include "platform/files.h"

// "NAME: reason" for `failure`: the system's words for its own errors, the
// catalogue's for the rest, and where the new contents were left when a
// save left them under another name.
std::string reason_of(const files::Failure& failure);

#endif  // TAVRIK_LIBRARY_FILE_REASONS_H_
