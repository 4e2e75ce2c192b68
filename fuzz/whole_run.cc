#include "fuzz/whole_run.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <streambuf>

#include "library/library.h"
#include "dialogue/sort_order.h"
#include "shell/program.h"

namespace fuzz {
namespace {

const char kDataFile[] = "c";
const char kTempPrefix[] = ".tavrik-save-";

// The folder enter_scratch_folder made.
std::string& scratch_folder() {
  static std::string path;
  return path;
}

[[noreturn]] void fail(const std::string& what) {
  // std::cerr may be thrown away at this point; stdio is not.
  std::fprintf(stderr, "tavrik fuzz check failed: %s\n", what.c_str());
  std::abort();
}

// Standard input from a string with no buffer of its own, so that every
// character read or peeked passes through here and is counted. A run that
// goes on reading past a bound set by the input's length is in an endless
// loop, at the end of input or not.
class CountedInput : public std::streambuf {
 public:
  explicit CountedInput(const std::string& text)
      : text_(text), limit_(64 * (text.size() + 1) + 4096) {}

 protected:
  int_type underflow() override {
    count();
    return pos_ < text_.size() ? traits_type::to_int_type(text_[pos_])
                               : traits_type::eof();
  }
  int_type uflow() override {
    count();
    return pos_ < text_.size() ? traits_type::to_int_type(text_[pos_++])
                               : traits_type::eof();
  }
  int_type pbackfail(int_type c) override {
    if (pos_ == 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()) &&
        traits_type::to_char_type(c) != text_[pos_ - 1])
      return traits_type::eof();
    --pos_;
    return traits_type::to_int_type(text_[pos_]);
  }

 private:
  void count() {
    if (++reads_ > limit_)
      fail("more than " + std::to_string(limit_) + " reads of " +
           std::to_string(text_.size()) + " bytes of input");
  }

  const std::string& text_;
  size_t pos_ = 0;
  size_t reads_ = 0;
  const size_t limit_;
};

// Standard output and standard error, thrown away.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The regular files of the working folder, by name, with their bytes.
std::map<std::string, std::string> folder_files() {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(".");
  if (!dir) fail("cannot list the working folder");
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    files[name] = bytes.str();
  }
  closedir(dir);
  return files;
}

void empty_folder() {
  for (const auto& file : folder_files())
    if (unlink(file.first.c_str()) != 0) fail("cannot remove " + file.first);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
  if (!out.flush()) fail("cannot write " + name);
}

// The catalogue `m` holds, in the form a save writes it.
std::string saved_form(const Library& m) {
  std::ostringstream out;
  for (const Library_item& item : m.contents()) item.record()->write(out);
  return out.str();
}

// One run in-process on `input` as standard input, with its screen thrown
// away; the program-wide sort order starts empty, as in a new process.
int run_once(Library& m, const std::string& input) {
  CountedInput in(input);
  Discard out;
  std::streambuf* old_in = std::cin.rdbuf(&in);
  std::streambuf* old_out = std::cout.rdbuf(&out);
  std::streambuf* old_err = std::cerr.rdbuf(&out);
  std::cin.clear();
  std::cout.clear();
  sort_order.clear();
  int status = run_program(m);
  std::cin.rdbuf(old_in);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  std::cin.clear();
  std::cout.clear();
  return status;
}

void check_no_temporary_file(const std::map<std::string, std::string>& files) {
  for (const auto& file : files)
    if (file.first.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0)
      fail("a save left its temporary file " + file.first);
}

// The saved file `bytes` loads back in a second run to records that save
// to the same bytes.
void check_reload(const std::string& bytes) {
  empty_folder();
  write_file("saved", bytes);
  Library again;
  int status = run_once(again, "saved\n4\nresaved\n");
  if (status != 0) fail("the saved file does not load and save again");
  if (saved_form(again) != bytes)
    fail("the saved file loads to other records");
  std::map<std::string, std::string> files = folder_files();
  if (files["resaved"] != bytes) fail("the saved file saves to other bytes");
}

}  // namespace

bool enter_scratch_folder(const std::string& parent) {
  std::string pattern = parent + "/tavrik-fuzz-XXXXXX";
  if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) {
    std::perror(pattern.c_str());
    return false;
  }
  // A rescue copy that the folder could not take would go to the home
  // folder: that too is the scratch folder, where the checks see it.
  setenv("HOME", pattern.c_str(), 1);
  scratch_folder() = pattern;
  return true;
}

void remove_scratch_folder() {
  empty_folder();
  if (chdir("/") != 0 || rmdir(scratch_folder().c_str()) != 0)
    std::perror(scratch_folder().c_str());
}

int check_whole_run(const std::string& input) {
  empty_folder();
  std::string input_text = input;
  size_t split = input.find(kSeparator);
  if (split != std::string::npos) {
    write_file(kDataFile, input.substr(0, split));
    input_text = input.substr(split + 1);
  }
  for (char& c : input_text)
    if (c == '/') c = '_';
  const std::map<std::string, std::string> before = folder_files();

  Library m;
  int status = run_once(m, input_text);
  const std::map<std::string, std::string> after = folder_files();
  check_no_temporary_file(after);

  if (status == 1) {
    // Unsaved changes go to the rescue copy, beside the data file: the one
    // new file, holding exactly the catalogue the run ended with.
    std::map<std::string, std::string> kept = after;
    const std::string copy = std::string(kDataFile) + ".save";
    if (m.has_unsaved_changes()) {
      if (kept.count(copy) == 0) fail("a run that ended with 1 left its unsaved changes nowhere");
      if (kept[copy] != saved_form(m))
        fail("the rescue copy does not hold the catalogue the run ended with");
      kept.erase(copy);
    }
    if (kept != before) fail("a run that ended with 1 changed the files");
    return status;
  }
  if (status != 0) fail("exit status " + std::to_string(status));
  const std::string catalogue = saved_form(m);
  bool found = false;
  for (const auto& file : after) found = found || file.second == catalogue;
  if (!found) fail("no file holds the catalogue the run ended with");
  check_reload(catalogue);
  return status;
}

}  // namespace fuzz
