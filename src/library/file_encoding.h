// The text encodings of a data file: which one a file is in, found from its
// bytes or given by the user, so that the load reads it into the program's
// GB18030 and every save of that catalogue writes it back as it was. Used
// by the catalogue's load and save (library.h), the rescue copy and the
// commands.
#ifndef TAVRIK_LIBRARY_FILE_ENCODING_H_
#define TAVRIK_LIBRARY_FILE_ENCODING_H_

#include <string>
#include <string_view>

#include "platform/files.h"

enum class FileEncoding {
  kGbk,           // the program's own text, read and written byte for byte
  kUtf8,          // UTF-8, converted on the way in and out
  kUtf8WithMark,  // the same, opened by the UTF-8 byte-order mark
};

// What a load is asked to read a data file as (--file-encoding).
enum class ReadAs {
  kFound,  // as its bytes say (find_encoding)
  kGbk,
  kUtf8,
};

// "gbk" or "utf-8", as --file-encoding takes them; false for any other
// name, with `as` unchanged.
bool read_as_named(std::string_view name, ReadAs* as);

// The warning for a data file `name` read as UTF-8 though some of its bytes
// are not (EncodingFound::not_utf8), for standard error.
std::string not_utf8_warning(const std::string& name);

// "GBK", "UTF-8" or "UTF-8 with a byte-order mark".
const char* encoding_name(FileEncoding encoding);

struct EncodingFound {
  FileEncoding encoding = FileEncoding::kGbk;
  // The file begins with the UTF-8 byte-order mark, whatever it is read as.
  bool mark = false;
  // Read as UTF-8 (given) though some of its bytes are not UTF-8: each of
  // them is read as U+FFFD, and a save writes that in its place.
  bool not_utf8 = false;
};

// The encoding to read `file` with, reading it from its start only as far as
// it needs to. Found (kFound): UTF-8 with the mark when the mark opens the
// file; else UTF-8 when every byte is UTF-8 and one at least is above 0x7F;
// else GBK (also when the file cannot be read: the load then finds that).
// Given: that encoding, UTF-8 with the mark when the mark opens the file;
// given UTF-8, the file is read as far as its first byte that is not UTF-8.
EncodingFound find_encoding(const files::InputFile& file, ReadAs as);

#endif  // TAVRIK_LIBRARY_FILE_ENCODING_H_
