/*
 * Reads the number conditions of a search and creates the search records. Each number reader
 * passes its question, default range and two bounds to read_range and leaves the inherited exact
 * value alone, so the match test goes by the bounds. A range of 0 and 0 therefore sets no
 * condition.
 */
#include "search/search_records.h"

#include <iostream>
#include <stdexcept>

#include "records/lines.h"

void read_range(std::istream& is, bool prompt, const char* question,
                const std::string& def, unsigned& low, unsigned& high) {
  if (prompt) std::cout << question;
  std::string text;
  Medium::read_line_or_default(is, text, def.c_str(), question);
  // Only the first dash splits: "1991--1" gives 1991 and "-1", which wraps to the largest unsigned
  // value, while "1991-" gives an upper bound of 0 and matches nothing.
  std::string::size_type placeOfSign = text.find('-');
  if (placeOfSign == std::string::npos) {
    low = high = leading_number(text);
  } else {
    low = leading_number(text.substr(0, placeOfSign));
    high = leading_number(text.substr(placeOfSign + 1));
  }
}

void SearchBook::read_year(std::istream& is, bool prompt) {
  read_range(is, prompt, "輸入出版年份（默認值為1987-1987）:", "1987-1987",
             year_low_, year_high_);
}

void SearchBook::read_pages(std::istream& is, bool prompt) {
  read_range(is, prompt, "輸入書的頁數:（默認值為911-1208）", "911-1208",
             pages_low_, pages_high_);
}

void SearchPainting::read_length(std::istream& is, bool prompt) {
  read_range(is, prompt, "輸入作品的長（默認值為170-178）:", "170-178",
             length_low_, length_high_);
}

void SearchPainting::read_width(std::istream& is, bool prompt) {
  read_range(is, prompt, "輸入作品的寬（默認值為35-40）:", "35-40", width_low_,
             width_high_);
}

void SearchVideo::read_year(std::istream& is, bool prompt) {
  read_range(is, prompt, "輸入出品年份（默認值為1987-1987）:", "1987-1987",
             year_low_, year_high_);
}

void SearchVideo::read_duration(std::istream& is, bool prompt) {
  read_range(is, prompt,
             "輸入視頻的時長的搜索范圍（以整分鐘計。輸入范例：1-50）:", "1-50",
             duration_low_, duration_high_);
}

// Kinds are compared by address, so a copy of kBook would throw. The caller owns the new record.
Medium* new_search_record(const Kind& kind, std::ostream* trace) {
  if (&kind == &kBook) return new SearchBook(trace);
  if (&kind == &kPainting) return new SearchPainting(trace);
  if (&kind == &kVideo) return new SearchVideo(trace);
  throw std::domain_error("May be the compute is bad!");
}
