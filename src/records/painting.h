// Painting: a record of a painting, with its country of production and its
// length and width in whole centimetres.
// Read from the keyboard or the data file, written back to the data file,
// displayed in listings and searched through the Medium interface.
#ifndef TAVRIK_RECORDS_PAINTING_H_
#define TAVRIK_RECORDS_PAINTING_H_

#include <istream>
#include <ostream>
#include <string>

#include "records/medium.h"

class Painting : public Medium {
 public:
  // Reads every field from `is` in data-file order: read_common, read_country, read_length, read_width.
  Painting(std::istream& is, bool prompt);
  // Empty texts and zero numbers: the base of a search record.
  Painting();

  void write(std::ostream& os) const override;
  void display(std::ostream& os) const override;
  void read_country(std::istream& is, bool prompt) override;
  std::string country() const override { return country_; }
  void read_length(std::istream& is, bool prompt) override;
  unsigned length() const override { return length_; }
  void read_width(std::istream& is, bool prompt) override;
  unsigned width() const override { return width_; }
  const Kind* kind_table() const override;

  std::istream& read_fields(std::istream& is, bool prompt);

 private:
  std::string country_;
  unsigned length_ = 0;
  unsigned width_ = 0;
};

#endif  // TAVRIK_RECORDS_PAINTING_H_
