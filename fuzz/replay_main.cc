// Runs fuzz::check_whole_run on every file named on the command line (and
// on every file in each folder named), in order: the seed corpus and the
// regressions in the regular tests, and a fuzzer's findings by hand. Exits
// 0 when every input passes; a failing input aborts with its name on stderr.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/whole_run.h"

namespace {

// The files to replay: the arguments, with each folder replaced by its
// files in name order. Paths are made absolute, since the checks run in a
// scratch folder of their own.
std::vector<std::string> inputs_named(int argc, char** argv) {
  char cwd[4096];
  std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    if (path.empty() || path[0] != '/') path = here + "/" + path;
    if (DIR* dir = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(path + "/" + entry->d_name);
      closedir(dir);
      std::sort(names.begin(), names.end());
      paths.insert(paths.end(), names.begin(), names.end());
    } else {
      paths.push_back(path);
    }
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> paths = inputs_named(argc, argv);
  if (paths.empty()) {
    std::fprintf(stderr, "usage: tavrik_fuzz_replay INPUT|FOLDER...\n");
    return 2;
  }
  const char* parent = std::getenv("TMPDIR");
  if (!fuzz::enter_scratch_folder(parent ? parent : "/tmp")) return 2;
  size_t saved = 0;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::fprintf(stderr, "%s\n", path.c_str());
    if (fuzz::check_whole_run(bytes.str()) == 0) ++saved;
  }
  fuzz::remove_scratch_folder();
  std::fprintf(stderr, "%zu inputs passed, %zu of them ending with a save\n",
               paths.size(), saved);
  return 0;
}
