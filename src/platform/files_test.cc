// The files' contract, on every platform alike: reading the data file and
// stretches of it, saving over a file or to a new name whole or not at all,
// the refusals, the data file changed since the load, and two saves at
// once. What only one platform has is its own test's: modes and links in
// files_posix_test.cc, device names, read-only files, access lists and
// Chinese names in files_win32_test.cc.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "support/temp_file.h"
#include "support/worded_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kChanged =
    ": another program replaced or changed this data file since it was loaded; it is kept as "
    "it is (save under another name)";

// The entries under a folder (names relative to it, with '/'), with what
// they are and hold: a folder, a symbolic link and its target, or a file and
// its bytes.
std::map<std::string, std::string> entries(const fs::path& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).generic_string();
    if (entry.is_symlink())
      found[name] = "link to " + fs::read_symlink(entry.path()).generic_string();
    else if (entry.is_directory())
      found[name] = "folder";
    else
      found[name] = "file: " + read_file(entry.path());
  }
  return found;
}

// The same with each file's permissions (on Windows, its read-only mark),
// to tell that nothing under the folder changed at all.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> found = entries(dir);
  for (auto& [name, what] : found) {
    const fs::file_status status = fs::symlink_status(dir / name);
    what += " (" + std::to_string(static_cast<int>(status.permissions())) + ")";
  }
  return found;
}

// Bytes that differ from offset to offset, so that a read from the wrong
// place shows.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('A' + (i * 7 + i / 251) % 53);
  return bytes;
}

// Everything a FileReader gives, read through a stream.
std::string read_all(files::FileReader* reader) {
  std::istream in(reader);
  std::string bytes;
  char c;
  while (in.get(c)) bytes += c;
  return bytes;
}

// What the load saw of `path`, as the shell keeps it for the save.
files::FileStamp stamp_of(const std::string& path) {
  files::InputFile file;
  EXPECT_TRUE(file.open(path, nullptr)) << path;
  return file.stamp();
}

// Another program's version put at `path` as a save puts it: written beside
// it, then renamed over it; on Windows with ReplaceFileW, since a plain
// rename over a file that is open is refused there.
void put_their_version(const fs::path& path, const std::string& contents) {
  const fs::path theirs = path.parent_path() / "theirs.tmp";
  write_file(theirs, contents);
#ifdef _WIN32
  ASSERT_TRUE(ReplaceFileW(path.wstring().c_str(), theirs.wstring().c_str(), nullptr, 0, nullptr,
                           nullptr))
      << GetLastError();
#else
  fs::rename(theirs, path);
#endif
}

// The working folder is `dir` for the lifetime of the object.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// A folder of the test's own in the system's temporary folder.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    for (int tries = 0; tries < 100 && dir_.empty(); ++tries) {
      const fs::path dir = fs::temp_directory_path() / ("tavrik-files-" + std::to_string(random()));
      if (fs::create_directory(dir)) dir_ = dir;
    }
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A name under the test's folder, as the program is given it.
  std::string at(const std::string& name) const { return dir_.string() + "/" + name; }
  // The same, for the test's own look at it.
  fs::path path(const std::string& name) const { return dir_ / fs::path(name); }

  // Runs a replacement that must fail with `reason` and checks that nothing
  // under the folder changed: no temporary file left, every byte as before.
  void expect_refused(const std::string& name, const std::string& reason) {
    SCOPED_TRACE(name);
    const auto before = snapshot(dir_);
    std::string why;
    EXPECT_FALSE(worded::replace_file(name, writes("NEW CONTENTS\n"), &why));
    EXPECT_EQ(why, reason);
    EXPECT_EQ(snapshot(dir_), before);
  }

  // A name a save may be given, and the name its reasons give.
  struct Name {
    std::string given, shown;
  };

  // Other names that lead to the file sub/data.txt, beside sub/data.txt and
  // sub/../sub/data.txt: on POSIX systems a symbolic link to it, made here
  // (reasons name the file it leads to); on Windows its name with
  // backslashes and in capitals.
  std::vector<Name> other_names_of_sub_data() const {
#ifdef _WIN32
    return {{at("sub\\data.txt"), at("sub\\data.txt")},
            {at("sub\\..\\sub\\data.txt"), at("sub\\..\\sub\\data.txt")},
            {at("SUB\\DATA.TXT"), at("SUB\\DATA.TXT")}};
#else
    fs::create_symlink("sub/data.txt", path("link"));
    return {{at("link"), at("sub/data.txt")}};
#endif
  }

  fs::path dir_;
};

