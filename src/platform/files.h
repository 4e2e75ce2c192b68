// Files as the catalogue needs them: telling a directory from a data file, and
// replacing a file with new contents so that it holds either its old bytes or
// the whole new contents, never a part. Used by the shell and the save command.
#ifndef TAVRIK_PLATFORM_FILES_H_
#define TAVRIK_PLATFORM_FILES_H_

#include <functional>
#include <ostream>
#include <cstdint>
#include <string>

namespace files {

// True when `path` names a directory (following symbolic links).
bool is_directory(const std::string& path);

// The size in bytes of the regular file at `path`; 0 when it is no regular
// file or cannot be looked at.
std::uint64_t size_of(const std::string& path);

// Writes `write_contents` into a new temporary file beside the target, flushes
// and syncs it, then renames it over `path`. A symbolic link has the file it
// points to replaced; an existing target keeps its permission bits; a target
// that exists and is not a regular file is refused. Returns true on success.
// On failure the temporary file is removed, the target is left as it was,
// `reason` (when given) says why, and false is returned.
bool replace_file(const std::string& path,
                  const std::function<void(std::ostream&)>& write_contents,
                  std::string* reason);

}  // namespace files

#endif  // TAVRIK_PLATFORM_FILES_H_
