// The catalogue's own operations, apart from any front end: reading the data
// file's records, adding, finding, removing, replacing, saving, and which of
// them count as unsaved changes.
#include "library/library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "search/search_records.h"
#include "support/temp_file.h"
#include "support/test_support.h"

namespace {

// The titles of `items`, in order, each followed by a blank.
template <class Items>
std::string titles(const Items& items) {
  std::string text;
  for (const Library_item& item : items) text += item.record()->title() + " ";
  return text;
}

// The catalogue in the form a save writes it.
std::string saved_form(const Library& m) {
  std::ostringstream out;
  for (const Library_item& item : m.contents()) item.record()->write(out);
  return out.str();
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(LibraryTest, ReadItemKeepsRecordsOfAKnownKindWithATitleAsNoChange) {
  const struct {
    const char* data;
    const char* titles;
  } cases[] = {
      {"BOOK\nT\nA\nR\nAVAILABLE\nP\nI\n1\n2\n\nVIDEO\nV\n", "T V "},
      {"stray words\nPAINTING\nP\n", "P "},
      {"BOOK\nT\n\nBOOK", "T "},  // the input ends before the last title
      {"BOOKS\nT\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.data)));
    Library m;
    std::istringstream in(c.data);
    CoutCapture quiet;
    while (m.read_item(in)) {
    }
    EXPECT_EQ(titles(m.contents()), c.titles);
    EXPECT_FALSE(m.has_unsaved_changes());
  }
}

TEST(LibraryTest, AddTakesWhatReadItemKeepsAndCountsItAsAChange) {
  Library m;
  EXPECT_FALSE(m.add(Library_item()));  // a bare Medium
  std::istringstream untitled("BOOK\n");
  EXPECT_FALSE(m.add(Library_item(untitled, false)));
  EXPECT_FALSE(m.has_unsaved_changes());
  EXPECT_TRUE(m.contents().empty());
  EXPECT_TRUE(m.add(book("a")));
  EXPECT_TRUE(m.add(video("b")));
  EXPECT_EQ(titles(m.contents()), "a b ");
  EXPECT_TRUE(m.has_unsaved_changes());
}

TEST(LibraryTest, AddItemReadsOneRecordFromAStream) {
  Library m;
  std::istringstream in("BOOKS\nBOOK\nT\nA\nR\nAVAILABLE\nP\nI\n1\n2\n\nVIDEO\n");
  CoutCapture quiet;
  EXPECT_TRUE(m.add_item(in, false));  // a word that is no tag: nothing
  EXPECT_FALSE(m.has_unsaved_changes());
  EXPECT_TRUE(m.add_item(in, false));
  EXPECT_EQ(titles(m.contents()), "T ");
  EXPECT_TRUE(m.has_unsaved_changes());
  EXPECT_FALSE(m.add_item(in, false));  // the input ends before the title
  EXPECT_EQ(titles(m.contents()), "T ");
  EXPECT_EQ(quiet.text(), "");
}

TEST(LibraryTest, FindGivesCopiesOfTheMatchesInOrder) {
  Library m;
  for (const Library_item& item :
       {book("a", "X"), painting("p", "X"), book("b", "Y"), book("c", "X"), video("v", "X")})
    m.add(item);
  Library_item search;
  search = Ptr<Medium>(new_search_record(kBook));
  const std::vector<Library_item> books = m.find(search);
  EXPECT_EQ(titles(books), "a b c ");
  // Each copy shares its record with the item it copies.
  ASSERT_EQ(books.size(), 3u);
  EXPECT_TRUE(books[0].holds_same_record(m.contents().front()));

  std::istringstream author("X\n");
  CoutCapture questions;
  search.record()->read_author(author, false);
  EXPECT_EQ(titles(m.find(search)), "a c ");
}

// Saves `m` into `folder`, so that it has no unsaved changes.
void save_into(Library& m, const TempFolder& folder) {
  std::string reason;
  ASSERT_TRUE(m.save(folder.path() + "/saved.txt", &reason)) << reason;
  ASSERT_FALSE(m.has_unsaved_changes());
}

// A removal and a replacement find the item by its record, not by its
// fields: of two equal books, the one picked is the one that goes.
TEST(LibraryTest, RemoveAndReplaceTakeTheVeryRecord) {
  TempFolder folder("library_test_");
  Library m;
  const Library_item first = book("twin"), second = book("twin"), other = book("other");
  for (const Library_item& item : {first, second, other}) m.add(item);
  save_into(m, folder);

  EXPECT_TRUE(m.remove(second));
  ASSERT_EQ(m.contents().size(), 2u);
  EXPECT_TRUE(m.contents().front().holds_same_record(first));
  EXPECT_TRUE(m.has_unsaved_changes());
  EXPECT_FALSE(m.remove(second));  // no item holds it any more
  EXPECT_FALSE(m.remove(book("twin")));

  save_into(m, folder);
  const Library_item changed = book("changed");
  EXPECT_TRUE(m.replace(first, changed.record()));
  EXPECT_EQ(titles(m.contents()), "changed other ");
  EXPECT_TRUE(m.contents().front().holds_same_record(changed));
  EXPECT_EQ(first.record()->title(), "twin");  // the old record as it was
  EXPECT_TRUE(m.has_unsaved_changes());
}

TEST(LibraryTest, ReplaceRefusesWhatAddWouldRefuseAndRecordsItDoesNotHold) {
  TempFolder folder("library_test_");
  Library m;
  const Library_item held = book("held");
  m.add(held);
  save_into(m, folder);
  std::istringstream untitled("BOOK\n");
  for (const Ptr<Medium>& changed :
       {Ptr<Medium>(new Medium), Library_item(untitled, false).record()}) {
    EXPECT_FALSE(m.replace(held, changed));
  }
  EXPECT_FALSE(m.replace(book("held"), book("new").record()));
  EXPECT_EQ(titles(m.contents()), "held ");
  EXPECT_TRUE(m.contents().front().holds_same_record(held));
  EXPECT_FALSE(m.has_unsaved_changes());
}

TEST(LibraryTest, ASaveWritesEveryItemOrSaysWhyNot) {
  TempFolder folder("library_test_");
  Library m;
  m.add(book("a"));
  m.add(painting("p"));
  std::string reason;
  EXPECT_FALSE(m.save(folder.path() + "/no such folder/out.txt", &reason));
  EXPECT_NE(reason, "");
  EXPECT_TRUE(m.has_unsaved_changes());

  reason.clear();
  const std::string path = folder.path() + "/out.txt";
  ASSERT_TRUE(m.save(path, &reason)) << reason;
  EXPECT_EQ(reason, "");
  EXPECT_EQ(file_bytes(path), saved_form(m));
  EXPECT_FALSE(m.has_unsaved_changes());
}

// The load keeps the data file's stamp: the save then refuses to replace a
// data file that another program has changed since.
TEST(LibraryTest, TheLoadNamesItsRefusalsAndKeepsTheDataFilesStamp) {
  TempFolder folder("library_test_");
  const std::string path = folder.path() + "/data.txt";
  const std::string data = "BOOK\nT\nA\nR\nLOST\nAVAILABLE\nP\nI\n1\n2\n\nVIDEO\nV\n";
  std::ofstream(path, std::ios::binary) << data;
  auto file = std::make_shared<files::InputFile>();
  ASSERT_TRUE(file->open(path, nullptr));
  Library m;
  std::string refusals;
  NoLoadProgress progress;
  {
    CoutCapture out;
    m.load(
        file,
        [&refusals](std::uint64_t line, std::string_view question) {
          refusals += std::to_string(line) + ": " + std::string(question) + "\n";
        },
        progress);
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_EQ(refusals, "5: 輸入狀態（默認值為“AVAILABLE”）:\n");
  EXPECT_EQ(titles(m.contents()), "T V ");
  EXPECT_FALSE(m.has_unsaved_changes());
  EXPECT_TRUE(m.loaded_data_file().valid);

  std::ofstream(path, std::ios::binary | std::ios::trunc) << "BOOK\nanother program's\n";
  std::string reason;
  EXPECT_FALSE(m.save(path, &reason));
  EXPECT_NE(reason, "");
  EXPECT_EQ(file_bytes(path), "BOOK\nanother program's\n");
  ASSERT_TRUE(m.save(folder.path() + "/elsewhere.txt", &reason)) << reason;
}

}  // namespace