TEST_F(FilesTest, ReadsTheWholeFileAndStretchesOfIt) {
  const std::string contents = patterned(300000);
  write_file(path("data.txt"), contents);
  auto file = std::make_shared<files::InputFile>();
  std::string error;
  ASSERT_TRUE(worded::open(*file, at("data.txt"), &error)) << error;
  EXPECT_TRUE(file->is_open());
  EXPECT_TRUE(file->is_regular());
  EXPECT_EQ(file->size(), contents.size());

  const struct {
    std::uint64_t at;
    std::size_t count, expected;
  } reads[] = {{0, 300000, 300000}, {1, 10, 10},           {123457, 70000, 70000},
               {299995, 100, 5},    {300000, 10, 0},       {1000000, 10, 0},
               {0, 0, 0},           {4294967296ull, 10, 0}};
  for (const auto& read : reads) {
    SCOPED_TRACE(read.at);
    std::string bytes;
    ASSERT_TRUE(worded::read_at(*file, read.at, read.count, &bytes, &error)) << error;
    EXPECT_EQ(bytes, read.at < contents.size() ? contents.substr(read.at, read.expected) : "");
  }

  const struct {
    std::uint64_t begin, end;
  } stretches[] = {{0, files::FileReader::kToEnd},
                   {12345, 200000},
                   {299990, files::FileReader::kToEnd},
                   {100, 100},
                   {0, 1}};
  for (const auto& stretch : stretches) {
    SCOPED_TRACE(stretch.begin);
    files::FileReader reader(file, 4096, stretch.begin, stretch.end);
    EXPECT_EQ(reader.position(), stretch.begin);
    const std::uint64_t end = stretch.end < contents.size() ? stretch.end : contents.size();
    EXPECT_EQ(read_all(&reader), contents.substr(stretch.begin, end - stretch.begin));
    EXPECT_EQ(reader.position(), end);
  }
}

TEST_F(FilesTest, SeveralReadersReadTheFileAtOnce) {
  const std::string contents = patterned(1 << 20);
  write_file(path("data.txt"), contents);
  auto file = std::make_shared<files::InputFile>();
  ASSERT_TRUE(file->open(at("data.txt"), nullptr));
  std::shared_ptr<const files::InputFile> shared = file;

  // Each reader reads its own pieces, all of them starting together, with
  // buffers small enough that their reads interleave.
  constexpr int kReaders = 8;
  constexpr std::size_t kPiece = (1 << 20) / kReaders;
  std::vector<std::string> read(kReaders);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kReaders) std::this_thread::yield();
      files::FileReader reader(shared, 1000, i * kPiece, (i + 1) * kPiece);
      read[i] = read_all(&reader);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kReaders; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(read[i] == contents.substr(i * kPiece, kPiece));
  }
}

