// Text and errors as the Windows halves of the charset, the console and the
// files share them: the code page of the program's text, chosen once; that
// text to and from UTF-16; UTF-8 to and from UTF-16; and the system's error
// texts. Windows only, and private to src/platform.
#ifndef TAVRIK_PLATFORM_WINDOWS_TEXT_H_
#define TAVRIK_PLATFORM_WINDOWS_TEXT_H_

#include <cstddef>
#include <string>

namespace windows_text {

// Whether the program's text is converted as GB18030 (code page 54936,
// where the system has it) or else as GBK (936): wine, for one, lacks
// 54936. Asked of the system once.
bool is_gb18030();

// Decodes [bytes, bytes + size), the program's text, into at most `room`
// UTF-16 units at `wide` (none but counted when `room` is 0). The units
// it takes, or 0 when the bytes are no text in the code page.
int decode(const char* bytes, int size, wchar_t* wide, int room);

// Encodes `units` UTF-16 units at `wide` in the code page into at most
// `room` bytes at `bytes` (none but counted when `room` is 0). The bytes it
// takes, or 0 when a unit is a lone surrogate or, with `exact`, when a
// character has no code there; without `exact` such a character becomes
// '?', never a look-alike.
int encode(const wchar_t* wide, int units, char* bytes, int room, bool exact);

// The program's text `bytes` as UTF-16. False when they are no text in the
// code page.
bool to_wide(const std::string& bytes, std::wstring* wide);

// `wide` as the program's text, exactly; false when a character has no code
// there.
bool to_text(const std::wstring& wide, std::string* bytes);

// `wide` as the program's text for a message: a character without a code
// there is shown as '?'.
std::string shown(const std::wstring& wide);

// UTF-8 to UTF-16 and back; what is no UTF-8 (or a lone surrogate) becomes
// U+FFFD.
std::wstring wide_of_utf8(const char* utf8, std::size_t size);
std::string utf8_of(const wchar_t* wide, std::size_t units);

// The system's words for `error` (a GetLastError() code) as the program's
// text: the words of the POSIX build where the error has an obvious
// counterpart there, else the system's own message without its full stop
// and line end, else "error N".
std::string error_text(unsigned long error);

}  // namespace windows_text

#endif  // TAVRIK_PLATFORM_WINDOWS_TEXT_H_
