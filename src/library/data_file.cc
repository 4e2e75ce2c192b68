#include "library/data_file.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <utility>

namespace {

// Built with TAVRIK_PLAIN_READERS, the stream's source reads its lines and
// words with std::getline, operator>> and ignore instead of the readers
// below (only its refusals stay its own), to measure what these readers gain
// (bench/README.md). That build is for measuring only: operator>> catches
// the std::bad_alloc of a word that outgrows memory, which the readers here
// let through to the loader.
#ifdef TAVRIK_PLAIN_READERS
constexpr bool kFastReaders = false;
#else
constexpr bool kFastReaders = true;
#endif

std::shared_ptr<const files::InputFile> open_input(const std::string& path) {
  auto file = std::make_shared<files::InputFile>();
  file->open(path, nullptr);
  return file;
}

}  // namespace

LineFile::LineFile(const std::string& path, std::uint64_t begin, std::uint64_t end)
    : LineFile(open_input(path), begin, end) {}

LineFile::LineFile(std::shared_ptr<const files::InputFile> file, std::uint64_t begin,
                   std::uint64_t end)
    : std::istream(nullptr),
      buffer_(std::move(file), std::size_t{256} << 10, begin, end),
      classic_(getloc() == std::locale::classic()) {
  init(&buffer_);
  attach_line_source(*this, this);
  if (!buffer_.is_open()) setstate(std::ios::failbit);
}

bool LineFile::restart(std::uint64_t begin, std::uint64_t end) {
  quiet_ = false;
  refused_ = false;
  line_feeds_ = 0;
  line_ = 1;
  clear();
  if (buffer_.restart(begin, end)) return true;
  setstate(std::ios::failbit);
  return false;
}

// The standard readers count the line feeds they take: a line read whole
// ends in one unless it ends the file, and operator>> is handed a word whose
// white space is skipped here already.
bool LineFile::read_line(std::istream& is, std::string& line) {
  if (kFastReaders) return read_line(line);
  line_ = line_feeds_ + 1;
  if (!LineSource::read_line(is, line)) return false;
  if (!eof()) ++line_feeds_;
  return true;
}

bool LineFile::read_word(std::istream& is, std::string& word, std::size_t most) {
  if (kFastReaders) return read_word(word, most);
  if (good() && !skip_space()) {
    setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  return LineSource::read_word(is, word, most);
}

void LineFile::skip_line(std::istream& is) {
  if (kFastReaders) return skip_line();
  const bool was_good = good();
  LineSource::skip_line(is);
  if (was_good && !eof()) ++line_feeds_;
}

bool LineFile::refuse_line(std::istream&) {
  if (!quiet_) return true;
  refused_ = true;
  setstate(std::ios::failbit);
  return false;
}

// A refusal that was not quiet comes here, with its question.
void LineFile::ask_again(std::istream&, const char* question) {
  if (refusals_) refusals_(line_, question ? question : "");
}

bool LineFile::read_line(std::string& line) {
  line_ = line_feeds_ + 1;
  line.clear();
  // As std::getline: nothing is read from a stream that is not good.
  if (!good()) {
    setstate(std::ios::failbit);
    return false;
  }
  bool taken = false;
  for (;;) {
    char* begin = buffer_.gptr();
    char* end = buffer_.egptr();
    if (begin == end) {
      if (!fill()) {
        setstate(taken ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
        break;
      }
      continue;
    }
    taken = true;
    if (char* line_end = static_cast<char*>(std::memchr(begin, '\n', end - begin))) {
      line.append(begin, static_cast<std::size_t>(line_end - begin));
      take(line_end + 1);
      ++line_feeds_;
      break;
    }
    line.append(begin, static_cast<std::size_t>(end - begin));
    take(end);
  }
  drop_carriage_returns(line);
  return taken;
}

namespace {

// White space in the classic locale.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

bool LineFile::read_word(std::string& word, std::size_t most) {
  // As operator>>: a stream that is not good, or white space up to the end,
  // fails and leaves `word` as it was.
  if (!good()) {
    setstate(std::ios::failbit);
    return false;
  }
  if (!skip_space()) {
    setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  // Under another locale than the classic one, operator>> reads the word
  // whose white space was skipped here, counted.
  if (!classic_) return LineSource::read_word(*this, word, most);
  word.clear();
  for (;;) {
    const char* begin = buffer_.gptr();
    const char* end = buffer_.egptr();
    const char* p = begin;
    while (p < end && !is_space(*p)) ++p;
    // Past `most` bytes the word is read on but not kept.
    const std::size_t room = most - word.size();
    word.append(begin, std::min(static_cast<std::size_t>(p - begin), room));
    take(p);
    if (p < end) break;
    if (!fill()) {
      setstate(std::ios::eofbit);
      break;
    }
  }
  width(0);
  return true;
}

bool LineFile::skip_space() {
  if (!good()) return false;
  const std::ctype<char>* ctype =
      classic_ ? nullptr : &std::use_facet<std::ctype<char>>(getloc());
  for (;;) {
    const char* p = buffer_.gptr();
    const char* end = buffer_.egptr();
    if (!ctype) {
      for (; p < end && is_space(*p); ++p) line_feeds_ += *p == '\n';
    } else {
      for (; p < end && ctype->is(std::ctype_base::space, *p); ++p) line_feeds_ += *p == '\n';
    }
    take(p);
    if (p < end) return true;
    if (!fill()) return false;
  }
}

void LineFile::skip_line() {
  if (!good()) {
    setstate(std::ios::failbit);
    return;
  }
  for (;;) {
    char* begin = buffer_.gptr();
    char* end = buffer_.egptr();
    if (char* line_end = static_cast<char*>(std::memchr(begin, '\n', end - begin))) {
      take(line_end + 1);
      ++line_feeds_;
      return;
    }
    take(end);
    if (!fill()) {
      setstate(std::ios::eofbit);
      return;
    }
  }
}
