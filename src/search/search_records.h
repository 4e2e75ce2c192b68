// Search-criteria records: a search is a record of the kind it looks for. The
// inherited fields hold the exact values asked for, and each class adds an
// inclusive lower and upper bound for each number of its kind (0 and 0: no
// condition), and where the match test's trace line goes (null: nowhere).
// Made by new_search_record for the search dialog, read by the match test.
#ifndef TAVRIK_SEARCH_SEARCH_RECORDS_H_
#define TAVRIK_SEARCH_SEARCH_RECORDS_H_

#include <istream>
#include <ostream>
#include <string>

#include "records/book.h"
#include "records/kinds.h"
#include "records/painting.h"
#include "records/video.h"

// Reads a range text such as "1990-2000" (a blank line takes `def`) and stores
// the leading numbers before and after its first '-' in `low` and `high`; a
// text without '-' gives both bounds the value of the whole text. With
// `prompt` the question is written first.
void read_range(std::istream& is, bool prompt, const char* question,
                const std::string& def, unsigned& low, unsigned& high);

class SearchBook : public Book {
 public:
  explicit SearchBook(std::ostream* trace = nullptr) : trace_(trace) {}
  std::ostream* trace() const override { return trace_; }
  void read_year(std::istream& is, bool prompt) override;
  unsigned year_low() const override { return year_low_; }
  unsigned year_high() const override { return year_high_; }
  void read_pages(std::istream& is, bool prompt) override;
  unsigned pages_low() const override { return pages_low_; }
  unsigned pages_high() const override { return pages_high_; }

 private:
  std::ostream* trace_;
  unsigned year_low_ = 0, year_high_ = 0;
  unsigned pages_low_ = 0, pages_high_ = 0;
};

class SearchPainting : public Painting {
 public:
  explicit SearchPainting(std::ostream* trace = nullptr) : trace_(trace) {}
  std::ostream* trace() const override { return trace_; }
  void read_length(std::istream& is, bool prompt) override;
  unsigned length_low() const override { return length_low_; }
  unsigned length_high() const override { return length_high_; }
  void read_width(std::istream& is, bool prompt) override;
  unsigned width_low() const override { return width_low_; }
  unsigned width_high() const override { return width_high_; }

 private:
  std::ostream* trace_;
  unsigned length_low_ = 0, length_high_ = 0;
  unsigned width_low_ = 0, width_high_ = 0;
};

class SearchVideo : public Video {
 public:
  explicit SearchVideo(std::ostream* trace = nullptr) : trace_(trace) {}
  std::ostream* trace() const override { return trace_; }
  void read_year(std::istream& is, bool prompt) override;
  unsigned year_low() const override { return year_low_; }
  unsigned year_high() const override { return year_high_; }
  void read_duration(std::istream& is, bool prompt) override;
  unsigned duration_low() const override { return duration_low_; }
  unsigned duration_high() const override { return duration_high_; }

 private:
  std::ostream* trace_;
  unsigned year_low_ = 0, year_high_ = 0;
  unsigned duration_low_ = 0, duration_high_ = 0;
};

// A new search record of `kind` (one of kKinds) that holds no condition and
// writes its trace line to `trace` (null: nowhere).
Medium* new_search_record(const Kind& kind, std::ostream* trace = nullptr);

#endif  // TAVRIK_SEARCH_SEARCH_RECORDS_H_
