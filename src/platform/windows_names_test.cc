// The rules of Windows names, on every platform: the last part and its
// folder, the device namespace, the reserved device names, and final paths
// as messages show them.
#include "platform/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// For the failure messages: the names are ASCII but for a few characters.
std::string narrow(const std::wstring& name) {
  std::string text;
  for (const wchar_t c : name) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

TEST(WindowsNamesTest, TheLastPartAndTheFolderThatHoldsIt) {
  const struct {
    std::wstring name, base, folder;
  } cases[] = {
      {L"data.txt", L"data.txt", L"."},
      {L"sub\\data.txt", L"data.txt", L"sub"},
      {L"sub/data.txt", L"data.txt", L"sub"},
      {L"a\\b//data.txt", L"data.txt", L"a\\b"},
      {L"\\data.txt", L"data.txt", L"\\"},
      {L"C:\\data.txt", L"data.txt", L"C:\\"},
      {L"C:data.txt", L"data.txt", L"C:"},
      {L"C:\\sub\\", L"", L"C:\\sub"},
      {L"folder\\", L"", L"folder"},
      {L"\\\\?\\C:\\data.txt", L"data.txt", L"\\\\?\\C:\\"},
      {L"\\\\server\\share\\data.txt", L"data.txt", L"\\\\server\\share"},
      {L"\u4E66\u67B6\\\u4E66\u76EE.txt", L"\u4E66\u76EE.txt", L"\u4E66\u67B6"},
      {L"", L"", L"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    EXPECT_EQ(windows_names::base_of(c.name), c.base);
    EXPECT_EQ(windows_names::base_start(c.name) + c.base.size(), c.name.size());
    EXPECT_EQ(windows_names::folder_of(c.name), c.folder);
  }
}

// The reserved names name a device in every folder, in any case, with any
// extension, trailing spaces or a colon; the device namespace names devices
// too, but for a \\?\ name of a drive's or a share's file.
TEST(WindowsNamesTest, DevicesByTheirReservedNamesAndTheirNamespace) {
  const struct {
    std::wstring name;
    bool device, pipe;
  } cases[] = {
      {L"NUL", true, false},
      {L"con", true, false},
      {L"CONIN$", true, false},
      {L"CONOUT$", true, false},
      {L"COM1", true, false},
      {L"Lpt9.log", true, false},
      {L"nul.txt", true, false},
      {L"aux .tar.gz", true, false},
      {L"prn:stream", true, false},
      {L"C:\\tmp\\sub\\prn", true, false},
      {L"sub/Nul.txt", true, false},
      {L"COM\u00B9", true, false},
      {L"lpt\u00B3.txt", true, false},
      {L"aux.save", true, false},
      {L"\\\\.\\NUL", true, false},
      {L"//./C:", true, false},
      {L"\\\\?\\GLOBALROOT\\Device\\Null", true, false},
      {L"\\??\\C:\\data.txt", true, false},
      {L"\\\\.\\pipe\\tavrik", true, true},
      {L"//./PIPE/tavrik-no-such-pipe", true, true},
      {L"\\\\.\\pipe", true, false},
      {L"COM0", false, false},
      {L"COM10", false, false},
      {L"LPT\u00B4", false, false},
      {L"console", false, false},
      {L"nul-of-it.txt", false, false},
      {L"NULL", false, false},
      {L"data.txt", false, false},
      {L"sub\\con\\data.txt", false, false},
      {L"\\\\?\\C:\\data.txt", false, false},
      {L"\\\\?\\UNC\\server\\share\\data.txt", false, false},
      {L"\\\\?\\unc\\server\\share\\data.txt", false, false},
      {L"\\\\server\\share\\data.txt", false, false},
      {L"\u4E66\u76EE.txt", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    EXPECT_EQ(windows_names::names_a_device(c.name), c.device);
    EXPECT_EQ(windows_names::is_pipe_name(c.name), c.pipe);
  }
}

TEST(WindowsNamesTest, FinalPathsAsMessagesShowThem) {
  const struct {
    std::wstring final, shown;
  } cases[] = {
      {L"\\\\?\\C:\\users\\data.txt", L"C:\\users\\data.txt"},
      {L"\\\\?\\UNC\\server\\share\\data.txt", L"\\\\server\\share\\data.txt"},
      {L"C:\\users\\data.txt", L"C:\\users\\data.txt"},
      {L"data.txt", L"data.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_names::plain(c.final), c.shown) << narrow(c.final);
}

}  // namespace
