// What only Windows has of the files: names converted from the program's
// GBK to UTF-16 (Chinese names, bytes that are no text, long-form names),
// devices by their reserved names, pipes, streams of files, read-only files,
// access lists kept, the system's own error texts and the home folder's
// variables. The contract of every platform is files_test.cc's.
#include "platform/files.h"

#include <gtest/gtest.h>

#include "support/worded_files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const char kDevice[] = ": a device, not a file; it cannot hold a catalogue";

// The tests' own conversions, in GBK: every name they use is GBK text.
std::wstring wide(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(),
                                    static_cast<int>(bytes.size()), nullptr, 0);
  EXPECT_GT(n, 0) << bytes;
  std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        &text[0], n);
  return text;
}

std::string gbk(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n,
                        nullptr, nullptr);
  return bytes;
}

std::string read_file(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open " << gbk(path) << ": error " << GetLastError();
    return std::string();
  }
  std::string contents;
  char buffer[1 << 16];
  DWORD n;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) contents.append(buffer, n);
  CloseHandle(file);
  return contents;
}

void write_file(const std::wstring& path, const std::string& contents,
                DWORD disposition = CREATE_ALWAYS) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << gbk(path) << ": error " << GetLastError();
  if (disposition == OPEN_EXISTING) SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD n = 0;
  const bool written = contents.empty() || (WriteFile(file, contents.data(),
                                                      static_cast<DWORD>(contents.size()), &n,
                                                      nullptr) &&
                                            n == contents.size());
  CloseHandle(file);
  ASSERT_TRUE(written) << gbk(path);
}

// The entries of a folder (the last parts of their names, as Windows holds
// them).
std::vector<std::wstring> names_in(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  const HANDLE found = FindFirstFileW((dir + L"\\*").c_str(), &entry);
  if (found == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(found, &entry));
  FindClose(found);
  return names;
}

DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// Every entry under a folder, with what it is and holds: a folder, or a file
// with its read-only mark and its bytes.
void add_snapshot(const std::wstring& dir, const std::wstring& prefix,
                  std::map<std::wstring, std::string>* entries) {
  for (const std::wstring& name : names_in(dir)) {
    const std::wstring path = dir + L"\\" + name;
    const DWORD attributes = attributes_of(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*entries)[prefix + name] = "folder";
      add_snapshot(path, prefix + name + L"\\", entries);
    } else {
      (*entries)[prefix + name] =
          std::string(attributes & FILE_ATTRIBUTE_READONLY ? "read-only " : "") + "file: " +
          read_file(path);
    }
  }
}

std::map<std::wstring, std::string> snapshot(const std::wstring& dir) {
  std::map<std::wstring, std::string> entries;
  add_snapshot(dir, L"", &entries);
  return entries;
}

void remove_tree(const std::wstring& dir) {
  for (const std::wstring& name : names_in(dir)) {
    const std::wstring path = dir + L"\\" + name;
    const DWORD attributes = attributes_of(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      remove_tree(path);
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  }
  RemoveDirectoryW(dir.c_str());
}

std::function<void(std::ostream&)> writes(const std::string& text) {
  return [text](std::ostream& out) { out << text; };
}

// What the load saw of `path`, as the shell keeps it for the save.
files::FileStamp stamp_of(const std::string& path) {
  files::InputFile file;
  EXPECT_TRUE(file.open(path, nullptr)) << path;
  return file.stamp();
}

std::wstring temp_folder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  EXPECT_GT(n, 0u);
  return std::wstring(path, n);
}

class FilesWin32Test : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    for (int tries = 0; tries < 100 && dir_.empty(); ++tries) {
      const std::wstring dir = temp_folder() + L"tavrik-files-" + std::to_wstring(random());
      if (CreateDirectoryW(dir.c_str(), nullptr)) dir_ = dir;
    }
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) remove_tree(dir_);
  }

  // A name under the test's folder: as the program holds it (GBK bytes),
  // and as Windows does.
  std::string at(const std::string& name) const { return gbk(dir_) + "\\" + name; }
  std::wstring wat(const std::string& name) const { return dir_ + L"\\" + wide(name); }

  // Runs a replacement that must fail with `reason` and checks that nothing
  // under the folder changed.
  void expect_refused(const std::string& path, const std::string& reason) {
    SCOPED_TRACE(path);
    const auto before = snapshot(dir_);
    std::string why;
    EXPECT_FALSE(worded::replace_file(path, writes("NEW CONTENTS\n"), &why));
    EXPECT_EQ(why, reason);
    EXPECT_EQ(snapshot(dir_), before);
  }

  std::wstring dir_;
};

