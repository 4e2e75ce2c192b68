/*
 * Holds the tables that describe what each kind of record is made of, and finds a kind by its tag
 * word. read_record takes one word from the stream, looks it up through kind_of_tag and hands the
 * stream to that kind's reader, which builds the record from what follows. The attribute arrays
 * begin with the same four shared entries, so numbers 1 to 4 mean the same in each kind, while
 * later numbers have a meaning only together with the kind.
 */
#include "records/kinds.h"

#include <algorithm>
#include <iostream>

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
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "";
}

namespace {

// The search dialog's readers ask their questions (prompt = true).
constexpr Attribute kTitle = {
    "標題", ValueType::kString,
    [](Medium& s, std::istream& is) { s.read_title(is, true); },
    [](const Medium& r) { return r.title(); }};
constexpr Attribute kAuthor = {
    "作者", ValueType::kString,
    [](Medium& s, std::istream& is) { s.read_author(is, true); },
    [](const Medium& r) { return r.author(); }};
constexpr Attribute kRating = {
    "評級", ValueType::kString,
    [](Medium& s, std::istream& is) { s.read_rating(is, true); },
    [](const Medium& r) { return r.rating(); }};
// Its texts are "true" and "false", so that an ascending sort puts
// checked-out items first.
constexpr Attribute kStatus = {
    "借出狀態", ValueType::kBool,
    [](Medium& s, std::istream& is) { s.read_status_choice(is); },
    [](const Medium& r) { return std::string(r.available() ? "true" : "false"); }};

// An entry's position gives its number: the publisher is at index 4 and so is attribute 5.
// Inserting an entry renumbers those after it.
constexpr Attribute kBookAttributes[] = {
    kTitle,
    kAuthor,
    kRating,
    kStatus,
    {"出版社", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_publisher(is, true); },
     [](const Medium& r) { return r.publisher(); }},
    {"ISBN", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_isbn(is, true); },
     [](const Medium& r) { return r.isbn(); }},
    {"出版年份", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_year(is, true); },
     [](const Medium& r) { return std::to_string(r.year()); }},
    {"頁數", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_pages(is, true); },
     [](const Medium& r) { return std::to_string(r.pages()); }},
};

constexpr Attribute kPaintingAttributes[] = {
    kTitle,
    kAuthor,
    kRating,
    kStatus,
    {"出品國籍", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_country(is, true); },
     [](const Medium& r) { return r.country(); }},
    {"長（以釐米計，整數）", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_length(is, true); },
     [](const Medium& r) { return std::to_string(r.length()); }},
    {"寬（以釐米計，整數）", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_width(is, true); },
     [](const Medium& r) { return std::to_string(r.width()); }},
};

// The year is number 6 here but 7 for a book, though both go through read_year and year().
constexpr Attribute kVideoAttributes[] = {
    kTitle,
    kAuthor,
    kRating,
    kStatus,
    {"出品者", ValueType::kString,
     [](Medium& s, std::istream& is) { s.read_producer(is, true); },
     [](const Medium& r) { return r.producer(); }},
    {"出品年份", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_year(is, true); },
     [](const Medium& r) { return std::to_string(r.year()); }},
    {"視頻時長（以分鐘計，整數）", ValueType::kUnsigned,
     [](Medium& s, std::istream& is) { s.read_duration(is, true); },
     [](const Medium& r) { return std::to_string(r.duration()); }},
};

// Takes the length from the array's type, so the count in a Kind follows its table when an entry
// is added.
template <unsigned N>
constexpr unsigned count_of(const Attribute (&)[N]) {
  return N;
}

// White space as the word reader of the classic locale sees it.
bool is_tag_end(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

const Attribute kCommonAttributes[4] = {kTitle, kAuthor, kRating, kStatus};

// The lambda spells out Medium* because it would otherwise return Book*, and a function returning
// Book* does not convert to the pointer type of Kind::read. The record comes from new, so whoever
// calls the reader has to dispose of it.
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

// Gives 8 with the present tags, for PAINTING.
std::size_t longest_tag() {
  std::size_t longest = 0;
  for (const Kind* kind : kKinds) longest = std::max(longest, std::string_view(kind->tag).size());
  return longest;
}

bool starts_with_tag(std::string_view text) {
  for (const Kind* kind : kKinds) {
    const std::string_view tag = kind->tag;
    // The strict size comparison guarantees a character after the tag, so text[tag.size()] is in
    // range and a bare "BOOK" does not count.
    if (text.size() > tag.size() && text.compare(0, tag.size(), tag) == 0 &&
        is_tag_end(text[tag.size()]))
      return true;
  }
  return false;
}

Medium* read_record(std::istream& is, bool prompt) {
  if (prompt) std::cout << "輸入物品的類別:";
  // A word longer than any tag is read to its end but not kept: it is no
  // tag, however long it is.
  static const std::size_t kMost = longest_tag() + 1;
  std::string word;
  if (!read_word(is, word, kMost)) return nullptr;
  const Kind* kind = kind_of_tag(word);
  // Null stands for an unknown word here and for a failed read above; the result alone does not
  // tell the two apart.
  return kind ? kind->read(is, prompt) : nullptr;
}
