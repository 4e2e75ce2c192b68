/*
 * Prints pictures from a tree of nodes: a leaf holds the lines, the other nodes put a border round
 * a picture or join two. frame, hcat and vcat only wrap their arguments in a new node; no text is
 * laid out until operator<< asks the root for its height and then for one row at a time. A node
 * hands the row down to its children, renumbered where they start lower, and do_pad tells a child
 * whether its row must reach full width.
 */
#include "picture/picture.h"

#include <algorithm>

class String_Pic : public Pic_base {
  friend class Picture;

  explicit String_Pic(const std::vector<std::string>& v) : data(v) {}

  wd_sz width() const override {
    wd_sz n = 0;
    for (const std::string& line : data) n = std::max(n, line.size());
    return n;
  }
  ht_sz height() const override { return data.size(); }
  void display(std::ostream& os, ht_sz row, bool do_pad) const override {
    wd_sz start = 0;
    if (row < height()) {
      os << data[row];
      start = data[row].size();
    }
    // For "ab" in a picture 4 wide, start is 2 and two blanks follow; a row past the end has start
    // 0 and becomes all blanks.
    if (do_pad) pad(os, start, width());
  }

  std::vector<std::string> data;
};

class Frame_Pic : public Pic_base {
  friend Picture frame(const Picture&);

  explicit Frame_Pic(const Ptr<Pic_base>& pic) : p(pic) {}

  wd_sz width() const override { return p->width() + 4; }
  ht_sz height() const override { return p->height() + 4; }
  void display(std::ostream& os, ht_sz row, bool do_pad) const override {
    const wd_sz w = width();
    const ht_sz h = height();
    if (row >= h) {
      if (do_pad) pad(os, 0, w);
    } else if (row == 0 || row == h - 1) {
      os << std::string(w, '*');
    } else if (row == 1 || row == h - 2) {
      os << '*';
      pad(os, 1, w - 1);
      os << '*';
    } else {
      os << "* ";
      // The border and the margin take rows 0 and 1, so row 2 shows inner row 0. The inner row is
      // padded whatever do_pad says, or the right border would not line up.
      p->display(os, row - 2, true);
      os << " *";
    }
  }

  Ptr<Pic_base> p;
};

class HCat_Pic : public Pic_base {
  friend Picture hcat(const Picture&, const Picture&);

  HCat_Pic(const Ptr<Pic_base>& l, const Ptr<Pic_base>& r) : left(l), right(r) {}

  wd_sz width() const override { return left->width() + right->width(); }
  ht_sz height() const override {
    return std::max(left->height(), right->height());
  }
  void display(std::ostream& os, ht_sz row, bool do_pad) const override {
    // Wherever the right side still has a row, the left one must be filled out, or the right text
    // would begin too far left.
    left->display(os, row, do_pad || row < right->height());
    right->display(os, row, do_pad);
  }

  Ptr<Pic_base> left, right;
};

class VCat_Pic : public Pic_base {
  friend Picture vcat(const Picture&, const Picture&);

  VCat_Pic(const Ptr<Pic_base>& t, const Ptr<Pic_base>& b) : top(t), bottom(b) {}

  wd_sz width() const override { return std::max(top->width(), bottom->width()); }
  ht_sz height() const override { return top->height() + bottom->height(); }
  void display(std::ostream& os, ht_sz row, bool do_pad) const override {
    wd_sz written = 0;
    if (row < top->height()) {
      top->display(os, row, do_pad);
      written = top->width();
    } else if (row < height()) {
      bottom->display(os, row - top->height(), do_pad);
      written = bottom->width();
    }
    // The part has already padded itself to its own width, so only the difference is added: 3
    // blanks for a part 1 wide beside one 4 wide.
    if (do_pad) pad(os, written, width());
  }

  Ptr<Pic_base> top, bottom;
};

void Pic_base::pad(std::ostream& os, wd_sz begin, wd_sz end) {
  // Callers must keep begin at or below end, since the loop stops only when they are equal.
  while (begin != end) {
    os << " ";
    ++begin;
  }
}

Picture::Picture(const std::vector<std::string>& lines)
    : p(new String_Pic(lines)) {}

Picture frame(const Picture& pic) { return Picture(new Frame_Pic(pic.p)); }

Picture hcat(const Picture& left, const Picture& right) {
  return Picture(new HCat_Pic(left.p, right.p));
}

Picture vcat(const Picture& top, const Picture& bottom) {
  return Picture(new VCat_Pic(top.p, bottom.p));
}

std::ostream& operator<<(std::ostream& os, const Picture& picture) {
  const Pic_base::ht_sz ht = picture.p->height();
  for (Pic_base::ht_sz i = 0; i != ht; ++i) {
    picture.p->display(os, i, false);
    os << std::endl;
  }
  return os;
}