// Only a file can be a data file. Devices and pipes are refused by their
// names, in the words a save uses, without being opened (opening a pipe
// whose server waits would connect to it); names are Windows' whatever
// their separators and letter case. Folders and missing names of every
// platform are files_test.cc's.
TEST_F(FilesWin32Test, OpeningAnythingButAFileFails) {
  CreateDirectoryW(wat("folder").c_str(), nullptr);
  write_file(wat("file"), "x");
  static std::atomic<int> serial{0};
  const std::wstring pipe_name = L"\\\\.\\pipe\\tavrik-files-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(serial.fetch_add(1));
  const HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  const std::string device = kDevice + 2;  // without its ": "
  const std::string not_regular = "not a regular file; it cannot hold a catalogue";
  const struct {
    std::string path, reason;
  } cases[] = {
      {"NUL", device},
      {"con", device},
      {"CONIN$", device},
      {"COM1", device},
      {at("sub\\nul.txt"), device},
      {"\\\\.\\NUL", device},
      {"\\\\?\\GLOBALROOT\\Device\\Null", device},
      {gbk(pipe_name), not_regular},
      {"//./PIPE/tavrik-no-such-pipe", not_regular},
      {at("folder\\"), "Is a directory"},
      {at("missing\\file"), "No such file or directory"},
      {at("缺少的.txt"), "No such file or directory"},
  };
  for (const auto& c : cases) expect_open_refused(c.path, c.reason);
  CloseHandle(pipe);
  for (const std::string& path : {at("folder\\..\\file"), at("FILE")}) expect_opens(path, 1);
}

// Names are the GBK bytes as typed: the file has the characters' name,
// whatever the ANSI code page, and a byte that ends a character is never
// taken for a separator ("淺" is 9C 5C, 5C being '\').
TEST_F(FilesWin32Test, ChineseNamesAreTheCharactersTyped) {
  const struct {
    std::string name;
    std::wstring windows_name;
  } names[] = {
      {"书目.txt", L"\u4E66\u76EE.txt"},
      {"淺.txt", L"\u6DFA.txt"},
      {"紅樓夢", L"\u7D05\u6A13\u5922"},
  };
  EXPECT_EQ(names[0].name, "\xCA\xE9\xC4\xBF.txt");
  EXPECT_EQ(names[1].name, "\x9C\x5C.txt");
  for (const auto& name : names) {
    SCOPED_TRACE(name.name);
    std::string reason;
    ASSERT_TRUE(worded::replace_file(at(name.name), writes("BOOK\n紅樓夢\n"), &reason)) << reason;
    EXPECT_EQ(names_in(dir_), std::vector<std::wstring>{name.windows_name});
    EXPECT_EQ(read_file(dir_ + L"\\" + name.windows_name), "BOOK\n紅樓夢\n");

    {
      files::InputFile file;
      ASSERT_TRUE(worded::open(file, at(name.name), &reason)) << reason;
      std::string bytes;
      ASSERT_TRUE(file.read_at(0, 100, &bytes, nullptr));
      EXPECT_EQ(bytes, "BOOK\n紅樓夢\n");
      EXPECT_EQ(file.stamp().base, name.name);
    }

    EXPECT_EQ(worded::create_file(at(name.name), writes("x"), &reason), files::Created::kNameTaken);
    ASSERT_EQ(worded::create_file(at(name.name) + ".save", writes("COPY\n"), &reason),
              files::Created::kCreated)
        << reason;
    EXPECT_EQ(read_file(dir_ + L"\\" + name.windows_name + L".save"), "COPY\n");
    remove_tree(dir_);
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
  }

  // A bare Chinese name, made in the working folder.
  wchar_t old_cwd[MAX_PATH + 1];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, old_cwd), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  const files::Created created = files::create_file("书目.save", writes("two\n"), nullptr);
  SetCurrentDirectoryW(old_cwd);
  EXPECT_EQ(created, files::Created::kCreated);
  EXPECT_EQ(read_file(wat("书目.save")), "two\n");

  // In a folder with a Chinese name, and in the reasons.
  ASSERT_TRUE(CreateDirectoryW(wat("书架").c_str(), nullptr));
  std::string reason;
  ASSERT_TRUE(worded::replace_file(at("书架\\书目.txt"), writes("B\n"), &reason)) << reason;
  EXPECT_EQ(read_file(dir_ + L"\\\u4E66\u67B6\\\u4E66\u76EE.txt"), "B\n");
  EXPECT_FALSE(worded::replace_file(at("书柜\\书目.txt"), writes("B\n"), &reason));
  EXPECT_EQ(reason, at("书柜") + ": No such file or directory");
}

