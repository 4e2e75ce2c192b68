// The files module's calls as the tests of the files make them: the same
// calls, with the reason of a failure in the catalogue's words
// (library/file_reasons.h), as standard error shows it.
#ifndef TAVRIK_TESTS_SUPPORT_WORDED_FILES_H_
#define TAVRIK_TESTS_SUPPORT_WORDED_FILES_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "library/file_reasons.h"
#include "platform/files.h"

namespace worded {

// Each: as the files module's call of the same name, and on failure
// `reason` (when given) gets the failure's words.
inline void word(bool ok, const files::Failure& failure, std::string* reason) {
  if (!ok && reason) *reason = reason_of(failure);
}

inline bool open(files::InputFile& file, const std::string& path, std::string* reason) {
  files::Failure failure;
  const bool opened = file.open(path, &failure);
  word(opened, failure, reason);
  return opened;
}

inline bool read_at(const files::InputFile& file, std::uint64_t at, std::size_t count,
                    std::string* bytes, std::string* reason) {
  files::Failure failure;
  const bool read = file.read_at(at, count, bytes, &failure);
  word(read, failure, reason);
  return read;
}

inline bool replace_file(const std::string& path,
                         const std::function<void(std::ostream&)>& write_contents,
                         std::string* reason, const files::FileStamp* loaded = nullptr) {
  files::Failure failure;
  const bool replaced = files::replace_file(path, write_contents, &failure, loaded);
  word(replaced, failure, reason);
  return replaced;
}

inline files::Created create_file(const std::string& path,
                                  const std::function<void(std::ostream&)>& write_contents,
                                  std::string* reason, std::uint32_t permissions = 0666) {
  files::Failure failure;
  const files::Created created = files::create_file(path, write_contents, &failure, permissions);
  word(created != files::Created::kFailed, failure, reason);
  return created;
}

}  // namespace worded

#endif  // TAVRIK_TESTS_SUPPORT_WORDED_FILES_H_
