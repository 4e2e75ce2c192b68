// Medium: the base of every record of the catalogue. It holds the four fields
// that every kind has and declares the whole virtual interface of all kinds: a
// reader and a getter for each kind's own field and a lower and an upper bound
// for each searchable number. A kind overrides only the slots of its fields;
// every other slot stays neutral (reads nothing, gives "" or 0), and callers
// read "" or 0 as no value and no condition.
#ifndef TAVRIK_RECORDS_MEDIUM_H_
#define TAVRIK_RECORDS_MEDIUM_H_

#include <istream>
#include <ostream>
#include <string>

struct Attribute;
struct Kind;

class Medium {
 public:
  // Empty texts and kind, available, no status condition.
  Medium();
  virtual ~Medium();
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  // Writes the record in the data-file format (a bare Medium: the four
  // common lines only).
  virtual void write(std::ostream& os) const;
  // Prints the record on standard output (a bare Medium: the two common lines).
  virtual void display() const;
  // For tests: clears the status condition and reads the common fields with
  // questions.
  void TEST_input_common(std::istream& is);

  // Kind-specific readers and getters; neutral here.
  virtual void read_publisher(std::istream&, bool) {}
  virtual std::string publisher() const { return std::string(); }
  virtual void read_isbn(std::istream&, bool) {}
  virtual std::string isbn() const { return std::string(); }
  virtual void read_year(std::istream&, bool) {}
  virtual unsigned year() const { return 0; }
  virtual unsigned year_low() const { return 0; }
  virtual unsigned year_high() const { return 0; }
  virtual void read_pages(std::istream&, bool) {}
  virtual unsigned pages() const { return 0; }
  virtual unsigned pages_low() const { return 0; }
  virtual unsigned pages_high() const { return 0; }
  virtual void read_country(std::istream&, bool) {}
  virtual std::string country() const { return std::string(); }
  virtual void read_length(std::istream&, bool) {}
  virtual unsigned length() const { return 0; }
  virtual unsigned length_low() const { return 0; }
  virtual unsigned length_high() const { return 0; }
  virtual void read_width(std::istream&, bool) {}
  virtual unsigned width() const { return 0; }
  virtual unsigned width_low() const { return 0; }
  virtual unsigned width_high() const { return 0; }
  virtual void read_producer(std::istream&, bool) {}
  virtual std::string producer() const { return std::string(); }
  virtual void read_duration(std::istream&, bool) {}
  virtual unsigned duration() const { return 0; }
  virtual unsigned duration_low() const { return 0; }
  virtual unsigned duration_high() const { return 0; }
  // Where the match test writes its trace line for this search record (see
  // search/matching.h); null, as here, for no trace.
  virtual std::ostream* trace() const { return nullptr; }

  // The table of the record's kind (records/kinds.h); null for a bare Medium.
  virtual const Kind* kind_table() const { return nullptr; }
  // Attribute `index`, from 1, of the kind's table, or for a bare Medium of
  // the four that every kind starts with; null past those and for 0.
  const Attribute* attribute_at(unsigned index) const;

  // The numbered attribute table as texts: `column` is "name", "data" or
  // "type" (anything else gives "Only to not warning!"); indices 1 to 4 are
  // common to all kinds; "越界了！" marks the end of a kind's table and
  // "不可能！" an index no kind has.
  std::string attribute(unsigned index, std::string column) const;

  const std::string& title() const { return title_; }
  const std::string& author() const { return author_; }
  const std::string& rating() const { return rating_; }
  bool available() const { return available_; }
  const std::string& kind() const { return kind_; }
  bool status_criterion() const { return status_criterion_; }

  // Field readers. With `prompt` the question is printed first; a blank line
  // takes the field's default, and so does the end of the input.
  // The title refuses blank lines and asks again; at the end of the input it
  // stays empty. Every reader refuses a line that is not the text typed
  // (last_read_held) and asks again.
  void read_title(std::istream& is, bool prompt);
  void read_author(std::istream& is, bool prompt);
  void read_rating(std::istream& is, bool prompt);
  // Accepts "AVAILABLE" and "CHECKED_OUT" only, asking again for anything else.
  void read_status(std::istream& is, bool prompt);
  // The search dialog's status condition: 1 available, 0 checked out, asked
  // again for anything else. Throws console::InputEnded at the end of input.
  void read_status_choice(std::istream& is);
  // Title, author, rating and status, in that order.
  std::istream& read_common(std::istream& is, bool prompt);

  // Reads one line into `target`, or `def` when the line is blank. A line
  // that is not the text typed (last_read_held) is refused and another read,
  // after `question` again when it is given.
  static void read_line_or_default(std::istream& is, std::string& target,
                                   const char* def, const char* question = nullptr);
  // Reads one line's leading number into `target`, or `def` when it is
  // blank; a line that is not the text typed is refused as above.
  static void read_number_or_default(std::istream& is, unsigned& target,
                                     unsigned def, const char* question = nullptr);

  // Writes title, author, rating and the status word, one line each.
  void write_common(std::streambuf& out) const;
  // Prints the title line and the author, rating and status line.
  void display_common() const;

 protected:
  void set_kind(const std::string& kind) { kind_ = kind; }

 private:
  std::string title_;
  std::string author_;
  std::string rating_;
  std::string kind_;
  // The two flags side by side: a catalogue holds a million records.
  bool available_;
  bool status_criterion_;
};

#endif  // TAVRIK_RECORDS_MEDIUM_H_