TEST_F(FilesTest, AFileRenamedOverTheNameAfterTheOpenIsNotSeen) {
  // What another program or this one does to put a new version at a name.
  const struct {
    const char* what;
    std::function<void()> put;
  } versions[] = {
      {"another program's", [this] { put_their_version(path("data.txt"), "THEIR VERSION\n"); }},
      {"this program's save",
       [this] {
         std::string reason;
         ASSERT_TRUE(worded::replace_file(at("data.txt"), writes("THEIR VERSION\n"), &reason))
             << reason;
       }},
  };
  for (const auto& version : versions) {
    SCOPED_TRACE(version.what);
    write_file(path("data.txt"), "OLD\n");
    auto file = std::make_shared<files::InputFile>();
    ASSERT_TRUE(file->open(at("data.txt"), nullptr));
    version.put();
    EXPECT_EQ(read_file(path("data.txt")), "THEIR VERSION\n");
    std::string bytes;
    ASSERT_TRUE(file->read_at(0, 100, &bytes, nullptr));
    EXPECT_EQ(bytes, "OLD\n");
    {
      files::FileReader reader(file, 16);
      EXPECT_EQ(read_all(&reader), "OLD\n");
    }
    // The old file goes with the last handle to it.
    file.reset();
    EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{
                                 {"data.txt", "file: THEIR VERSION\n"}}));
  }
}

// Only a file can be a data file; a name with nothing at it opens nothing.
TEST_F(FilesTest, OpeningAnythingButAFileFails) {
  fs::create_directory(path("folder"));
  write_file(path("file"), "x");
  const struct {
    std::string path, reason;
  } cases[] = {
      {dir_.string(), "Is a directory"},
      {at("folder"), "Is a directory"},
      {at("folder/"), "Is a directory"},
      {at("missing"), "No such file or directory"},
      {at("missing/file"), "No such file or directory"},
      {std::string(), "No such file or directory"},
  };
  for (const auto& c : cases) expect_open_refused(c.path, c.reason);
  for (const std::string& name : {at("file"), at("folder/../file")}) expect_opens(name, 1);
}

TEST_F(FilesTest, ReplaceFileWritesTheWholeContents) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + " 標題\n";
  const std::string contents[] = {"", "BOOK\n紅樓夢\n", big};
  for (const bool existing : {false, true}) {
    for (const std::string& text : contents) {
      SCOPED_TRACE(std::to_string(existing) + " " + std::to_string(text.size()));
      if (existing) write_file(path("data.txt"), "old bytes that are longer than the new ones\n");
      std::string reason;
      ASSERT_TRUE(worded::replace_file(at("data.txt"), writes(text), &reason)) << reason;
      EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"data.txt", "file: " + text}}));
      fs::remove(path("data.txt"));
    }
  }

  // Large blocks between small writes keep their place.
  std::string mixed;
  const auto mix = [&big, &mixed](std::ostream& out) {
    for (std::size_t size : {std::size_t{5}, big.size(), std::size_t{70000}, std::size_t{1},
                             std::size_t{65536}, std::size_t{65535}, big.size()}) {
      out.write(big.data(), static_cast<std::streamsize>(size));
      out.put('|');
      mixed.append(big, 0, size);
      mixed += '|';
    }
  };
  ASSERT_TRUE(files::replace_file(at("mixed.txt"), mix, nullptr));
  EXPECT_EQ(read_file(path("mixed.txt")), mixed);
}

// A bare name, as typed at the save question, is a file of the working
// folder: new, existing, and made by create_file; and so is a name with
// forward slashes.
TEST_F(FilesTest, BareNamesAreInTheWorkingFolder) {
  write_file(path("old.txt"), "old\n");
  std::string why_new, why_old, why_made;
  bool replaced, replaced_old;
  files::Created created;
  {
    const WorkingFolder working(dir_);
    replaced = worded::replace_file("plain.txt", writes("one\n"), &why_new);
    replaced_old = worded::replace_file("old.txt", writes("three\n"), &why_old);
    created = worded::create_file("copy.save", writes("two\n"), &why_made);
  }
  std::string slashed = at("old.txt"), why_slashed;
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  EXPECT_TRUE(worded::replace_file(slashed, writes("four\n"), &why_slashed)) << why_slashed;
  EXPECT_TRUE(replaced) << why_new;
  EXPECT_TRUE(replaced_old) << why_old;
  EXPECT_EQ(created, files::Created::kCreated) << why_made;
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"plain.txt", "file: one\n"},
                                                                {"old.txt", "file: four\n"},
                                                                {"copy.save", "file: two\n"}}));
}

