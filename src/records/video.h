// Video: a record of a video, with its producer, year of production and running
// time in whole minutes.
// Read from the keyboard or the data file, written back to the data file,
// displayed in listings and searched through the Medium interface.
#ifndef TAVRIK_RECORDS_VIDEO_H_
#define TAVRIK_RECORDS_VIDEO_H_

#include <istream>
#include <ostream>
#include <string>

#include "records/medium.h"

class Video : public Medium {
 public:
  // Reads every field from `is` in data-file order: read_common, read_producer, read_year, read_duration.
  Video(std::istream& is, bool prompt);
  // Empty texts and zero numbers: the base of a search record.
  Video();

  void write(std::ostream& os) const override;
  void display(std::ostream& os) const override;
  void read_producer(std::istream& is, bool prompt) override;
  std::string producer() const override { return producer_; }
  void read_year(std::istream& is, bool prompt) override;
  unsigned year() const override { return year_; }
  void read_duration(std::istream& is, bool prompt) override;
  unsigned duration() const override { return duration_; }
  const Kind* kind_table() const override;

  std::istream& read_fields(std::istream& is, bool prompt);

 private:
  std::string producer_;
  unsigned year_ = 0;
  unsigned duration_ = 0;
};

#endif  // TAVRIK_RECORDS_VIDEO_H_
