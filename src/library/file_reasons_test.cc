// The catalogue's words for each failure that the files module reports, as
// standard error shows them.
#include "library/file_reasons.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/charset.h"

namespace {

using Kind = files::Failure::Kind;

// Each row is a failure and the whole line that reason_of must give for it, so a change of wording
// in file_reasons.cc needs the same change here.
TEST(FileReasonsTest, EachFailureInItsWords) {
  // The expected words turn on the same charset call as the code under test, so the row for
  // kNotText holds whichever answer the platform gives.
  const std::string not_text = charset::knows_all_of_gb18030() ? "the name is not GB18030 text"
                                                               : "the name is not GBK text";
  // A failure's values stand in the order kind, name, system_text, kept_in. The name with a NUL is
  // built with its length, 3, since a plain literal would end at the NUL and lose the "x".
  const struct {
    files::Failure failure;
    std::string reason;
  } cases[] = {
      {{Kind::kSystem, "data.txt", "No such file or directory", ""},
       "data.txt: No such file or directory"},
      {{Kind::kDevice, "/dev/null", "", ""},
       "/dev/null: a device, not a file; it cannot hold a catalogue"},
      {{Kind::kNotRegular, "pipe", "", ""}, "pipe: not a regular file; it cannot hold a catalogue"},
      {{Kind::kChangedSinceLoad, "data.txt", "", ""},
       "data.txt: another program replaced or changed this data file since it was loaded; it "
       "is kept as it is (save under another name)"},
      {{Kind::kLocked, "data.txt", "", ""},
       "data.txt: another program keeps this file locked; it is kept as it is (save again, or "
       "under another name)"},
      {{Kind::kForeignLink, "/tmp/out.txt", "", ""},
       "/tmp/out.txt: a symbolic link that another user made in a folder that others may "
       "write; it is not followed (save under another name)"},
      {{Kind::kNotText, "\xFF.txt", "", ""}, "\xFF.txt: " + not_text},
      {{Kind::kNulInName, std::string("c\0x", 3), "", ""},
       std::string("c\0x", 3) + ": a file name cannot hold a NUL byte"},
      {{Kind::kSystem, "C:\\data.txt", "Access is denied", "C:\\.tavrik-save-AbC123"},
       "C:\\data.txt: Access is denied; the new contents are in C:\\.tavrik-save-AbC123"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every row that differs.
  for (const auto& c : cases) EXPECT_EQ(reason_of(c.failure), c.reason);
}

}  // namespace
