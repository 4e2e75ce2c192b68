// Files and folders of a unit test's own, in the test's temporary folder,
// removed when the object goes: tests run side by side, each in a process of
// its own, so the names take random letters. And a file's bytes read and
// written whole, through std::filesystem's names on every platform.
#ifndef TAVRIK_TESTS_SUPPORT_TEMP_FILE_H_
#define TAVRIK_TESTS_SUPPORT_TEMP_FILE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

// The bytes of the file at `path`; none when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Makes the file at `path` hold exactly `contents`.
inline void write_file(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// A writer of `text`, as a save is given one.
inline std::function<void(std::ostream&)> writes(const std::string& text) {
  return [text](std::ostream& out) { out << text; };
}

// `prefix` and twelve random letters, in the test's temporary folder.
inline std::string temp_name(const std::string& prefix) {
  std::random_device random;
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string path = testing::TempDir() + prefix;
  for (int i = 0; i < 12; ++i) path += letters[random() % (sizeof letters - 1)];
  return path;
}

class TempFile {
 public:
  // Writes `bytes` to a new file whose name starts with `prefix`.
  explicit TempFile(const std::string& prefix, const std::string& bytes = "")
      : path_(temp_name(prefix)) {
    write(bytes);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Replaces the contents with `bytes`.
  void write(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A new, empty folder, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    do path_ = temp_name(prefix);
    while (!std::filesystem::create_directory(path_));
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

#endif  // TAVRIK_TESTS_SUPPORT_TEMP_FILE_H_
