/*
 * Checks how an item gets its record from a stream, and how its handle shares, replaces and frees
 * that record. The reading tests compare the kind, the title and the text left in the stream, and
 * capture standard output to see that only a prompted read writes there. The ownership tests count
 * a record's holders and use Probe to see when it is destroyed.
 */
#include "library/library_item.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "records/book.h"
#include "support/test_support.h"

namespace {

// A record that counts its destructions.
class Probe : public Medium {
 public:
  // The counter is borrowed and written in the destructor, so each test declares it before the
  // items, which then go first.
  explicit Probe(int* deaths) : deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }

 private:
  int* deaths_;
};

// The number of handles of the item's record, less the one record() returns.
size_t holders(const Library_item& item) { return item.record().TEST_count() - 1; }

// A BOOK takes eight lines after its tag line and the other two kinds seven, so a reader that took
// one too many or too few would change `rest`. The last case ends right after the title and still
// gives a record.
TEST(LibraryItemTest, TagsBuildTheirKindFromTheFollowingLines) {
  const struct {
    const char* input;
    const char* kind;
    const char* title;
    const char* rest;
  } cases[] = {
      {"BOOK\nT\nA\nR\n\nP\nI\n1\n2\nnext", "Book", "T", "next"},
      {"\n\n  BOOK extra words\nT\n\n\n\n\n\n\n\nnext", "Book", "T", "next"},
      {"PAINTING\n畫\n\n\n\n\n\n\nnext", "Painting", "畫", "next"},
      {"\tVIDEO\r\nV\n\n\n\n\n\n\nnext", "Video", "V", "next"},
      {"VIDEO\nV", "Video", "V", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    std::istringstream in(c.input);
    CoutCapture cap;
    Library_item item(in, false);
    EXPECT_EQ(item.kind_name(), c.kind);
    EXPECT_EQ(item.record()->title(), c.title);
    EXPECT_EQ(rest_of(in), c.rest);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(holders(item), 1u);
  }
}

// Only the word itself goes: the blank after it is still in the stream, which stays good, so a
// caller can read on from there.
TEST(LibraryItemTest, AnyOtherWordIsConsumedAloneAndReadsNothing) {
  for (const char* word : {"book", "Book", "BOOKS", "XVIDEO", "Painting", "1"}) {
    SCOPED_TRACE(word);
    std::istringstream in("  " + std::string(word) + " rest\nT\n");
    CoutCapture cap;
    Library_item item(in, false);
    EXPECT_EQ(item.kind_name(), "");
    EXPECT_EQ(item.record()->title(), "");
    EXPECT_TRUE(in.good());
    EXPECT_EQ(rest_of(in), " rest\nT\n");
    EXPECT_EQ(cap.text(), "");
  }
}

TEST(LibraryItemTest, NoWordLeftLeavesTheStreamFailedAndTheItemBare) {
  for (const char* input : {"", " \n\n\t "}) {
    SCOPED_TRACE(testing::PrintToString(std::string(input)));
    std::istringstream in(input);
    Library_item item(in, false);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(item.kind_name(), "");
  }
}

TEST(LibraryItemTest, PromptAsksForTheKindBeforeReading) {
  std::istringstream in("nothing\n");
  CoutCapture cap;
  Library_item item;
  item.TEST_read(in, true);
  EXPECT_EQ(cap.text(), "輸入物品的類別:");
  EXPECT_EQ(item.kind_name(), "");

  std::istringstream empty("");
  Library_item again;
  std::istream& returned = again.TEST_read(empty, true);
  EXPECT_EQ(&returned, &empty);
  // The capture runs on from the first read, hence the question twice; it is asked even when the
  // stream has nothing to read.
  EXPECT_EQ(cap.text(), "輸入物品的類別:輸入物品的類別:");
}

TEST(LibraryItemTest, ReadReplacesTheRecordAndReleasesTheOldOne) {
  int deaths = 0;
  Library_item item;
  item = Ptr<Medium>(new Probe(&deaths));
  std::istringstream in("BOOK\nT\n\n\n\n\n\n\n\n");
  item.TEST_read(in, false);
  // The item was the Probe's only holder, so taking the new record destroys it at once.
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(item.kind_name(), "Book");
  EXPECT_EQ(holders(item), 1u);
}

TEST(LibraryItemTest, CopiesShareTheRecordWhichOutlivesTheOriginal) {
  std::istringstream in("BOOK\n水滸傳\n\n\n\n\n\n\n\n");
  Library_item* original = new Library_item(in, false);
  Library_item copy(*original);
  EXPECT_TRUE(copy.holds_same_record(*original));
  EXPECT_EQ(holders(copy), 2u);
  Library_item assigned;
  assigned = copy;
  // `assigned` lets go of its own bare Medium and joins the other two; deleting `original` then
  // takes the count from 3 back to 2.
  EXPECT_EQ(holders(copy), 3u);
  delete original;
  EXPECT_EQ(holders(copy), 2u);
  EXPECT_EQ(copy.record()->title(), "水滸傳");
  EXPECT_EQ(assigned.kind_name(), "Book");
}

TEST(LibraryItemTest, TheLastHolderDeletesTheRecordExactlyOnce) {
  int deaths = 0;
  {
    Library_item a;
    a = Ptr<Medium>(new Probe(&deaths));
    {
      Library_item b(a);
      Library_item c;
      c = b;
      EXPECT_EQ(holders(a), 3u);
    }
    // `b` and `c` have gone and `a` still holds the record; only the end of the outer block
    // destroys it.
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(holders(a), 1u);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(LibraryItemTest, SelfAssignmentAndItsOwnHandleChangeNothing) {
  int deaths = 0;
  Library_item item;
  item = Ptr<Medium>(new Probe(&deaths));
  Library_item& alias = item;
  item = alias;
  EXPECT_EQ(holders(item), 1u);
  // record() returns a second handle for the length of the statement, so the count rises to 2 and
  // falls back to 1.
  item = item.record();
  EXPECT_EQ(holders(item), 1u);
  EXPECT_EQ(deaths, 0);
}

TEST(LibraryItemTest, AssignmentFromAHandleSharesThatRecord) {
  Ptr<Medium> search(new Book);
  Library_item item;
  Library_item copy(item);
  item = search;
  // The two holders are `search` and `item`; the count is read from `search` directly, with no
  // temporary handle to subtract.
  EXPECT_EQ(search.TEST_count(), 2u);
  EXPECT_TRUE(item.record().same_object(search));
  EXPECT_EQ(item.kind_name(), "Book");
  EXPECT_EQ(copy.kind_name(), "");  // the copy keeps the bare record
  EXPECT_EQ(holders(copy), 1u);
}

}  // namespace
