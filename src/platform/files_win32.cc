// The Windows part of files.h. Names are the program's GB18030 bytes (GBK
// where the system has no GB18030), converted to UTF-16 for the wide API
// (windows_text.h), so that Chinese names mean the same whatever the ANSI
// code page; reasons are turned back into the same bytes. The data file is
// read through one handle; a save writes a temporary file beside the
// file its target leads to (links followed), created with that file's
// security, and puts it in place with ReplaceFileW or MoveFileExW.
#include "platform/files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>

#include <climits>
#include <streambuf>
#include <vector>

#include "platform/files_internal.h"
#include "platform/windows_names.h"
#include "platform/windows_text.h"

namespace files {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const char kIsAFolder[] = "Is a directory";

// ---- Text and errors

using windows_text::error_text;
using windows_text::shown;
using windows_text::to_wide;

// `wide` as the program's text, exactly; false when a character has no
// code there.
bool to_narrow(const std::wstring& wide, std::string* bytes) {
  return windows_text::to_text(wide, bytes);
}

using internal::fail;
using Kind = Failure::Kind;

// A failure of the system's, in its words for `error`.
bool fail(Failure* failure, const std::string& what, DWORD error) {
  return internal::fail_with(failure, what, error_text(error));
}

// A failure of the system's, in the words given (the POSIX build's).
bool fail(Failure* failure, const std::string& what, const char* system_text) {
  return internal::fail_with(failure, what, system_text);
}

// ---- Names

using windows_names::base_of;
using windows_names::base_start;
using windows_names::folder_of;
using windows_names::is_pipe_name;
using windows_names::names_a_device;
using windows_names::plain;

// Whether two last parts of names name the same entry of a folder: Windows
// compares names without case.
bool same_base(const std::wstring& a, const std::wstring& b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// ---- Handles and what they show

// A handle closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Gives the handle up to the caller.
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Opens what `name` leads to, a folder too, only to look at it.
HANDLE open_to_look(const std::wstring& name) {
  return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::uint64_t file_index(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

std::uint64_t file_size(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The time of the last write in nanoseconds since 1970, as on POSIX.
std::int64_t modified_ns(const BY_HANDLE_FILE_INFORMATION& info) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime)
                                 << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  constexpr std::int64_t k1601To1970 = 116444736000000000;  // in 100 ns ticks
  return (ticks - k1601To1970) * 100;
}

// What the system shows of an open file, for its stamp.
internal::FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  internal::FileId id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = file_index(info);
  id.size = file_size(info);
  id.modified_ns = modified_ns(info);
  return id;
}

// The final path of the open `file` (\\?\C:\..., or \\?\UNC\server\...);
// empty when the system cannot give it.
std::wstring final_path(HANDLE file) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
    if (n == 0) return std::wstring();
    if (n < path.size()) return std::wstring(path.data(), n);
    path.resize(n + 1);
  }
}

// Where the name `resolved` (links already followed) is: its folder's
// volume and file index, and its last part. False when the folder cannot be
// looked at.
bool place_of(const std::wstring& resolved, std::uint64_t* device, std::uint64_t* inode,
              std::wstring* base) {
  Handle folder(open_to_look(folder_of(resolved)));
  BY_HANDLE_FILE_INFORMATION info;
  if (!folder || !GetFileInformationByHandle(folder.get(), &info)) return false;
  *device = info.dwVolumeSerialNumber;
  *inode = file_index(info);
  *base = base_of(resolved);
  return true;
}

