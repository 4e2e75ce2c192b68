/*
 * Splits and classifies Windows names by their characters alone. base_start finds the one split
 * point that both base_of and folder_of use, so the two cannot disagree about where the last part
 * begins. names_a_device tests the whole name for the namespace but only the last part for a
 * reserved word, which is why "sub\con\data.txt" is no device.
 */
#include "platform/windows_names.h"

namespace windows_names {

namespace {

bool is_ascii_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t ascii_upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Whether `name` holds `word` (in capitals) at `at`, in any letter case.
bool holds_at(const std::wstring& name, std::size_t at, const wchar_t* word) {
  for (std::size_t i = 0; word[i] != L'\0'; ++i)
    if (at + i >= name.size() || ascii_upper(name[at + i]) != word[i]) return false;
  return true;
}

}  // namespace

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::size_t base_start(const std::wstring& name) {
  std::size_t i = name.size();
  while (i > 0 && !is_separator(name[i - 1])) --i;
  // Only a name without a separator leaves i at 0, since a leading separator stops the loop at 1.
  // So "C:data.txt" splits at 2, and "C:" alone has an empty last part.
  if (i == 0 && name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == L':') i = 2;
  return i;
}

std::wstring base_of(const std::wstring& name) { return name.substr(base_start(name)); }

std::wstring folder_of(const std::wstring& name) {
  const std::size_t start = base_start(name);
  if (start == 0) return L".";
  std::wstring folder = name.substr(0, start);
  std::size_t end = folder.size();
  while (end > 0 && is_separator(folder[end - 1])) --end;
  // Before the separator there is nothing, or a drive.
  if (end == 0 || folder[end - 1] == L':') return folder;
  folder.resize(end);
  return folder;
}

bool in_device_namespace(const std::wstring& name) {
  // The length check makes indexes 0 to 3 valid and lets substr(4) below yield at worst an empty
  // string.
  if (name.size() < 4 || !is_separator(name[3])) return false;
  if (name[0] == L'\\' && name[1] == L'?' && name[2] == L'?') return true;
  if (!is_separator(name[0]) || !is_separator(name[1])) return false;
  if (name[2] == L'.') return true;
  if (name[2] != L'?') return false;
  const std::wstring rest = name.substr(4);
  if (rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == L':' && is_separator(rest[2]))
    return false;
  if (rest.size() >= 4 && holds_at(rest, 0, L"UNC") && is_separator(rest[3])) return false;
  return true;
}

bool is_pipe_name(const std::wstring& name) {
  // The prefix "\\.\pipe\" is 9 characters, so a size above 9 demands a name after it and keeps
  // name[8] in range.
  return in_device_namespace(name) && name.size() > 9 && holds_at(name, 4, L"PIPE") &&
         is_separator(name[8]);
}

bool is_device_name(const std::wstring& base) {
  // Cuts at the first dot or colon: "aux .tar.gz" leaves "aux ", whose trailing space is dropped
  // before the comparison.
  std::wstring stem = base.substr(0, base.find_first_of(L".:"));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = ascii_upper(c);
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" ||
      stem == L"CONIN$" || stem == L"CONOUT$")
    return true;
  if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
    return false;
  const wchar_t digit = stem[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

bool names_a_device(const std::wstring& name) {
  return in_device_namespace(name) || is_device_name(base_of(name));
}

std::wstring plain(const std::wstring& name) {
  // The longer prefix goes first because it begins with the shorter one: tested second,
  // "\\?\UNC\server\x" would come out as "UNC\server\x".
  if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + name.substr(8);
  if (name.compare(0, 4, L"\\\\?\\") == 0) return name.substr(4);
  return name;
}

}  // namespace windows_names
