/*
 * Each read takes the conversion's position before and after the standard read and asks whether
 * anything between was unencodable; held_ keeps the answer until the next read.
 */
#include "shell/typed_lines.h"

#include <cstdint>
#include <iostream>

TypedLineSource::TypedLineSource(std::istream& is)
    : is_(is), typed_(dynamic_cast<encoding::Utf8ToGb18030Buf*>(is.rdbuf())) {
  // The reads use typed_ unchecked, so a null one must never be attached.
  if (typed_) attach_line_source(is_, this);
}

TypedLineSource::~TypedLineSource() {
  if (typed_) attach_line_source(is_, nullptr);
}

bool TypedLineSource::read_line(std::istream& is, std::string& line) {
  const std::uint64_t from = typed_->position();
  const bool read = LineSource::read_line(is, line);
  held_ = !typed_->unencodable_between(from, typed_->position());
  return read;
}

bool TypedLineSource::read_word(std::istream& is, std::string& word, std::size_t most) {
  const std::uint64_t from = typed_->position();
  const bool read = LineSource::read_word(is, word, most);
  // Judged per word: after a refused name, a good one on the same line still counts as held.
  held_ = !typed_->unencodable_between(from, typed_->position());
  return read;
}

bool TypedLineSource::refuse_line(std::istream& is) {
  if (!held_)
    std::cerr << "tavrik: the text typed holds a character that GBK has no code for; "
                 "it is not taken"
              << std::endl;
  return LineSource::refuse_line(is);
}

bool TypedLineSource::last_read_held(std::istream&) { return held_; }