// The name of the file that `name` leads to. Where a symbolic link or a
// junction stands in the way, that is the file's final path, so that a save
// replaces the file in its own folder and leaves the link as it was; the
// final path is asked of a handle opened through the name, which is how
// every link shows, a Unix symbolic link under wine too (wine shows it as
// the file it points to, with no reparse point). A name that leads straight
// to its file, a name with nothing at it, a link that leads nowhere and a
// system that cannot give the final path give `name` itself.
std::wstring file_it_leads_to(const std::wstring& name) {
  std::wstring final;
  {
    Handle file(open_to_look(name));
    if (!file) return name;
    final = final_path(file.get());
  }
  if (final.empty()) return name;
  // The same entry of the same folder: no link in the way of the last part.
  std::uint64_t device, inode, final_device, final_inode;
  std::wstring base, final_base;
  if (place_of(name, &device, &inode, &base) &&
      place_of(final, &final_device, &final_inode, &final_base) && device == final_device &&
      inode == final_inode && same_base(base, final_base))
    return name;
  return final;
}

// Whether the file now at `target` (links followed) is a version of the
// loaded data file that another program put in place or changed since the
// load: the same file with another size or modification time, or another
// file under the data file's name. A name with no file at it is no version.
bool changed_since_load(const std::wstring& target, const FileStamp& loaded) {
  if (!loaded.valid) return false;
  BY_HANDLE_FILE_INFORMATION info;
  {
    Handle file(open_to_look(target));
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return false;
  }
  return internal::changed_since_load(loaded, id_of(info), [&target, &loaded] {
    std::uint64_t device, inode;
    std::wstring base, loaded_base;
    return place_of(target, &device, &inode, &base) &&
           internal::in_loaded_folder(loaded, device, inode) && to_wide(loaded.base, &loaded_base) &&
           same_base(base, loaded_base);
  });
}

// How long a save waits for another program's lock on its target's name,
// in milliseconds. A save holds it only from its last check to its rename.
constexpr DWORD kLockWaitMs = 10000;

// The save's lock on its target's name, held from its last check to its
// rename, so that of two programs saving over one data file the second
// checks only once the first has put its file in place. It is a mutex of
// the session named after the folder (its volume and file index) and the
// name's last part in upper case (Windows compares names without case): a
// lock on the file itself would not do, since ReplaceFileW puts another
// file under the name and Windows' byte-range locks are kept by every reader
// of the file; a mutex needs no file, holds for a name with no file yet, and
// is let go by the system when its holder dies.
class NameLock {
 public:
  NameLock() = default;
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;
  ~NameLock() {
    if (!mutex_) return;
    if (held_) ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

  // Takes the lock on `target` (links followed), waiting up to kLockWaitMs
  // for another holder. ERROR_SUCCESS, also when the folder cannot be looked
  // at (the save then fails at it on its own); WAIT_TIMEOUT when the wait ran
  // out; or the error.
  DWORD take(const std::wstring& target) {
    std::uint64_t device, index;
    std::wstring base;
    if (!place_of(target, &device, &index, &base)) return ERROR_SUCCESS;
    if (!base.empty() && base.size() <= INT_MAX) {
      std::wstring upper(base.size(), L'\0');
      if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, base.data(),
                        static_cast<int>(base.size()), &upper[0],
                        static_cast<int>(upper.size()), nullptr, nullptr, 0) ==
          static_cast<int>(base.size()))
        base = upper;
    }
    // FNV-1a of the name: two names that share a lock only wait for each other.
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : base) {
      hash ^= static_cast<std::uint16_t>(c);
      hash *= 1099511628211ull;
    }
    const std::wstring name = L"Local\\tavrik-save-" + hex(device) + L"-" + hex(index) + L"-" +
                              hex(hash);
    mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex_) return GetLastError();
    switch (WaitForSingleObject(mutex_, kLockWaitMs)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its holder died
        held_ = true;
        return ERROR_SUCCESS;
      case WAIT_TIMEOUT:
        return WAIT_TIMEOUT;
      default:
        return GetLastError();
    }
  }

 private:
  static std::wstring hex(std::uint64_t n) {
    std::wstring digits;
    do {
      digits.insert(digits.begin(), L"0123456789abcdef"[n % 16]);
      n /= 16;
    } while (n != 0);
    return digits;
  }

  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// What a save finds at its target.
