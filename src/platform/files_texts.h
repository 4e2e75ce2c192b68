// The reasons that the files module gives in its own words, shared by every
// platform's implementation so that they read the same everywhere; the other
// reasons are the system's error texts.
#ifndef TAVRIK_PLATFORM_FILES_TEXTS_H_
#define TAVRIK_PLATFORM_FILES_TEXTS_H_

namespace files {
namespace texts {

// A data file or a save's target that is a device.
extern const char kDevice[];
// A data file or a save's target that is neither a regular file nor a device
// (a pipe, a socket).
extern const char kNotRegular[];
// A save's target that is the loaded data file, which another program has
// replaced or changed since the load.
extern const char kChangedSinceLoad[];
// A save's target that is another program's lock, held for longer than any
// save holds it.
extern const char kLocked[];
// A symbolic link on a save's way that another user made in a folder that
// others may write.
extern const char kForeignLink[];
// A name that holds a NUL byte, which the system would take for the name's
// end: it would open or make another file than the one named.
extern const char kNulInName[];

}  // namespace texts
}  // namespace files

#endif  // TAVRIK_PLATFORM_FILES_TEXTS_H_
