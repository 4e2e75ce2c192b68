/*
 * Joins a failure's name, a wording chosen by its kind and, when the save left its contents
 * elsewhere, a tail naming that place.
 */
#include "library/file_reasons.h"

#include "platform/charset.h"

namespace {

// The result points either to a literal or into `failure.system_text`, so it is good only while
// `failure` lives unchanged; reason_of copies it into its string at once.
const char* words_for(const files::Failure& failure) {
  using Kind = files::Failure::Kind;
  switch (failure.kind) {
    // Leaves the switch for the return below it, the one path that reads system_text.
    case Kind::kSystem:
      break;
    case Kind::kDevice:
      return "a device, not a file; it cannot hold a catalogue";
    case Kind::kNotRegular:
      return "not a regular file; it cannot hold a catalogue";
    case Kind::kChangedSinceLoad:
      return "another program replaced or changed this data file since it was loaded; "
             "it is kept as it is (save under another name)";
    case Kind::kLocked:
      return "another program keeps this file locked; it is kept as it is (save again, or "
             "under another name)";
    case Kind::kForeignLink:
      return "a symbolic link that another user made in a folder that others may write; it is "
             "not followed (save under another name)";
    case Kind::kNotText:
      // Names are converted as the console's text is.
      return charset::knows_all_of_gb18030() ? "the name is not GB18030 text"
                                             : "the name is not GBK text";
    case Kind::kNulInName:
      return "a file name cannot hold a NUL byte";
  }
  return failure.system_text.c_str();
}

}  // namespace

std::string reason_of(const files::Failure& failure) {
  std::string reason = failure.name + ": " + words_for(failure);
  // Depends on kept_in alone, so the tail can follow the words of any kind.
  if (!failure.kept_in.empty()) reason += "; the new contents are in " + failure.kept_in;
  return reason;
}