struct Target {
  std::wstring name;      // links followed
  std::string shown_as;   // the name in messages
  bool exists = false;    // a file is there, to be replaced
  bool link_only = false; // only a link that leads nowhere is there
  DWORD attributes = 0;   // the file's, when it exists
};

// Takes the lock on `target`'s name; false, with the failure, when another
// holder keeps it too long or it cannot be had.
bool take(NameLock* lock, const Target& target, Failure* failure) {
  const DWORD locked = lock->take(target.name);
  if (locked == ERROR_SUCCESS) return true;
  return locked == WAIT_TIMEOUT ? fail(failure, target.shown_as, Kind::kLocked)
                                : fail(failure, target.shown_as, locked);
}

// The checks made before anything is written: what is at `target` may be
// replaced. Fills in what is there.
bool check_target(Target* target, const FileStamp* loaded, Failure* failure) {
  const std::string& what = target->shown_as;
  target->exists = target->link_only = false;
  target->attributes = 0;
  Handle file(open_to_look(target->name));
  if (!file) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return fail(failure, what, error);
    // A name with nothing at it, or a link that leads nowhere.
    const DWORD attributes = GetFileAttributesW(target->name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(failure, what, kIsAFolder);
    target->link_only = true;
    return true;
  }
  const DWORD type = GetFileType(file.get());
  if (type == FILE_TYPE_CHAR) return fail(failure, what, Kind::kDevice);
  if (type != FILE_TYPE_DISK) return fail(failure, what, Kind::kNotRegular);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return fail(failure, what, GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(failure, what, kIsAFolder);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return fail(failure, what, Kind::kDevice);
  // The replacement would replace a file that may not be written: read-only,
  // or closed to this user (or to sharing) for writing or for deleting.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    return fail(failure, what, ERROR_ACCESS_DENIED);
  file.close();
  {
    Handle writable(CreateFileW(target->name.c_str(), FILE_WRITE_DATA | DELETE, kShareAll,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!writable) return fail(failure, what, GetLastError());
  }
  if (loaded && changed_since_load(target->name, *loaded))
    return fail(failure, what, Kind::kChangedSinceLoad);
  target->exists = true;
  target->attributes = info.dwFileAttributes;
  return true;
}

// ---- Security

// What a save gives the file that replaces another of what the other had:
// its access list (DACL), whether that list is protected from the folder's
// inheritance, and its owner. ReplaceFileW keeps them on Windows, but a
// rename does not, nor does wine's ReplaceFileW, and the new contents must
// never be open to anyone the old file kept out, not even while they are
// being written: the new file is created with them. The right to run the
// file is left out (a catalogue is never run): wine turns an access list
// into Unix permission bits, and would make the file executable.
class KeptSecurity {
 public:
  KeptSecurity() = default;
  ~KeptSecurity() {
    if (old_) LocalFree(old_);
  }
  KeptSecurity(const KeptSecurity&) = delete;
  KeptSecurity& operator=(const KeptSecurity&) = delete;

  // Reads them from the file at `name`: ERROR_SUCCESS, also when its file
  // system keeps no access lists (nothing is given then), or the error.
  DWORD read(const std::wstring& name) {
    Handle file(CreateFileW(name.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return GetLastError();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    const DWORD error =
        GetSecurityInfo(file.get(), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &old_);
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS) return error;
    // No list at all (open to everyone): the folder's default is narrower.
    if (!dacl) return ERROR_SUCCESS;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision;
    if (!GetSecurityDescriptorControl(old_, &control, &revision)) return GetLastError();
    const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
    dacl_.assign(bytes, bytes + dacl->AclSize);
    PACL copy = reinterpret_cast<PACL>(dacl_.data());
    GENERIC_MAPPING rights = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                              FILE_ALL_ACCESS};
    for (DWORD i = 0; i < copy->AceCount; ++i) {
      void* ace;
      if (!GetAce(copy, i, &ace)) return GetLastError();
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
        continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      MapGenericMask(&allowed->Mask, &rights);
      allowed->Mask &= ~static_cast<DWORD>(FILE_EXECUTE);
    }
    constexpr SECURITY_DESCRIPTOR_CONTROL kInheritance = SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED;
    if (!InitializeSecurityDescriptor(&given_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&given_, TRUE, copy, FALSE) ||
        !SetSecurityDescriptorControl(&given_, kInheritance, control & kInheritance))
      return GetLastError();
    owner_ = owner;
    kept_ = true;
    return ERROR_SUCCESS;
  }

  // What CreateFileW is to be given, with the old file's owner or without
  // (the new file is then this user's); null when nothing is kept.
  SECURITY_ATTRIBUTES* attributes(bool with_owner) {
    if (!kept_) return nullptr;
    SetSecurityDescriptorOwner(&given_, with_owner ? owner_ : nullptr, FALSE);
    attributes_ = {sizeof attributes_, &given_, FALSE};
    return &attributes_;
  }

 private:
  bool kept_ = false;
  PSECURITY_DESCRIPTOR old_ = nullptr;  // GetSecurityInfo's, which owner_ points into
  PSID owner_ = nullptr;
  std::vector<unsigned char> dacl_;  // the list given: the old one, less the right to run
  SECURITY_DESCRIPTOR given_;
  SECURITY_ATTRIBUTES attributes_;
};

// ---- Writing

// The save's buffer over a file handle; error() is the first failed write's
// error code.
class HandleOutBuf : public internal::OutBuffer {
 public:
  explicit HandleOutBuf(HANDLE handle) : handle_(handle) {}

  DWORD error() const { return error_; }

 protected:
  bool write_out(const char* p, const char* end) override {
    while (p < end) {
      constexpr std::ptrdiff_t kMostAtOnce = std::ptrdiff_t{1} << 30;
      const DWORD want = static_cast<DWORD>(end - p < kMostAtOnce ? end - p : kMostAtOnce);
      DWORD n = 0;
      if (!WriteFile(handle_, p, want, &n, nullptr)) {
        error_ = GetLastError();
        if (error_ == ERROR_SUCCESS) error_ = ERROR_IO_DEVICE;
        return false;
      }
      if (n == 0) {
        error_ = ERROR_IO_DEVICE;
        return false;
      }
      p += n;
    }
    return true;
  }

 private:
  HANDLE handle_;
  DWORD error_ = ERROR_SUCCESS;
};

// The last part of a temporary file's name that nobody can guess (its
// letters are ASCII).
std::wstring temporary_base() {
  const std::string base = internal::temporary_name();
  return std::wstring(base.begin(), base.end());
}

// A file being written under a temporary name beside the name it is meant
// for, removed unless it is taken.
class NewFile {
 public:
  // Creates the file in the folder of `beside` (`folder` in messages), with
  // the security of `security` (null: the folder's default); false with
  // `failure` set when that fails.
  bool open(const std::wstring& beside, const std::string& folder, KeptSecurity* security,
            Failure* failure) {
    const std::wstring prefix = beside.substr(0, base_start(beside));
    for (int tries = 0; tries < 100; ++tries) {
      const std::wstring name = prefix + temporary_base();
      SECURITY_ATTRIBUTES* given = security ? security->attributes(true) : nullptr;
      handle_ = CreateFileW(name.c_str(), GENERIC_WRITE, 0, given, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      // An owner that this user may not give (another user's): the file is
      // this user's, as ReplaceFileW leaves it too.
      if (handle_ == INVALID_HANDLE_VALUE && given && GetLastError() == ERROR_INVALID_OWNER)
        handle_ = CreateFileW(name.c_str(), GENERIC_WRITE, 0, security->attributes(false),
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        name_ = name;
        return true;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return fail(failure, folder, error);
    }
    return fail(failure, folder, ERROR_FILE_EXISTS);
  }

  ~NewFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!name_.empty()) DeleteFileW(name_.c_str());
  }
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Writes the contents and flushes them to the disk. ERROR_SUCCESS or the
  // error.
  DWORD write(const std::function<void(std::ostream&)>& write_contents) {
    DWORD error = ERROR_SUCCESS;
    {
      HandleOutBuf buf(handle_);
      if (!internal::write_through(&buf, write_contents))
        error = buf.failed() ? buf.error() : ERROR_IO_DEVICE;
    }
    if (error == ERROR_SUCCESS && !FlushFileBuffers(handle_)) error = GetLastError();
    return error;
  }

  // Closes the handle. ERROR_SUCCESS or the error.
  DWORD close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? ERROR_SUCCESS : GetLastError();
  }

  const std::wstring& name() const { return name_; }

  // The file has been renamed, or is to stay: not removed.
  void taken() { name_.clear(); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring name_;
};

// `name` made absolute, with backslashes; `name` itself when that fails.
// ReplaceFileW is given such names: wine's finds the folder of a name by
// its last backslash, and fails with ERROR_DIRECTORY on "data.txt" or on
// "/tmp/data.txt".
std::wstring full_path(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
  if (n == 0 || n >= size) return name;
  full.resize(n);
  return full;
}

// Gives the written, closed `file` the name `target`. POSIX syncs the
// folder after the rename; Windows has no such call for a folder, and
// MOVEFILE_WRITE_THROUGH, which returns only once the rename is on the
// disk, stands for it. ReplaceFileW has no write-through (its flag for it
// is documented as unsupported): its rename is as durable as the file
// system's journal makes it.
bool put_in_place(NewFile* file, const Target& target, Failure* failure) {
  const wchar_t* temporary = file->name().c_str();
  const wchar_t* name = target.name.c_str();
  const std::string& what = target.shown_as;
  DWORD move = MOVEFILE_WRITE_THROUGH;
  if (target.link_only) move |= MOVEFILE_REPLACE_EXISTING;
  if (target.exists) {
    // ReplaceFileW keeps the old file's attributes, creation time and short
    // name, and on Windows its security too (which the new file was given
    // already: wine's keeps none of it).
    if (ReplaceFileW(full_path(name).c_str(), full_path(temporary).c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      file->taken();
      return true;
    }
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: {
        // The old file is gone from the name (removed, or under a name of the
        // system's) and the new contents are still under the temporary name.
        if (MoveFileExW(temporary, name, MOVEFILE_WRITE_THROUGH)) {
          file->taken();
          return true;
        }
        // They are the only copy left: kept, and said where.
        const DWORD moved = GetLastError();
        const std::string kept = shown(plain(file->name()));
        file->taken();
        fail(failure, what, moved);
        if (failure) failure->kept_in = kept;
        return false;
      }
      case ERROR_FILE_NOT_FOUND:
        // The old file went since it was looked at: a new name.
        break;
      case ERROR_UNABLE_TO_REMOVE_REPLACED:
      case ERROR_INVALID_PARAMETER:
      case ERROR_INVALID_FUNCTION:
      case ERROR_NOT_SUPPORTED:
      case ERROR_CALL_NOT_IMPLEMENTED:
        // Nothing has changed, and the file system or the file does not
        // allow ReplaceFileW: a rename over the old file, which takes the
        // attributes that ReplaceFileW would have kept.
        SetFileAttributesW(temporary, target.attributes & (FILE_ATTRIBUTE_HIDDEN |
                                                           FILE_ATTRIBUTE_SYSTEM |
                                                           FILE_ATTRIBUTE_ARCHIVE |
                                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
        move |= MOVEFILE_REPLACE_EXISTING;
        break;
      default:
        // Nothing has changed.
        return fail(failure, what, error);
    }
  }
  if (!MoveFileExW(temporary, name, move)) return fail(failure, what, GetLastError());
  file->taken();
  return true;
}

// `path` as a save's target: converted, with refusals for names that are
// devices or say no file.
bool name_target(const std::string& path, Target* target, Failure* failure) {
  std::wstring name;
  if (!to_wide(path, &name)) return fail(failure, path, Kind::kNotText);
  if (names_a_device(name))
    return fail(failure, path, Kind::kDevice);
  // Messages name the target as it was typed; the file replaced is the one
  // that the name leads to.
  target->name = file_it_leads_to(name);
  target->shown_as = path;
  const std::wstring base = base_of(target->name);
  if (base.empty()) return fail(failure, target->shown_as, kIsAFolder);
  // NAME:STREAM names a stream of a file, not a file.
  if (base.find(L':') != std::wstring::npos)
    return fail(failure, target->shown_as, Kind::kNotRegular);
  return true;
}

// The value of an environment variable; false when it is unset or empty.
bool environment(const wchar_t* variable, std::wstring* value) {
  const DWORD size = GetEnvironmentVariableW(variable, nullptr, 0);
  if (size == 0) return false;
  std::wstring text(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(variable, &text[0], size);
  if (n == 0 || n >= size) return false;
  text.resize(n);
  *value = text;
  return true;
}

}  // namespace

InputFile::~InputFile() {
  if (is_open()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool InputFile::open(const std::string& path, Failure* failure) {
  if (internal::holds_nul(path, failure)) return false;
  std::wstring name;
  if (!to_wide(path, &name)) return fail(failure, path, Kind::kNotText);
  // Devices and pipes are refused by their names, without being opened:
  // opening one can wait or do anything.
  if (names_a_device(name))
    return fail(failure, path, is_pipe_name(name) ? Kind::kNotRegular : Kind::kDevice);
  // FILE_SHARE_DELETE lets another program rename its version over the name
  // while this one reads; FILE_FLAG_BACKUP_SEMANTICS opens a folder, so that
  // it is seen to be one.
  Handle file(CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD e = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return fail(failure, path, kIsAFolder);
    return fail(failure, path, e);
  }
  // What a name that says no device led to all the same (a link, say).
  const DWORD type = GetFileType(file.get());
  BY_HANDLE_FILE_INFORMATION info;
  if (type == FILE_TYPE_CHAR) return fail(failure, path, Kind::kDevice);
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info))
    return fail(failure, path, Kind::kNotRegular);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(failure, path, kIsAFolder);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return fail(failure, path, Kind::kDevice);
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
  path_ = path;
  regular_ = true;
  size_ = file_size(info);
  const std::wstring resolved = file_it_leads_to(name);
  internal::NamePlace place;
  std::wstring base;
  const bool placed = place_of(resolved, &place.folder_device, &place.folder_inode, &base) &&
                      to_narrow(base, &place.base);
  stamp_ = internal::stamp_of(id_of(info), FileStamp().permissions, placed ? &place : nullptr);
  return true;
}

bool InputFile::read(std::uint64_t at, char* to, std::size_t count, std::size_t* got,
                     Failure* failure) const {
  if (!is_open()) return fail(failure, path_, ERROR_INVALID_HANDLE);
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  const DWORD want = static_cast<DWORD>(count < kMostAtOnce ? count : kMostAtOnce);
  DWORD n = 0;
  BOOL read;
  if (regular_) {
    // A read at its own offset, which leaves nothing shared between readers:
    // the handle is synchronous, so ReadFile returns when the bytes are in.
    OVERLAPPED offset = {};
    offset.Offset = static_cast<DWORD>(at);
    offset.OffsetHigh = static_cast<DWORD>(at >> 32);
    read = ReadFile(handle, to, want, &n, &offset);
  } else {
    read = ReadFile(handle, to, want, &n, nullptr);
  }
  if (!read) {
    const DWORD e = GetLastError();
    // The end of the file, or of a pipe whose writer has closed it.
    if (e != ERROR_HANDLE_EOF && e != ERROR_BROKEN_PIPE) return fail(failure, path_, e);
    n = 0;
  }
  *got = n;
  return true;
}

bool replace_file(const std::string& path,
                  const std::function<void(std::ostream&)>& write_contents,
                  Failure* failure, const FileStamp* loaded) {
  if (internal::holds_nul(path, failure)) return false;
  Target target;
  if (!name_target(path, &target, failure)) return false;
  // The first look at the target and the reading of its security are made
  // under the lock, as the last check and the replacement are: another run's
  // replacement, which wine's ReplaceFileW makes in two steps with no file at
  // the name between them, is then never seen half made.
  KeptSecurity security;
  {
    NameLock lock;
    if (!take(&lock, target, failure) || !check_target(&target, loaded, failure)) return false;
    if (target.exists) {
      if (const DWORD error = security.read(target.name); error != ERROR_SUCCESS)
        return fail(failure, target.shown_as, error);
    }
  }
  NewFile file;
  if (!file.open(target.name, shown(plain(folder_of(target.name))), &security, failure))
    return false;
  // An exception from the writer leaves through the NewFile, which removes
  // what it wrote.
  DWORD error = file.write(write_contents);
  if (const DWORD closed = file.close(); closed && !error) error = closed;
  if (error) return fail(failure, shown(plain(file.name())), error);
  // Another program may have put its version in place while this one was
  // being written, or be about to: the last check and the replacement are
  // made under the lock.
  NameLock lock;
  if (!take(&lock, target, failure)) return false;
  if (loaded && changed_since_load(target.name, *loaded))
    return fail(failure, target.shown_as, Kind::kChangedSinceLoad);
  return put_in_place(&file, target, failure);
}

Created create_file(const std::string& path,
                    const std::function<void(std::ostream&)>& write_contents,
                    Failure* failure, std::uint32_t /*permissions*/) {
  if (internal::holds_nul(path, failure)) return Created::kFailed;
  std::wstring name;
  if (!to_wide(path, &name)) {
    fail(failure, path, Kind::kNotText);
    return Created::kFailed;
  }
  // A device's name is taken in every folder, and so would every numbered
  // name made from it be: refused, so that the caller looks elsewhere.
  if (names_a_device(name)) {
    fail(failure, path, Kind::kDevice);
    return Created::kFailed;
  }
  // Not following links: a link that leads nowhere takes the name too.
  if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return Created::kNameTaken;
  if (const DWORD e = GetLastError(); e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) {
    fail(failure, path, e);
    return Created::kFailed;
  }
  if (base_of(name).find(L':') != std::wstring::npos) {
    fail(failure, path, Kind::kNotRegular);
    return Created::kFailed;
  }

  NewFile file;
  if (!file.open(name, shown(folder_of(name)), nullptr, failure)) return Created::kFailed;
  DWORD error = file.write(write_contents);
  if (const DWORD closed = file.close(); closed && !error) error = closed;
  if (error) {
    fail(failure, path, error);
    return Created::kFailed;
  }
  // Without MOVEFILE_REPLACE_EXISTING: a name taken meanwhile stays as it is.
  if (!MoveFileExW(file.name().c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return Created::kNameTaken;
    fail(failure, path, e);
    return Created::kFailed;
  }
  file.taken();
  return Created::kCreated;
}

bool home_folder(std::string* path) {
  std::wstring home, drive, rest;
  std::string bytes;
  if (environment(L"USERPROFILE", &home) && to_narrow(home, &bytes)) {
    *path = bytes;
    return true;
  }
  if (environment(L"HOMEDRIVE", &drive) && environment(L"HOMEPATH", &rest) &&
      to_narrow(drive + rest, &bytes)) {
    *path = bytes;
    return true;
  }
  return false;
}

}  // namespace files