TEST_F(FilesTest, WriterThatThrowsLeavesTheOldContents) {
  write_file(path("data.txt"), "old data\n");
  const auto before = snapshot(dir_);
  const auto throwing = [](std::ostream& out) {
    out << std::string(100000, 'x');
    throw std::runtime_error("writer failed");
  };
  for (const char* name : {"data.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(files::replace_file(at(name), throwing, nullptr), std::runtime_error);
    EXPECT_EQ(snapshot(dir_), before);
  }
  EXPECT_THROW(files::create_file(at("copy.txt"), throwing, nullptr), std::runtime_error);
  EXPECT_EQ(snapshot(dir_), before);
}

// Folders, and names that are no file of a folder that exists, are refused,
// and nothing is written.
TEST_F(FilesTest, TargetsThatCannotBeReplacedAreLeftAlone) {
  fs::create_directory(path("folder"));
  write_file(path("folder/inside.txt"), "inside\n");
  write_file(path("data.txt"), "old data\n");
  const struct {
    std::string path, reason;
  } cases[] = {
      {at("folder"), at("folder") + ": Is a directory"},
      {at("folder/"), at("folder/") + ": Is a directory"},
      {at("folder/."), at("folder/.") + ": Is a directory"},
      {at("data.txt/"), at("data.txt/") + ": Is a directory"},
      {at("missing/data.txt"), at("missing") + ": No such file or directory"},
  };
  for (const auto& c : cases) expect_refused(c.path, c.reason);
  EXPECT_EQ(read_file(path("folder/inside.txt")), "inside\n");
  EXPECT_EQ(read_file(path("data.txt")), "old data\n");
}

TEST_F(FilesTest, StampsTellFilesApart) {
  fs::create_directory(path("sub"));
  write_file(path("sub/data.txt"), "BOOK\nT\n");
  write_file(path("sub/other.txt"), "BOOK\nT\n");
  // Another spelling of the data file's name, and the last part it gives.
#ifdef _WIN32
  const std::string again_name = at("sub\\..\\sub\\DATA.TXT"), again_base = "DATA.TXT";
#else
  const std::string again_name = at("sub/../sub/data.txt"), again_base = "data.txt";
#endif
  const files::FileStamp data = stamp_of(at("sub/data.txt"));
  const files::FileStamp again = stamp_of(again_name);
  const files::FileStamp other = stamp_of(at("sub/other.txt"));
  ASSERT_TRUE(data.valid);
  EXPECT_EQ(data.size, 7u);
  EXPECT_EQ(data.base, "data.txt");
  EXPECT_EQ(again.base, again_base);
  EXPECT_EQ(std::make_tuple(again.device, again.inode, again.size, again.modified_ns),
            std::make_tuple(data.device, data.inode, data.size, data.modified_ns));
  EXPECT_EQ(std::make_tuple(other.device, other.folder_device, other.folder_inode),
            std::make_tuple(data.device, data.folder_device, data.folder_inode));
  EXPECT_NE(other.inode, data.inode);
}

// A data file that another program replaced or changed after the load is
// kept: under its own name or any other that leads to it. Untouched, it is
// replaced as any file is.
TEST_F(FilesTest, ADataFileChangedSinceTheLoadIsKept) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
  } changes[] = {
      {"replaced by a rename",
       [this](const fs::path& data) {
         write_file(path("theirs.tmp"), "THEIR VERSION\n");
         fs::rename(path("theirs.tmp"), data);
       }},
      {"appended to",
       [](const fs::path& data) { std::ofstream(data, std::ios::binary | std::ios::app) << "MORE\n"; }},
      {"rewritten at the same size",
       [](const fs::path& data) {
         const auto loaded_at = fs::last_write_time(data);
         write_file(data, "BOOK\nX\n");
         // A modification time that surely differs from the load's.
         fs::last_write_time(data, loaded_at - std::chrono::hours(24 * 400));
       }},
  };
  fs::create_directory(path("sub"));
  std::vector<Name> names = {{at("sub/data.txt"), at("sub/data.txt")},
                             {at("sub/../sub/data.txt"), at("sub/../sub/data.txt")}};
  const std::vector<Name> others = other_names_of_sub_data();
  names.insert(names.end(), others.begin(), others.end());
  for (const auto& change : changes) {
    for (const auto& [name, shown] : names) {
      SCOPED_TRACE(std::string(change.what) + ", saved as " + name);
      write_file(path("sub/data.txt"), "BOOK\nT\n");
      const files::FileStamp loaded = stamp_of(at("sub/data.txt"));
      change.change(path("sub/data.txt"));
      const auto before = snapshot(dir_);
      std::string reason;
      EXPECT_FALSE(worded::replace_file(name, writes("MINE\n"), &reason, &loaded));
      EXPECT_EQ(reason, shown + kChanged);
      EXPECT_EQ(snapshot(dir_), before);
      // Another name saves.
      EXPECT_TRUE(worded::replace_file(at("other.txt"), writes("MINE\n"), &reason, &loaded))
          << reason;
      fs::remove(path("other.txt"));
    }
  }
  for (const auto& [name, shown] : names) {
    SCOPED_TRACE(name);
    write_file(path("sub/data.txt"), "BOOK\nT\n");
    const files::FileStamp loaded = stamp_of(at("sub/data.txt"));
    std::string reason;
    EXPECT_TRUE(worded::replace_file(name, writes("MINE\n"), &reason, &loaded)) << reason;
    EXPECT_EQ(read_file(path("sub/data.txt")), "MINE\n");
  }
}

