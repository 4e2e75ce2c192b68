// Book: a record of a book, with its publisher, ISBN, year of publication and
// number of pages.
// Read from the keyboard or the data file, written back to the data file,
// displayed in listings and searched through the Medium interface.
#ifndef TAVRIK_RECORDS_BOOK_H_
#define TAVRIK_RECORDS_BOOK_H_

#include <istream>
#include <ostream>
#include <string>

#include "records/medium.h"

class Book : public Medium {
 public:
  // Reads every field from `is` in data-file order: read_common, read_publisher, read_isbn, read_year, read_pages.
  Book(std::istream& is, bool prompt);
  // Empty texts and zero numbers: the base of a search record.
  Book();

  void write(std::ostream& os) const override;
  void display(std::ostream& os) const override;
  void read_publisher(std::istream& is, bool prompt) override;
  std::string publisher() const override { return publisher_; }
  void read_isbn(std::istream& is, bool prompt) override;
  std::string isbn() const override { return isbn_; }
  void read_year(std::istream& is, bool prompt) override;
  unsigned year() const override { return year_; }
  void read_pages(std::istream& is, bool prompt) override;
  unsigned pages() const override { return pages_; }
  const Kind* kind_table() const override;

  std::istream& read_fields(std::istream& is, bool prompt);

 private:
  std::string publisher_;
  std::string isbn_;
  unsigned year_ = 0;
  unsigned pages_ = 0;
};

#endif  // TAVRIK_RECORDS_BOOK_H_
