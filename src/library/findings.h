// What a load finds in a data file besides its records: what the records'
// readers read past or refused (records/lines.h Remark), bytes that are not
// text, CR LF line ends, the byte-order mark and the file's encoding, each
// with its line's number. The check of a data file (commands/check.h) is
// told them by the load (Library::load); the dialogue's load asks for none.
#ifndef TAVRIK_LIBRARY_FINDINGS_H_
#define TAVRIK_LIBRARY_FINDINGS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/file_encoding.h"
#include "platform/files.h"
#include "records/lines.h"

struct Finding {
  enum class Kind {
    kRemark,    // a reader's `remark`, with its `text` and `number`
    kNotText,   // bytes that are not text of the file's encoding, from byte `column`
    kCrLf,      // `count` lines end in CR LF, the first of them `line`
    kMark,      // the UTF-8 byte-order mark opens the file (line 1)
    kEncoding,  // the file is read as `encoding`, which is not GBK (line 1)
  };
  Kind kind = Kind::kRemark;
  std::uint64_t line = 0;  // from 1
  Remark remark = Remark::kBlankTitle;
  // What the reader read there, its first kMostText bytes (whole characters)
  // and "..." when it was longer.
  std::string text;
  unsigned number = 0;
  std::uint64_t column = 0;
  std::uint64_t count = 0;
  FileEncoding encoding = FileEncoding::kGbk;

  static constexpr std::size_t kMostText = 40;
};

// Where the findings of a load go, in file order within each kind of source
// (the readers' in order of their lines; scan_text's in order of theirs).
using FindingSink = std::function<void(const Finding&)>;

// A reader's note as a finding of line `line`, its text cut to kMostText.
Finding remark_finding(std::uint64_t line, Remark what, std::string_view text, unsigned number);

// Reads the whole of `file` as bytes and tells `sink`: the encoding when it
// is not GBK and the mark (from `found`); in order of lines, the first byte
// of each line at which no character of the encoding starts (for UTF-8, a
// byte that starts no UTF-8 character, or a character cut off by the line's
// end; for GBK, the same for GB18030); last, when there are any, how many
// lines end in CR LF. False when the file cannot be read to its end.
bool scan_text(const files::InputFile& file, const EncodingFound& found, const FindingSink& sink);

#endif  // TAVRIK_LIBRARY_FINDINGS_H_