// Bytes that are no GBK text name no file: refused, with nothing made.
TEST_F(FilesWin32Test, BytesThatAreNoTextNameNoFile) {
  for (const std::string& name : {std::string("\xFF\xFE.txt"), std::string("a\x81")}) {
    SCOPED_TRACE(name);
    const std::string path = at(name);
    std::string reason;
    EXPECT_FALSE(worded::replace_file(path, writes("x"), &reason));
    EXPECT_EQ(reason.rfind(path + ": the name is not GB", 0), 0u) << reason;
    reason.clear();
    EXPECT_EQ(worded::create_file(path, writes("x"), &reason), files::Created::kFailed);
    EXPECT_EQ(reason.rfind(path + ": the name is not GB", 0), 0u) << reason;
    files::InputFile file;
    EXPECT_FALSE(worded::open(file, path, &reason));
    EXPECT_EQ(reason.rfind(path + ": the name is not GB", 0), 0u) << reason;
  }
  EXPECT_TRUE(names_in(dir_).empty());
}

// The \\?\ form of a drive's name is a file's name like any other, not a
// device's.
TEST_F(FilesWin32Test, LongFormNamesAreFiles) {
  wchar_t full[MAX_PATH + 1];
  const DWORD n = GetFullPathNameW(dir_.c_str(), MAX_PATH + 1, full, nullptr);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(full[1], L':');
  const std::string prefix = "\\\\?\\" + gbk(std::wstring(full, n)) + "\\";
  std::string reason;
  ASSERT_TRUE(worded::replace_file(prefix + "书目.txt", writes("one\n"), &reason)) << reason;
  ASSERT_TRUE(worded::replace_file(prefix + "书目.txt", writes("two\n"), &reason)) << reason;
  EXPECT_EQ(worded::create_file(prefix + "书目.txt", writes("x"), &reason),
            files::Created::kNameTaken);
  EXPECT_EQ(worded::create_file(prefix + "copy", writes("three\n"), &reason),
            files::Created::kCreated)
      << reason;
  files::InputFile file;
  ASSERT_TRUE(worded::open(file, prefix + "书目.txt", &reason)) << reason;
  EXPECT_EQ(file.stamp().base, "书目.txt");
  EXPECT_EQ(file.stamp().folder_inode, stamp_of(at("copy")).folder_inode);
  EXPECT_EQ(snapshot(dir_), (std::map<std::wstring, std::string>{
                                {L"\u4E66\u76EE.txt", "file: two\n"}, {L"copy", "file: three\n"}}));
}

// Devices (by their reserved names in any folder, with any extension, in
// any case, or in the device namespace), streams of files, and folders and
// names that are no file of a folder that exists with Windows' separators
// are refused, and nothing is written.
TEST_F(FilesWin32Test, TargetsThatCannotBeReplacedAreLeftAlone) {
  ASSERT_TRUE(CreateDirectoryW(wat("folder").c_str(), nullptr));
  write_file(wat("folder\\inside.txt"), "inside\n");
  ASSERT_TRUE(CreateDirectoryW(wat("sub").c_str(), nullptr));
  write_file(wat("data.txt"), "old data\n");
  wchar_t old_cwd[MAX_PATH + 1];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, old_cwd), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));  // where bare names would go
  const struct {
    std::string path, reason;
  } cases[] = {
      {at("folder\\"), at("folder\\") + ": Is a directory"},
      {at("folder\\."), at("folder\\.") + ": Is a directory"},
      {at("data.txt\\"), at("data.txt\\") + ": Is a directory"},
      {"NUL", std::string("NUL") + kDevice},
      {"con", std::string("con") + kDevice},
      {"COM1", std::string("COM1") + kDevice},
      {"Lpt9.log", std::string("Lpt9.log") + kDevice},
      {"nul.txt", std::string("nul.txt") + kDevice},
      {"aux .tar.gz", std::string("aux .tar.gz") + kDevice},
      {"CONOUT$", std::string("CONOUT$") + kDevice},
      {at("sub\\prn"), at("sub\\prn") + kDevice},
      {at("sub/Nul.txt"), at("sub/Nul.txt") + kDevice},
      {"\\\\.\\NUL", std::string("\\\\.\\NUL") + kDevice},
      {"//./C:", std::string("//./C:") + kDevice},
      {"\\\\?\\GLOBALROOT\\Device\\Null", std::string("\\\\?\\GLOBALROOT\\Device\\Null") + kDevice},
      {at("data.txt:stream"),
       at("data.txt:stream") + ": not a regular file; it cannot hold a catalogue"},
      {at("missing\\data.txt"), at("missing") + ": No such file or directory"},
      {at("data.txt\\x"), at("data.txt") + ": No such file or directory"},
  };
  for (const auto& c : cases) expect_refused(c.path, c.reason);
  SetCurrentDirectoryW(old_cwd);
  EXPECT_EQ(read_file(wat("folder\\inside.txt")), "inside\n");
  EXPECT_EQ(read_file(wat("data.txt")), "old data\n");
}