// The data file is looked at again once the new contents are written: a
// version put in place while they were being written is kept too.
TEST_F(FilesTest, ADataFileReplacedDuringTheSaveIsKept) {
  write_file(path("data.txt"), "BOOK\nT\n");
  const files::FileStamp loaded = stamp_of(at("data.txt"));
  const auto theirs_in_place = [this](std::ostream& out) {
    out << std::string(100000, 'm');
    write_file(path("theirs.tmp"), "THEIR VERSION\n");
    fs::rename(path("theirs.tmp"), path("data.txt"));
  };
  files::Failure failure;
  EXPECT_FALSE(files::replace_file(at("data.txt"), theirs_in_place, &failure, &loaded));
  EXPECT_EQ(failure.kind, files::Failure::Kind::kChangedSinceLoad);
  EXPECT_EQ(failure.name, at("data.txt"));
  EXPECT_EQ(entries(dir_),
            (std::map<std::string, std::string>{{"data.txt", "file: THEIR VERSION\n"}}));
}

// A new file is made only under a free name, with everything written; a
// name already in use, or taken while the file is written, is left as it
// is.
TEST_F(FilesTest, CreateFileNeverWritesOverAName) {
  std::string reason;
  ASSERT_EQ(worded::create_file(at("copy"), writes("ONE\n"), &reason), files::Created::kCreated)
      << reason;
  EXPECT_EQ(read_file(path("copy")), "ONE\n");
  fs::create_directory(path("folder"));
  for (const char* name : {"copy", "folder"}) {
    SCOPED_TRACE(name);
    const auto before = snapshot(dir_);
    EXPECT_EQ(worded::create_file(at(name), writes("TWO\n"), &reason),
              files::Created::kNameTaken);
    EXPECT_EQ(snapshot(dir_), before);
  }
  {
    const auto before = snapshot(dir_);
    reason.clear();
    EXPECT_EQ(worded::create_file(at("missing/copy"), writes("TWO\n"), &reason),
              files::Created::kFailed);
    EXPECT_EQ(reason, at("missing") + ": No such file or directory");
    EXPECT_EQ(snapshot(dir_), before);
  }

  // A name taken while the contents are being written stays as it was.
  const auto taken_meanwhile = [this](std::ostream& out) {
    out << "MINE\n";
    write_file(path("late"), "THEIRS\n");
  };
  EXPECT_EQ(worded::create_file(at("late"), taken_meanwhile, &reason),
            files::Created::kNameTaken);
  EXPECT_EQ(read_file(path("late")), "THEIRS\n");

  // A writer that throws leaves nothing.
  EXPECT_THROW(files::create_file(at("thrown"),
                                  [](std::ostream& out) {
                                    out << std::string(100000, 'x');
                                    throw std::runtime_error("writer failed");
                                  },
                                  nullptr),
               std::runtime_error);
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{
                               {"copy", "file: ONE\n"}, {"folder", "folder"},
                               {"late", "file: THEIRS\n"}}));
}

