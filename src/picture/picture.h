// Text pictures: rectangular blocks of text built from lines, framed with
// asterisks and joined side by side or stacked. The menus of the shell and the
// search dialog are framed pictures. Widths count bytes, so GBK text, two bytes
// and two columns a character, lines up on a GBK console.
#ifndef TAVRIK_PICTURE_PICTURE_H_
#define TAVRIK_PICTURE_PICTURE_H_

#include <ostream>
#include <string>
#include <vector>

#include "util/ptr.h"

class Picture;

// The kinds of picture; callers use Picture and never name these.
class Pic_base {
  friend class Frame_Pic;
  friend class HCat_Pic;
  friend class VCat_Pic;
  friend class String_Pic;
  friend class Picture;
  friend std::ostream& operator<<(std::ostream&, const Picture&);

 public:
  typedef std::string::size_type ht_sz;
  typedef std::string::size_type wd_sz;

  virtual ~Pic_base() {}

 protected:
  virtual wd_sz width() const = 0;
  virtual ht_sz height() const = 0;
  // Writes row `row` (from 0) without a line end; with `do_pad` the row is
  // filled with blanks to the full width. Rows at or past height are blank.
  virtual void display(std::ostream& os, ht_sz row, bool do_pad) const = 0;

  // Writes end - begin blanks.
  static void pad(std::ostream& os, wd_sz begin, wd_sz end);
};

class Picture {
  friend std::ostream& operator<<(std::ostream&, const Picture&);
  friend Picture frame(const Picture&);
  friend Picture hcat(const Picture&, const Picture&);
  friend Picture vcat(const Picture&, const Picture&);

 public:
  // A picture of the given lines, copied.
  explicit Picture(const std::vector<std::string>& lines = std::vector<std::string>());

  // For tests: the size in bytes and lines (the menus only print pictures).
  std::string::size_type TEST_width() const { return p->width(); }
  std::string::size_type TEST_height() const { return p->height(); }

 private:
  explicit Picture(Pic_base* ptr) : p(ptr) {}
  Ptr<Pic_base> p;
};

// A border of asterisks, with a blank margin, around `pic`.
Picture frame(const Picture& pic);
// `left` and `right` side by side, tops aligned.
Picture hcat(const Picture& left, const Picture& right);
// `top` over `bottom`, left edges aligned.
Picture vcat(const Picture& top, const Picture& bottom);

// Writes every row, each followed by a line end (and a flush), without
// trailing blanks unless a frame or a join needs them.
std::ostream& operator<<(std::ostream& os, const Picture& picture);

#endif  // TAVRIK_PICTURE_PICTURE_H_
