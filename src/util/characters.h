// The characters of the program's GB18030 text read off its bytes, with no
// converter: where each one begins and ends, so that a search finds text at
// character boundaries only (the second byte of a two-byte character is no
// ASCII letter) and text meant for GBK keeps only what GBK has. The
// commands' conditions and their GBK output use it.
#ifndef TAVRIK_UTIL_CHARACTERS_H_
#define TAVRIK_UTIL_CHARACTERS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace characters {

// The length of the character that begins at text[at] (at < text.size()): 1
// for an ASCII byte and for a byte that begins no character (0x80, 0xFF, a
// lead byte without a second byte that completes it); 2 for a lead byte
// 0x81 to 0xFE and a second byte 0x40 to 0x7E or 0x80 to 0xFE; 4 for a lead
// byte, a digit, a lead byte and a digit.
std::size_t length_at(std::string_view text, std::size_t at);

// Whether `part` stands in `text` from the beginning of a character to the
// end of one, the characters counted from the text's first byte. An empty
// part stands anywhere.
bool contains(std::string_view text, std::string_view part);

// Appends `text` to `out` with every two-byte character and ASCII byte as
// it is, and '?' for each character that GBK has no code for (a four-byte
// one) and for each byte that begins no character.
void append_gbk(std::string_view text, std::string* out);

}  // namespace characters

#endif  // TAVRIK_UTIL_CHARACTERS_H_