// Two saves over one data file at the same moment, from the same load: one
// saves, the other is refused as a save over a file that another program
// changed, and the file holds the one's contents whole. Round after round,
// for no round may lose a save.
using TwoSavesTest = FilesTest;

TEST_F(TwoSavesTest, OfTwoSavesOverOneDataFileOneSavesAndOneIsRefused) {
  const fs::path data = dir_ / "data.txt";
  const std::string name = data.string();
  const std::string filler(200000, 'x');
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    write_file(data, "BOOK\nT\n");
    files::FileStamp loaded;
    {
      files::InputFile file;
      ASSERT_TRUE(file.open(name, nullptr));
      loaded = file.stamp();
    }
    std::atomic<int> waiting{0};
    std::atomic<bool> go{false};
    bool saved[2] = {false, false};
    std::string reasons[2];
    std::vector<std::thread> savers;
    for (int i = 0; i < 2; ++i) {
      savers.emplace_back([&, i] {
        ++waiting;
        while (!go.load()) std::this_thread::yield();
        saved[i] = worded::replace_file(
            name, [&](std::ostream& out) { out << "SAVER " << i << filler; }, &reasons[i],
            &loaded);
      });
    }
    while (waiting.load() < 2) std::this_thread::yield();
    go = true;
    for (auto& saver : savers) saver.join();
    ASSERT_NE(saved[0], saved[1]) << reasons[0] << " / " << reasons[1];
    const int winner = saved[0] ? 0 : 1;
    EXPECT_EQ(reasons[1 - winner], name + kChanged);
    EXPECT_EQ(read_file(data), "SAVER " + std::to_string(winner) + filler);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
}

// A NUL byte ends a name for the system: a name that holds one would open,
// replace or make the file that its first part names. Each is refused, and
// that file stays as it was.
using NulInNameTest = FilesTest;

TEST_F(NulInNameTest, ANameWithANulByteIsRefusedAndTheFileBeforeItIsLeftAlone) {
  const fs::path first = dir_ / "c";
  write_file(first, "BOOK\nT\n");
  const std::string name = first.string() + std::string(1, '\0') + "x.txt";
  const std::string refusal = name + ": a file name cannot hold a NUL byte";
  const auto write = [](std::ostream& out) { out << "NEW"; };
  std::string reason;

  files::InputFile file;
  files::Failure failure;
  EXPECT_FALSE(file.open(name, &failure));
  EXPECT_EQ(failure.kind, files::Failure::Kind::kNulInName);
  EXPECT_EQ(failure.name, name);
  EXPECT_EQ(reason_of(failure), refusal);
  EXPECT_FALSE(worded::replace_file(name, write, &reason));
  EXPECT_EQ(reason, refusal);
  reason.clear();
  EXPECT_EQ(worded::create_file(name, write, &reason, 0644), files::Created::kFailed);
  EXPECT_EQ(reason, refusal);

  EXPECT_EQ(read_file(first), "BOOK\nT\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
