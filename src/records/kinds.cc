#include "records/kinds.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "records/book.h"
#include "records/lines.h"
#include "records/medium.h"
#include "records/painting.h"
#include "records/video.h"

const char* type_name(ValueType type) {
  switch (type) {
    case ValueType::kString: return "string";
    case ValueType::kBool: return "bool";
    case ValueType::kUnsigned: return "unsigned int";
  }
  return "";
}

namespace {

// The search dialog's readers ask their questions (prompt = true).
constexpr Attribute kTitle = {
    "標題", "title", ValueType::kString,
    [](Medium& s, std::istream& is) { s.read_title(is, true); },
    [](const Medium& r) { return r.title(); },
    nullptr};
constexpr Attribute kAuthor = {
    "作者", "author", ValueType::kString,
    [](Medium& s, std::istream& is) { s.read_author(is, true); },
    [](const Medium& r) { return r.author(); },
    nullptr};
constexpr Attribute kRating = {
    "評級", "rating", ValueType::kString,
    [](Medium& s, std::istream& is) { s.read_rating(is, true); },
    [](const Medium& r) { return r.rating(); },
    nullptr};
// Its texts are "true" and "false", so that an ascending sort puts
// checked-out items first.
constexpr Attribute kStatus = {
    "借出狀態", "status", ValueType::kBool,
    [](Medium& s, std::istream& is) { s.read_status_choice(is); },
    [](const Medium& r) { return std::string(r.available() ? "true" : "false"); },
    nullptr};

constexpr Attribute kBookAttributes[] = {
    kTitle,
    kAuthor,
    kRating,
    kStatus,
    {"出版社", "publisher", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_publisher(is, true); },
     [](const Medium& r) { return r.publisher(); },
     nullptr},
    {"ISBN", "isbn", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_isbn(is, true); },
     [](const Medium& r) { return r.isbn(); },
     nullptr},
    {"出版年份", "year", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_year(is, true); },
     [](const Medium& r) { return std::to_string(r.year()); },
     [](const Medium& r) { return r.year(); }},
    {"頁數", "pages", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_pages(is, true); },
     [](const Medium& r) { return std::to_string(r.pages()); },
     [](const Medium& r) { return r.pages(); }},
};

constexpr Attribute kPaintingAttributes[] = {
    kTitle,
    kAuthor,
    kRating,
    kStatus,
    {"出品國籍", "country", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_country(is, true); },
     [](const Medium& r) { return r.country(); },
     nullptr},
    {"長（以釐米計，整數）", "length", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_length(is, true); },
     [](const Medium& r) { return std::to_string(r.length()); },
     [](const Medium& r) { return r.length(); }},
    {"寬（以釐米計，整數）", "width", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_width(is, true); },
     [](const Medium& r) { return std::to_string(r.width()); },
     [](const Medium& r) { return r.width(); }},
};

constexpr Attribute kVideoAttributes[] = {
    kTitle,
    kAuthor,
    kRating,
    kStatus,
    {"出品者", "producer", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_producer(is, true); },
     [](const Medium& r) { return r.producer(); },
     nullptr},
    {"出品年份", "year", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_year(is, true); },
     [](const Medium& r) { return std::to_string(r.year()); },
     [](const Medium& r) { return r.year(); }},
    {"視頻時長（以分鐘計，整數）", "duration", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_duration(is, true); },
     [](const Medium& r) { return std::to_string(r.duration()); },
     [](const Medium& r) { return r.duration(); }},
};

template <unsigned N>
constexpr unsigned count_of(const Attribute (&)[N]) {
  return N;
}

// White space as the word reader of the classic locale sees it.
bool is_tag_end(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

const Attribute kCommonAttributes[4] = {kTitle, kAuthor, kRating, kStatus};

const Kind kBook = {
    "BOOK", "Book", kBookAttributes, count_of(kBookAttributes),
    [](std::istream& is, bool prompt) -> Medium* { return new Book(is, prompt); }};

const Kind kPainting = {
    "PAINTING", "Painting", kPaintingAttributes, count_of(kPaintingAttributes),
    [](std::istream& is, bool prompt) -> Medium* { return new Painting(is, prompt); }};

const Kind kVideo = {
    "VIDEO", "Video", kVideoAttributes, count_of(kVideoAttributes),
    [](std::istream& is, bool prompt) -> Medium* { return new Video(is, prompt); }};

const Kind* const kKinds[3] = {&kBook, &kVideo, &kPainting};

const Kind* kind_of_tag(std::string_view word) {
  for (const Kind* kind : kKinds)
    if (word == kind->tag) return kind;
  return nullptr;
}

std::size_t longest_tag() {
  std::size_t longest = 0;
  for (const Kind* kind : kKinds) longest = std::max(longest, std::string_view(kind->tag).size());
  return longest;
}

bool starts_with_tag(std::string_view text) {
  for (const Kind* kind : kKinds) {
    const std::string_view tag = kind->tag;
    if (text.size() > tag.size() && text.compare(0, tag.size(), tag) == 0 &&
        is_tag_end(text[tag.size()]))
      return true;
  }
  return false;
}

Medium* read_record(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入物品的類別:";
  // A word longer than any tag is read to its end but not kept past its
  // first 32 bytes, which name it where it is noted: it is no tag, however
  // long it is.
  static const std::size_t kMost = std::max<std::size_t>(longest_tag() + 1, 32);
  std::string word;
  if (!read_word(is, word, kMost)) return nullptr;
  const Kind* kind = kind_of_tag(word);
  if (!kind) {
    note(is, Remark::kNotATag, word);
    return nullptr;
  }
  std::unique_ptr<Medium> record(kind->read(is, prompt));
  // A read that found nothing left: the input ended inside the record.
  if (is.fail()) note(is, record->title().empty() ? Remark::kNoTitle : Remark::kCutOff, kind->tag);
  return record.release();
}
