/*
 * Checks pictures by comparing their whole printed text, blanks and line ends included, and their
 * sizes through the TEST_ accessors. print runs a picture through operator<< into a string, and
 * lines builds one from literals. The cases go from bare lines to frames, joins and a join inside
 * a frame.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string print(const Picture& p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

Picture lines(std::vector<std::string> v) { return Picture(v); }

TEST(PictureTest, EmptyPictureHasNoRowsAndFramesToFourRows) {
  Picture empty = lines({});
  EXPECT_EQ(empty.TEST_width(), 0u);
  EXPECT_EQ(empty.TEST_height(), 0u);
  EXPECT_EQ(print(empty), "");
  // Height 0 plus 4 gives two borders and two margin rows; width 0 plus 4 leaves two blanks
  // between the asterisks.
  EXPECT_EQ(print(frame(empty)), "****\n*  *\n*  *\n****\n");
}

TEST(PictureTest, OneEmptyLineFramesToThreeInnerRows) {
  Picture one = lines({""});
  EXPECT_EQ(one.TEST_width(), 0u);
  EXPECT_EQ(one.TEST_height(), 1u);
  EXPECT_EQ(print(frame(one)), "****\n*  *\n*  *\n*  *\n****\n");
}

TEST(PictureTest, UnframedLinesPrintUnchangedWithoutTrailingBlanks) {
  EXPECT_EQ(print(lines({"ab", "abcd", ""})), "ab\nabcd\n\n");
}

TEST(PictureTest, FramePadsInnerLinesAndFramingTwiceAddsFourAgain) {
  Picture p = lines({"ab", "abcd"});
  EXPECT_EQ(print(frame(p)),
            "********\n"
            "*      *\n"
            "* ab   *\n"
            "* abcd *\n"
            "*      *\n"
            "********\n");
  // Each frame adds 4 both ways: 4 by 2 becomes 8 by 6, then 12 by 10.
  Picture twice = frame(frame(p));
  EXPECT_EQ(twice.TEST_width(), 12u);
  EXPECT_EQ(twice.TEST_height(), 10u);
  EXPECT_EQ(print(twice),
            "************\n"
            "*          *\n"
            "* ******** *\n"
            "* *      * *\n"
            "* * ab   * *\n"
            "* * abcd * *\n"
            "* *      * *\n"
            "* ******** *\n"
            "*          *\n"
            "************\n");
}

TEST(PictureTest, SideBySideFillsTheShorterSide) {
  Picture two = lines({"a", "bb"});
  Picture three = lines({"x", "y", "z"});
  // The left side has no third row, so two blanks stand in for it and keep z in its column.
  EXPECT_EQ(print(hcat(two, three)), "a x\nbby\n  z\n");
  EXPECT_EQ(hcat(two, three).TEST_width(), 3u);
  // The taller left side's third row stands alone, unpadded.
  EXPECT_EQ(print(hcat(three, two)), "xa\nybb\nz\n");
}

TEST(PictureTest, StackedNarrowRowsArePaddedOnlyInsideAFrame) {
  Picture narrow = lines({"a"});
  Picture wide = lines({"wide"});
  EXPECT_EQ(print(vcat(narrow, wide)), "a\nwide\n");
  EXPECT_EQ(print(frame(vcat(narrow, wide))),
            "********\n*      *\n* a    *\n* wide *\n*      *\n********\n");
}

TEST(PictureTest, WidthsCountBytes) {
  Picture p = lines({"新增一"});  // three GBK characters
  // This holds only while the compiled literal is GBK; in UTF-8 the same characters take 9 bytes.
  EXPECT_EQ(p.TEST_width(), 6u);
}

}  // namespace
