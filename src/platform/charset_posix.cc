/*
 * Converts text through iconv: open chooses the encoding names for the direction and gives the
 * descriptor to an IconvConverter, whose convert turns iconv's result and errno into a Stop.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>

namespace charset {

namespace {

// The C library's iconv, which knows GB18030 as glibc has it.
class IconvConverter : public Converter {
 public:
  // Takes ownership of cd; a copy would make the destructor close it twice.
  explicit IconvConverter(iconv_t cd) : cd_(cd) {}
  ~IconvConverter() override { iconv_close(cd_); }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  Stop convert(const char** in, std::size_t* in_left, char** out,
               std::size_t* out_left) override {
    // iconv does not write through its input pointer.
    char* from = const_cast<char*>(*in);
    // iconv moves the pointers and counts even when it stops early, so *in is updated before the
    // result is examined.
    const std::size_t result = iconv(cd_, &from, in_left, out, out_left);
    *in = from;
    if (result != static_cast<std::size_t>(-1)) return Stop::kDone;
    switch (errno) {
      case E2BIG: return Stop::kOutputFull;
      case EINVAL: return Stop::kIncomplete;
      default: return Stop::kInvalid;
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool knows_all_of_gb18030() { return true; }

std::unique_ptr<Converter> Converter::open(Direction direction) {
  const bool to_utf8 = direction == Direction::kGb18030ToUtf8;
  const iconv_t cd = iconv_open(to_utf8 ? "UTF-8" : "GB18030", to_utf8 ? "GB18030" : "UTF-8");
  // iconv_open reports failure as -1, not as null.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvConverter>(cd);
}

}  // namespace charset
