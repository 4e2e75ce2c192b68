// Converting text between GB18030, the superset of GBK in which the program
// holds its texts, and UTF-8, one direction per Converter. The stream
// buffers of util/encoding.h convert with it (the console's encoding, typed
// text); what the converters rest on is the platform's.
#ifndef TAVRIK_PLATFORM_CHARSET_H_
#define TAVRIK_PLATFORM_CHARSET_H_

#include <cstddef>
#include <memory>

namespace charset {

enum class Direction { kGb18030ToUtf8, kUtf8ToGb18030 };

// Why a conversion stopped.
enum class Stop {
  kDone,        // every input byte was converted
  kOutputFull,  // the next character does not fit in the output
  kIncomplete,  // the input ends inside a character
  kInvalid,     // no character starts at the next byte
  // The character at the next byte has no code in the output's encoding:
  // met only where the converters fall back to GBK (knows_all_of_gb18030()),
  // by a character of UTF-8 that GBK lacks.
  kUnencodable,
};

// Whether the converters know all of GB18030, its four-byte characters
// included. Windows without code page 54936 (wine, for one) converts with
// GBK (936) instead: a four-byte sequence is then no character, and the few
// two-byte codes where GBK and GB18030 differ (A2E3, the euro sign in
// GB18030) decode as GBK has them.
bool knows_all_of_gb18030();

class Converter {
 public:
  // A converter in `direction`; null when the platform offers none.
  static std::unique_ptr<Converter> open(Direction direction);

  virtual ~Converter() = default;

  // Converts the input [*in, *in + *in_left) into the output
  // [*out, *out + *out_left) up to the first byte that stops it, moving all
  // four on past what was converted, and says why it stopped.
  virtual Stop convert(const char** in, std::size_t* in_left, char** out,
                       std::size_t* out_left) = 0;
};

}  // namespace charset

#endif  // TAVRIK_PLATFORM_CHARSET_H_
