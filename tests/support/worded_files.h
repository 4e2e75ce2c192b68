// The files module's calls as the tests of the files make them: the same
// calls, with the reason of a failure in the catalogue's words
// (library/file_reasons.h), as standard error shows it; and the checks of
// opening a data file that every platform's tests make.
#ifndef TAVRIK_TESTS_SUPPORT_WORDED_FILES_H_
#define TAVRIK_TESTS_SUPPORT_WORDED_FILES_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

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

// Checks that `path` cannot be opened as a data file, for `reason` (the
// words after "PATH: "), and that nothing is left open.
inline void expect_open_refused(const std::string& path, const std::string& reason) {
  SCOPED_TRACE(path);
  files::InputFile file;
  std::string error;
  EXPECT_FALSE(worded::open(file, path, &error));
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(error, path + ": " + reason);
}

// Checks that `path` opens as a regular file of `size` bytes.
inline void expect_opens(const std::string& path, std::uint64_t size) {
  SCOPED_TRACE(path);
  files::InputFile file;
  EXPECT_TRUE(file.open(path, nullptr));
  EXPECT_TRUE(file.is_regular());
  EXPECT_EQ(file.size(), size);
}

#endif  // TAVRIK_TESTS_SUPPORT_WORDED_FILES_H_
