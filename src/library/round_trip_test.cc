// Random catalogues written with write() and loaded back the way the program
// loads its data file give the same records and, written again, the same bytes.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "library/library.h"
#include "support/test_support.h"

namespace {

// One record as the readers give it, field by field.
struct Expected {
  std::string tag, kind, title, author, rating;
  bool available = true;
  std::string text5, text6;  // publisher and ISBN, country, or producer
  unsigned n1 = 0, n2 = 0, n3 = 0;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // A text that a reader stores as it is: not blank, no line feed, no
  // carriage return at its end.
  std::string text() {
    static const char* const kPieces[] = {
        "紅樓夢", "西遊記", "三國演義", "水滸傳", "清明上河圖", "蒙娜麗莎",
        "曹雪芹", "徐悲鴻", "長江七號", "魯迅", "a", "Z", "BOOK", "VIDEO",
        "AVAILABLE", "12345", "-7", "x\ry", "?", "《》", "，", "!",
    };
    const size_t n = sizeof kPieces / sizeof kPieces[0];
    std::string s;
    if (coin()) s.append(pick(1, 3), ' ');
    int pieces = static_cast<int>(pick(1, 4));
    for (int i = 0; i < pieces; ++i) {
      if (i > 0) s += pick(0, 2) == 0 ? "\t" : std::string(pick(1, 2), ' ');
      s += kPieces[pick(0, n - 1)];
    }
    if (pick(0, 4) == 0) s.insert(0, "\t");
    if (coin()) s.append(pick(1, 3), ' ');
    return s;
  }

  unsigned number() {
    static const unsigned kEdges[] = {0u, 1u, 9u, 10u, 1987u, 2147483647u,
                                      2147483648u, 4294967294u, 4294967295u};
    switch (pick(0, 2)) {
      case 0: return kEdges[pick(0, sizeof kEdges / sizeof kEdges[0] - 1)];
      case 1: return static_cast<unsigned>(pick(0, 3000));
      default: return static_cast<unsigned>(rng_());
    }
  }

  // A defaulted text field: typed, or a blank line that takes the default.
  void text_field(std::string& lines, std::string& value, const char* def) {
    if (pick(0, 5) == 0) {
      lines += std::string(pick(0, 2), ' ') + "\n";
      value = def;
    } else {
      value = text();
      lines += value + "\n";
    }
  }

  void number_field(std::string& lines, unsigned& value, unsigned def) {
    if (pick(0, 5) == 0) {
      lines += "\n";
      value = def;
    } else {
      value = number();
      lines += std::to_string(value) + "\n";
    }
  }

  // The lines of one random record after its tag, and what they read as.
  Expected record(std::string& lines) {
    Expected e;
    switch (pick(0, 2)) {
      case 0: e.tag = "BOOK"; e.kind = "Book"; break;
      case 1: e.tag = "PAINTING"; e.kind = "Painting"; break;
      default: e.tag = "VIDEO"; e.kind = "Video"; break;
    }
    e.title = text();
    lines += e.title + "\n";
    text_field(lines, e.author, "Ilvar Sentrow");
    text_field(lines, e.rating, "GENERAL");
    switch (pick(0, 2)) {
      case 0: lines += "\n"; e.available = true; break;
      case 1: lines += "AVAILABLE\n"; e.available = true; break;
      default: lines += "CHECKED_OUT\n"; e.available = false; break;
    }
    if (e.kind == "Book") {
      text_field(lines, e.text5, "qvx");
      text_field(lines, e.text6, "12345678901");
      number_field(lines, e.n1, 1987);
      number_field(lines, e.n2, 1208);
    } else if (e.kind == "Painting") {
      text_field(lines, e.text5, "China");
      number_field(lines, e.n1, 175);
      number_field(lines, e.n2, 38);
    } else {
      text_field(lines, e.text5, "Duck");
      number_field(lines, e.n1, 1987);
      number_field(lines, e.n2, 50);
    }
    return e;
  }

  bool coin() { return pick(0, 1) == 1; }
  size_t pick(size_t lo, size_t hi) {
    return std::uniform_int_distribution<size_t>(lo, hi)(rng_);
  }

 private:
  std::mt19937 rng_;
};

void load(Library& lib, const std::string& text) {
  std::istringstream in(text);
  do lib.read_item(in);
  while (in);
}

std::string save(const Library& lib) {
  std::ostringstream out;
  for (const Library_item& item : lib.contents()) item.record()->write(out);
  return out.str();
}

void expect_fields(const Medium& r, const Expected& e) {
  EXPECT_EQ(r.kind(), e.kind);
  EXPECT_EQ(r.title(), e.title);
  EXPECT_EQ(r.author(), e.author);
  EXPECT_EQ(r.rating(), e.rating);
  EXPECT_EQ(r.available(), e.available);
  if (e.kind == "Book") {
    EXPECT_EQ(r.publisher(), e.text5);
    EXPECT_EQ(r.isbn(), e.text6);
    EXPECT_EQ(r.year(), e.n1);
    EXPECT_EQ(r.pages(), e.n2);
  } else if (e.kind == "Painting") {
    EXPECT_EQ(r.country(), e.text5);
    EXPECT_EQ(r.length(), e.n1);
    EXPECT_EQ(r.width(), e.n2);
  } else {
    EXPECT_EQ(r.producer(), e.text5);
    EXPECT_EQ(r.year(), e.n1);
    EXPECT_EQ(r.duration(), e.n2);
  }
}

class RoundTripTest : public testing::TestWithParam<unsigned> {};

TEST_P(RoundTripTest, SavedCatalogueLoadsBackToTheSameRecordsAndBytes) {
  Generator gen(GetParam());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A loose hand-made file of random records: its records are read through
    // every reader, with blank lines taking defaults.
    std::vector<Expected> expected;
    std::string source;
    const size_t count = gen.pick(0, 25);
    for (size_t i = 0; i < count; ++i) {
      std::string lines;
      Expected e = gen.record(lines);
      source += e.tag + "\n" + lines + std::string(gen.pick(0, 2), '\n');
      expected.push_back(e);
    }

    CoutCapture cap;
    Library first;
    load(first, source);
    ASSERT_EQ(first.contents().size(), expected.size());
    const std::string saved = save(first);

    Library second;
    load(second, saved);
    ASSERT_EQ(second.contents().size(), expected.size());
    size_t i = 0;
    for (const Library_item& item : second.contents()) {
      SCOPED_TRACE("record " + std::to_string(i));
      expect_fields(*item.record(), expected[i++]);
    }
    EXPECT_EQ(save(second), saved);
    EXPECT_EQ(cap.text(), "");  // no reader refused anything
  }
}

// A record whose title the end of the file cut off would be saved with a
// blank title and read back as something else, so it is not added; a record
// cut short after its title is.
TEST(LoadTest, OnlyRecordsWithATitleAreAdded) {
  const struct {
    const char* file;
    size_t items;
  } cases[] = {
      {"BOOK", 0},
      {"BOOK\n", 0},
      {"VIDEO\n   \n", 0},
      {"PAINTING extra\n\n\n", 0},
      {"BOOK\nT", 1},
      {"VIDEO\nV\n\n\n\n\n\n\nBOOK\n", 1},
      {"book\nT\n\n\n\n\n\n\n\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.file)));
    CoutCapture cap;
    Library lib;
    load(lib, c.file);
    EXPECT_EQ(lib.contents().size(), c.items);
    for (const Library_item& item : lib.contents())
      EXPECT_FALSE(item.record()->title().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RoundTripTest,
                         testing::Values(1u, 2u, 3u, 42u, 1987u, 20240601u));

}  // namespace
