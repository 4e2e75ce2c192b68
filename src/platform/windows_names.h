// The rules of Windows names that need no system call: where a name's last
// part begins and which folder holds it, the device namespace, the names
// reserved for devices in every folder, and how a final path is shown. Used
// by the Windows half of the files (files_win32.cc); portable, so that its
// tests run on every platform. Names are UTF-16 as the wide API takes them.
#ifndef TAVRIK_PLATFORM_WINDOWS_NAMES_H_
#define TAVRIK_PLATFORM_WINDOWS_NAMES_H_

#include <cstddef>
#include <string>

namespace windows_names {

// '/' or '\'.
bool is_separator(wchar_t c);

// Where the last part of `name` begins: after its last separator, or after
// the drive of a name such as "C:data.txt".
std::size_t base_start(const std::wstring& name);

// The last part of `name`: empty for a name that ends in a separator.
std::wstring base_of(const std::wstring& name);

// The folder that holds the last part of `name`, as a name that opens it:
// "." for a bare name, a root with its separator ("\", "C:\",
// "\\?\C:\"), and a drive alone ("C:") for its current folder.
std::wstring folder_of(const std::wstring& name);

// Whether `name` is in the Win32 device namespace (\\.\..., \??\...), or
// is a \\?\ name of anything but a drive's or a share's file.
bool in_device_namespace(const std::wstring& name);

// Whether `name` names a pipe: \\.\pipe\NAME and the like.
bool is_pipe_name(const std::wstring& name);

// Whether `base`, the last part of a name, names a device in every folder:
// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (and with the superscript digits
// 1-3), CONIN$ and CONOUT$, in any case, with any extension, trailing spaces
// or a colon.
bool is_device_name(const std::wstring& base);

// Whether `name` names a device: in the device namespace, or by a reserved
// last part.
bool names_a_device(const std::wstring& name);

// A final path as messages show it: \\?\C:\... as C:\..., \\?\UNC\server\...
// as \\server\...; any other name as it is.
std::wstring plain(const std::wstring& name);

}  // namespace windows_names

#endif  // TAVRIK_PLATFORM_WINDOWS_NAMES_H_