// A security identifier as text (S-1-...).
std::string sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "(no SID)";
  const std::string result = gbk(text);
  LocalFree(text);
  return result;
}

// The access list of `path` as the system shows it, an entry a line: allowed
// or denied, the rights (less the right to run, which a save does not give)
// and whom for; the first line says whether the list is protected from the
// folder's inheritance.
std::vector<std::string> access_list(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                            nullptr, &sd);
  if (error != ERROR_SUCCESS) {
    ADD_FAILURE() << gbk(path) << ": GetNamedSecurityInfoW: error " << error;
    return {};
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision;
  GetSecurityDescriptorControl(sd, &control, &revision);
  std::vector<std::string> entries = {control & SE_DACL_PROTECTED ? "protected" : "inherits"};
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace;
    if (!GetAce(dacl, i, &ace)) break;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    std::ostringstream entry;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      // Both kinds have the same layout.
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      entry << (header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "deny ") << std::hex
            << (allowed->Mask & ~static_cast<DWORD>(FILE_EXECUTE)) << " flags "
            << static_cast<int>(header->AceFlags) << " for "
            << sid_text(const_cast<DWORD*>(&allowed->SidStart));
    } else {
      entry << "entry of type " << static_cast<int>(header->AceType);
    }
    entries.push_back(entry.str());
  }
  LocalFree(sd);
  return entries;
}

// This process's user.
std::vector<unsigned char> user_sid() {
  HANDLE token;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

// Writes a new file at `path` that has an access list of its own, protected
// from the folder's, that lets this user alone at it. (Made so as the file
// is created: wine turns a list set afterwards into permission bits that
// let everyone read.)
void write_private_file(const std::wstring& path, const std::string& contents) {
  std::vector<unsigned char> user = user_sid();
  std::vector<unsigned char> list(1024);
  PACL acl = reinterpret_cast<PACL>(list.data());
  ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user.data()));
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &sd, FALSE};
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << gbk(path) << ": error " << GetLastError();
  DWORD n = 0;
  const bool written =
      WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &n, nullptr) &&
      n == contents.size();
  CloseHandle(file);
  ASSERT_TRUE(written) << gbk(path);
}

// The entries of an access list that let everyone (S-1-1-0) at the file.
std::vector<std::string> for_everyone(const std::vector<std::string>& list) {
  const std::string everyone = " for S-1-1-0";
  std::vector<std::string> entries;
  for (const std::string& entry : list)
    if (entry.size() >= everyone.size() &&
        entry.compare(entry.size() - everyone.size(), everyone.size(), everyone) == 0)
      entries.push_back(entry);
  return entries;
}

// A private file saved over keeps its access list, and so stays private, on
// Windows and under wine, which keeps the list as the file's Unix permission
// bits (tests/windows/saves_under_wine.py looks at those, for shared files
// too). ReplaceFileW alone keeps it on Windows, but wine's does not, nor
// does a rename.
TEST_F(FilesWin32Test, APrivateFileSavedOverStaysPrivate) {
  write_private_file(wat("data.txt"), "old data\n");
  // What the system made of the list (wine keeps neither the protection nor
  // the entries as given, only the permission bits they come to).
  const std::vector<std::string> before = access_list(wat("data.txt"));
  ASSERT_EQ(for_everyone(before), std::vector<std::string>());
  std::string reason;
  ASSERT_TRUE(worded::replace_file(at("data.txt"), writes("new data\n"), &reason)) << reason;
  EXPECT_EQ(read_file(wat("data.txt")), "new data\n");
  const std::vector<std::string> after = access_list(wat("data.txt"));
  EXPECT_EQ(after, before);
  EXPECT_EQ(for_everyone(after), std::vector<std::string>());
  EXPECT_EQ(names_in(dir_), std::vector<std::wstring>{L"data.txt"});
}

