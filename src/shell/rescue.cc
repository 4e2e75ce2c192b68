#include "shell/rescue.h"

#include <iostream>
#include <new>

#include "library/catalogue_writer.h"
#include "library/file_reasons.h"
#include "library/library.h"
#include "platform/files.h"

namespace {

// Names tried in one folder: NAME.save, then NAME.save.1 to .999.
constexpr int kMostNumbered = 999;

// The first free name of `stem`, `stem`.1, ...; kFailed when the folder
// cannot take the copy, or every name is taken.
files::Created write_in_turn(const Library& m, const std::string& stem, std::string* written,
                             std::string* reason) {
  // Written in order on this thread, into a buffer of the file's own: the
  // copy must not need threads or much memory.
  WritePlan plan;
  plan.threads = 1;
  const auto write = [&m, &plan](std::ostream& out) {
    write_catalogue(out, m.contents(), plan);
  };
  for (int n = 0; n <= kMostNumbered; ++n) {
    const std::string name = n == 0 ? stem : stem + "." + std::to_string(n);
    // The copy is as private as the data file.
    files::Failure failure;
    switch (files::create_file(name, write, &failure, m.loaded_data_file().permissions)) {
      case files::Created::kCreated:
        *written = name;
        return files::Created::kCreated;
      case files::Created::kNameTaken:
        continue;
      case files::Created::kFailed:
        *reason = reason_of(failure);
        return files::Created::kFailed;
    }
  }
  *reason = stem + ": " + std::to_string(kMostNumbered) + " numbered names are taken";
  return files::Created::kFailed;
}

}  // namespace

bool write_rescue_copy(const Library& m, const std::string& data_file, std::string* written,
                       std::string* reason) {
  if (write_in_turn(m, data_file + ".save", written, reason) == files::Created::kCreated)
    return true;
  std::string home;
  if (!files::home_folder(&home)) {
    *reason += "; and there is no home folder";
    return false;
  }
  std::string home_reason;
  if (write_in_turn(m, home + "/tavrik.save", written, &home_reason) == files::Created::kCreated)
    return true;
  *reason += "; " + home_reason;
  return false;
}

void rescue_and_report(const Library& m, const std::string& data_file, const char* why) {
  std::string written, reason;
  bool saved = false;
  try {
    saved = write_rescue_copy(m, data_file, &written, &reason);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  }
  if (saved)
    std::cerr << "tavrik: " << why << ": the catalogue with its unsaved changes is saved in "
              << written << std::endl;
  else
    std::cerr << "tavrik: " << why << ": the unsaved changes are lost: " << reason << std::endl;
}