TEST_F(FilesWin32Test, AReadOnlyFileIsRefusedAndLeftAsItIs) {
  write_file(wat("data.txt"), "old data\n");
  ASSERT_TRUE(SetFileAttributesW(wat("data.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  expect_refused(at("data.txt"), at("data.txt") + ": Permission denied");
  EXPECT_TRUE(attributes_of(wat("data.txt")) & FILE_ATTRIBUTE_READONLY);
  // Writable again, it is replaced.
  ASSERT_TRUE(SetFileAttributesW(wat("data.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(worded::replace_file(at("data.txt"), writes("new\n"), nullptr));
  EXPECT_EQ(read_file(wat("data.txt")), "new\n");
}

// A name that Windows does not take gets the system's reason, without the
// full stop and line end of its message.
TEST_F(FilesWin32Test, OtherErrorsAreTheSystemsText) {
  for (const char* name : {"a<b.txt", "a|b.txt", "a\"b.txt"}) {
    SCOPED_TRACE(name);
    std::string reason;
    EXPECT_FALSE(worded::replace_file(at(name), writes("x"), &reason));
    const std::string prefix = at(name) + ": ";
    ASSERT_EQ(reason.rfind(prefix, 0), 0u) << reason;
    const std::string text = reason.substr(prefix.size());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
  EXPECT_TRUE(names_in(dir_).empty());
}

// A name in use in another letter case is taken; a name whose folder is a
// file, or that names a device, makes nothing. The cases of every platform
// are files_test.cc's.
TEST_F(FilesWin32Test, CreateFileNeverWritesOverAName) {
  std::string reason;
  ASSERT_EQ(worded::create_file(at("copy"), writes("ONE\n"), &reason), files::Created::kCreated)
      << reason;
  {
    const auto before = snapshot(dir_);
    EXPECT_EQ(worded::create_file(at("COPY"), writes("TWO\n"), &reason),
              files::Created::kNameTaken);
    EXPECT_EQ(snapshot(dir_), before);
  }

  const struct {
    std::string path, reason;
  } failures[] = {
      {at("missing\\copy"), at("missing") + ": No such file or directory"},
      {at("copy\\x"), at("copy") + ": No such file or directory"},
      {at("nul"), at("nul") + kDevice},
      {"aux.save", std::string("aux.save") + kDevice},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.path);
    const auto before = snapshot(dir_);
    reason.clear();
    EXPECT_EQ(worded::create_file(failure.path, writes("TWO\n"), &reason), files::Created::kFailed);
    EXPECT_EQ(reason, failure.reason);
    EXPECT_EQ(snapshot(dir_), before);
  }
  EXPECT_EQ(snapshot(dir_), (std::map<std::wstring, std::string>{{L"copy", "file: ONE\n"}}));
}

// Sets the variables that say where the home folder is for the lifetime of
// the object (null: unset), and puts back what they were.
class HomeVariables {
 public:
  HomeVariables(const wchar_t* profile, const wchar_t* drive, const wchar_t* path) {
    for (int i = 0; i < 3; ++i) {
      wchar_t value[32768];
      const DWORD n = GetEnvironmentVariableW(kNames[i], value, 32768);
      had_[i] = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
      old_[i] = std::wstring(value, n);
    }
    SetEnvironmentVariableW(kNames[0], profile);
    SetEnvironmentVariableW(kNames[1], drive);
    SetEnvironmentVariableW(kNames[2], path);
  }
  ~HomeVariables() {
    for (int i = 0; i < 3; ++i)
      SetEnvironmentVariableW(kNames[i], had_[i] ? old_[i].c_str() : nullptr);
  }

 private:
  static constexpr const wchar_t* kNames[3] = {L"USERPROFILE", L"HOMEDRIVE", L"HOMEPATH"};
  bool had_[3];
  std::wstring old_[3];
};

TEST(HomeFolderTest, IsTheProfileElseTheHomeDriveAndPath) {
  const struct {
    const wchar_t *profile, *drive, *path;
    bool found;
    std::string home;
  } cases[] = {
      {L"C:\\users\\\u4E66\u76EE", L"D:", L"\\home", true, "C:\\users\\书目"},
      {nullptr, L"D:", L"\\\u5BB6", true, "D:\\家"},
      {L"", L"D:", L"\\\u5BB6", true, "D:\\家"},
      {nullptr, L"D:", nullptr, false, ""},
      {nullptr, nullptr, L"\\home", false, ""},
      {nullptr, nullptr, nullptr, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home);
    HomeVariables variables(c.profile, c.drive, c.path);
    std::string home = "unchanged";
    EXPECT_EQ(files::home_folder(&home), c.found);
    EXPECT_EQ(home, c.found ? c.home : "unchanged");
  }
}

}  // namespace
