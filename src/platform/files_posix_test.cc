// What only POSIX systems have of the files: permission bits and the umask,
// symbolic links (followed, dangling, swapped in, or made by another user),
// FIFOs and devices, the file-size limit, the kernel's files and flock. The
// contract of every platform is files_test.cc's.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/temp_file.h"
#include "support/worded_files.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Every entry under a directory, with what it is and holds: a symbolic link
// its target, a regular file its bytes and permission bits.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    const std::string name = path.substr(dir.size());
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "directory";
    } else if (entry.is_regular_file()) {
      entries[name] = "file " + std::to_string(mode_of(path)) + ": " +
                      read_file(path);
    } else {
      entries[name] = "other";
    }
  }
  return entries;
}

// The process's file creation mask.
mode_t mode_of_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Sets the process's file creation mask for the lifetime of the object.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

class FilesPosixTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tavrik-files-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  // Runs a replacement that must fail and checks that nothing under the
  // folder changed: no temporary file left, every byte as before.
  void expect_refused(const std::string& path) {
    SCOPED_TRACE(path);
    const auto before = snapshot(dir_);
    std::string reason;
    EXPECT_FALSE(worded::replace_file(path, writes("NEW CONTENTS\n"), &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(snapshot(dir_), before);
  }

  std::string dir_;
};

TEST_F(FilesPosixTest, NewFileGetsTheContentsAndTheModeLeftByTheUmask) {
  for (mode_t mask : {022, 027, 077, 0}) {
    SCOPED_TRACE(mask);
    const std::string path = at("new" + std::to_string(mask) + ".txt");
    UmaskScope scope(mask);
    std::string reason;
    ASSERT_TRUE(worded::replace_file(path, writes("BOOK\n紅樓夢\n"), &reason))
        << reason;
    EXPECT_EQ(read_file(path), "BOOK\n紅樓夢\n");
    EXPECT_EQ(mode_of(path), 0666 & ~mask);
  }
  EXPECT_EQ(snapshot(dir_).size(), 4u);  // nothing beside the four files
}

// The read, write and execute bits stay; the set-user-ID, set-group-ID and
// sticky bits do not: the new file is the saver's, not the old one's owner's.
TEST_F(FilesPosixTest, ExistingFileKeepsItsPermissionBitsButNoSetIdBits) {
  UmaskScope scope(022);
  const struct {
    mode_t before, after;
  } cases[] = {{0640, 0640}, {0600, 0600}, {0444, 0444}, {0755, 0755},
               {06777, 0777}, {04755, 0755}, {02640, 0640}, {01644, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string path = at("old.txt");
    write_file(path, "old bytes that are longer than the new ones\n");
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    if (mode_of(path) != c.before) {
      // Only root may set the set-group-ID bit of a file of another group.
      ASSERT_NE(::geteuid(), 0u);
      fs::remove(path);
      continue;
    }
    ASSERT_TRUE(worded::replace_file(path, writes("new\n"), nullptr));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(mode_of(path), c.after);
    EXPECT_EQ(snapshot(dir_).size(), 1u);
    fs::remove(path);
  }
}

TEST_F(FilesPosixTest, SymbolicLinkHasTheFileItPointsToReplaced) {
  fs::create_directory(at("sub"));
  write_file(at("sub/real.txt"), "old\n");
  ASSERT_EQ(::chmod(at("sub/real.txt").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("sub/real.txt", at("link").c_str()), 0);
  ASSERT_EQ(::symlink("link", at("link2").c_str()), 0);

  ASSERT_TRUE(worded::replace_file(at("link"), writes("one\n"), nullptr));
  EXPECT_EQ(read_file(at("sub/real.txt")), "one\n");
  ASSERT_TRUE(worded::replace_file(at("link2"), writes("two\n"), nullptr));
  EXPECT_EQ(read_file(at("sub/real.txt")), "two\n");

  EXPECT_EQ(mode_of(at("sub/real.txt")), 0640u);
  EXPECT_EQ(snapshot(dir_),
            (std::map<std::string, std::string>{
                {"/sub", "directory"},
                {"/sub/real.txt", "file " + std::to_string(0640) + ": two\n"},
                {"/link", "link to sub/real.txt"},
                {"/link2", "link to link"}}));
}

TEST_F(FilesPosixTest, DanglingSymbolicLinkCreatesItsTarget) {
  ASSERT_EQ(::symlink("made.txt", at("link").c_str()), 0);
  ASSERT_TRUE(worded::replace_file(at("link"), writes("made\n"), nullptr));
  EXPECT_TRUE(is_symlink(at("link")));
  EXPECT_FALSE(is_symlink(at("made.txt")));
  EXPECT_EQ(read_file(at("made.txt")), "made\n");
  EXPECT_EQ(snapshot(dir_).size(), 2u);
}

// The target of a link given as a bare name is a file of the working
// directory, as a bare name is (files_test.cc).
TEST_F(FilesPosixTest, BareLinksLeadToFilesOfTheWorkingDirectory) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_);
  const bool plain = files::replace_file("plain.txt", writes("one\n"), nullptr);
  ::symlink("plain.txt", "link");
  const bool linked = files::replace_file("link", writes("two\n"), nullptr);
  fs::current_path(old_cwd);
  EXPECT_TRUE(plain);
  EXPECT_TRUE(linked);
  EXPECT_EQ(read_file(at("plain.txt")), "two\n");
  EXPECT_TRUE(is_symlink(at("link")));
  EXPECT_EQ(snapshot(dir_).size(), 2u);
}

// Any name the file system takes can be saved to, the longest included; the
// temporary file beside it must not need a longer name.
TEST_F(FilesPosixTest, LongestNamesCanBeSavedTo) {
  const long name_max = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 8);
  for (long n : {name_max - 8, name_max - 7, name_max}) {
    SCOPED_TRACE(n);
    const std::string path = at(std::string(n, 'a'));
    ASSERT_TRUE(std::ofstream(path).good());  // the name itself is usable
    fs::remove(path);
    std::string reason;
    EXPECT_TRUE(worded::replace_file(path, writes("saved\n"), &reason)) << reason;
    EXPECT_EQ(read_file(path), "saved\n");
    fs::remove(path);
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

// Links to what cannot be replaced, and what POSIX systems have beside
// folders; the folders themselves are files_test.cc's.
TEST_F(FilesPosixTest, TargetsThatCannotBeReplacedAreLeftAlone) {
  fs::create_directory(at("folder"));
  write_file(at("folder/inside.txt"), "inside\n");
  ASSERT_EQ(::symlink("folder", at("link-to-folder").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("loop-b", at("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", at("loop-b").c_str()), 0);
  ASSERT_EQ(::symlink("missing/x.txt", at("link-to-missing").c_str()), 0);
  write_file(at("data.txt"), "old data\n");

  expect_refused(at("link-to-folder"));
  expect_refused(at("pipe"));
  expect_refused(at("loop-a"));
  expect_refused(at("link-to-missing"));
  expect_refused(at("data.txt/x"));
  EXPECT_TRUE(fs::is_directory(at("folder")));
  EXPECT_EQ(read_file(at("folder/inside.txt")), "inside\n");
}

// Lowers the largest file the process may write, and ignores the signal that
// goes with passing it, so that a write fails part way as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lower = old_;
    lower.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  struct rlimit old_;
  void (*old_handler_)(int);
  bool ok_;
};

TEST_F(FilesPosixTest, WriteThatFailsPartWayLeavesTheOldContents) {
  write_file(at("data.txt"), "old data\n");
  for (size_t size : {size_t(200), size_t(100000), size_t(1000000)}) {
    SCOPED_TRACE(size);
    const auto before = snapshot(dir_);
    std::string reason;
    bool limited, saved;
    {
      // Nothing may be reported while the limit holds: the test's own
      // output may be going to a file.
      FileSizeLimit limit(100);
      limited = limit.ok();
      saved = worded::replace_file(at("data.txt"),
                                  writes(std::string(size, 'y')), &reason);
    }
    ASSERT_TRUE(limited);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(snapshot(dir_), before);
  }
  // The same name saves once writing works again.
  ASSERT_TRUE(worded::replace_file(at("data.txt"), writes("new\n"), nullptr));
  EXPECT_EQ(read_file(at("data.txt")), "new\n");
}

// What the load saw of `path`, as the shell keeps it for the save.
files::FileStamp stamp_of(const std::string& path) {
  files::InputFile file;
  EXPECT_TRUE(file.open(path, nullptr)) << path;
  return file.stamp();
}

TEST_F(FilesPosixTest, ADeviceIsRefusedAsADevice) {
  std::string reason;
  EXPECT_FALSE(worded::replace_file("/dev/null", writes("x\n"), &reason));
  EXPECT_EQ(reason, "/dev/null: a device, not a file; it cannot hold a catalogue");
}

// A new file gets the permission bits it is given, less the umask's and
// never a set-ID bit: the rescue copy of a private data file is private.
TEST_F(FilesPosixTest, CreateFileGivesThePermissionBitsLessTheUmask) {
  const struct {
    std::uint32_t permissions;
    mode_t mask, mode;
  } cases[] = {{0600, 022, 0600}, {0640, 022, 0640}, {0644, 077, 0600},
               {0666, 022, 0644}, {06755, 022, 0755}, {04700, 0, 0700}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.permissions << " under " << c.mask);
    UmaskScope scope(c.mask);
    const std::string path = at("copy" + std::to_string(n++));
    std::string reason;
    ASSERT_EQ(worded::create_file(path, writes("ONE\n"), &reason, c.permissions),
              files::Created::kCreated)
        << reason;
    EXPECT_EQ(mode_of(path), c.mode);
  }
}

// A new file gets the mode the umask leaves; a name in use by a dangling
// link is left as it is, and so is a name whose folder is a file. The
// contract's cases are files_test.cc's.
TEST_F(FilesPosixTest, CreateFileNeverWritesOverAName) {
  UmaskScope scope(027);
  std::string reason;
  EXPECT_EQ(worded::create_file(at("copy"), writes("ONE\n"), &reason), files::Created::kCreated)
      << reason;
  EXPECT_EQ(read_file(at("copy")), "ONE\n");
  EXPECT_EQ(mode_of(at("copy")), 0640u);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  fs::create_directory(at("folder"));
  const auto before = snapshot(dir_);
  EXPECT_EQ(worded::create_file(at("dangling"), writes("TWO\n"), &reason),
            files::Created::kNameTaken);
  EXPECT_EQ(snapshot(dir_), before);
  reason.clear();
  EXPECT_EQ(worded::create_file(at("copy/x"), writes("TWO\n"), &reason), files::Created::kFailed);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(snapshot(dir_), before);
  EXPECT_EQ(snapshot(dir_).size(), 3u);
}

// Only a regular file can be a data file. A FIFO is refused without waiting
// for a writer (the test would hang here), a device without being read, and
// links to either or to a folder as they are. Folders and missing names are
// files_test.cc's.
TEST_F(FilesPosixTest, OpeningAnythingButARegularFileFails) {
  fs::create_directory(at("folder"));
  write_file(at("file"), "x");
  ASSERT_EQ(::symlink("folder", at("to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("file", at("to-file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", at("to-fifo").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", at("to-zero").c_str()), 0);
  const std::string kDevice = "a device, not a file; it cannot hold a catalogue";
  const std::string kNotRegular = "not a regular file; it cannot hold a catalogue";
  const struct {
    std::string path, reason;
  } cases[] = {
      {at("to-folder"), "Is a directory"},
      {at("dangling"), "No such file or directory"},
      {at("file/x"), "Not a directory"},
      {at("fifo"), kNotRegular},
      {at("to-fifo"), kNotRegular},
      {"/dev/null", kDevice},
      {"/dev/urandom", kDevice},
      {at("to-zero"), kDevice},
  };
  for (const auto& c : cases) expect_open_refused(c.path, c.reason);
  for (const std::string& path : {at("file"), at("to-file")}) expect_opens(path, 1);
}

// The kernel's own files say 0 as their size and hold more: a data file is
// read to its end, whatever its size said.
TEST_F(FilesPosixTest, AFileWhoseSizeSaysNothingIsReadToItsEnd) {
  auto file = std::make_shared<files::InputFile>();
  std::string error;
  ASSERT_TRUE(worded::open(*file, "/proc/self/status", &error)) << error;
  EXPECT_EQ(file->size(), 0u);
  files::FileReader reader(file, 64);
  std::istream in(&reader);
  std::ostringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str().rfind("Name:", 0), 0u) << read.str();
  EXPECT_GT(read.str().size(), 256u);
  EXPECT_EQ(read.str().back(), '\n');
}

// The save opens the target's folder once and makes the temporary file, its
// name and the rename in that folder: a folder renamed away and replaced by
// a link to another folder while the contents are written leaves the other
// folder untouched. Saving over a file, to a new name, and a new file alone.
TEST_F(FilesPosixTest, AFolderSwappedDuringTheSaveKeepsTheSaveInTheFolderOpened) {
  const struct {
    const char* what;
    const char* name;
    bool create;
  } cases[] = {{"over a file", "out.txt", false},
               {"to a new name", "new.txt", false},
               {"a new file", "new.txt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(at("a"));
    fs::remove_all(at("other"));
    fs::create_directories(at("a/sub"));
    fs::create_directory(at("other"));
    write_file(at("a/sub/out.txt"), "old\n");
    write_file(at("other/out.txt"), "THEIRS\n");
    const auto swap_while_writing = [this](std::ostream& out) {
      out << "NEW\n";
      fs::rename(at("a/sub"), at("a/sub.old"));
      fs::create_directory_symlink(at("other"), at("a/sub"));
    };
    const std::string path = at("a/sub/") + c.name;
    std::string reason;
    if (c.create)
      ASSERT_EQ(worded::create_file(path, swap_while_writing, &reason), files::Created::kCreated)
          << reason;
    else
      ASSERT_TRUE(worded::replace_file(path, swap_while_writing, &reason)) << reason;
    EXPECT_EQ(snapshot(at("other")),
              (std::map<std::string, std::string>{
                  {"/out.txt", "file " + std::to_string(0644 & ~mode_of_umask()) + ": THEIRS\n"}}));
    EXPECT_EQ(read_file(at("a/sub.old/") + c.name), "NEW\n");
  }
}

// Another program's lock on the target, held for longer than a save holds
// it, stops the save after a while with a reason; the file is left as it
// was, and saves once the lock is gone.
TEST_F(FilesPosixTest, ASaveGivesUpOnALockThatIsNotLetGo) {
  const std::string data = at("data.txt");
  write_file(data, "BOOK\nT\n");
  const files::FileStamp loaded = stamp_of(data);
  const int holder = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const auto before = snapshot(dir_);
  std::string reason;
  EXPECT_FALSE(worded::replace_file(data, writes("MINE\n"), &reason, &loaded));
  EXPECT_EQ(reason, data + ": another program keeps this file locked; it is kept as it is "
                           "(save again, or under another name)");
  EXPECT_EQ(snapshot(dir_), before);
  ::close(holder);
  EXPECT_TRUE(worded::replace_file(data, writes("MINE\n"), &reason, &loaded)) << reason;
  EXPECT_EQ(read_file(data), "MINE\n");
}

// A symbolic link in a folder that others may write (sticky and
// world-writable, as /tmp), made by a user who is neither the saver nor the
// folder's owner, is not followed: not to a file of the saver's, not to a
// name where the save would make one. Every other link is, as the kernel's
// protected_symlinks rule has it. Making links of another user takes root.
TEST_F(FilesPosixTest, LinksThatAnotherUserMadeInASharedFolderAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making links of another user takes root";
  const uid_t me = ::geteuid();
  constexpr uid_t kOther = 65534, kThird = 65533;
  const struct {
    mode_t folder_mode;
    uid_t folder_owner, link_owner;
    bool followed;
  } cases[] = {
      {01777, me, kOther, false},    {01777, kThird, kOther, false},
      {01777, kOther, kOther, true}, {01777, kOther, me, true},
      {01777, me, me, true},         {0777, me, kOther, true},
      {01775, me, kOther, true},
  };
  fs::create_directory(at("private"));
  ASSERT_EQ(::chmod(at("private").c_str(), 0700), 0);
  int n = 0;
  for (const auto& c : cases) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(testing::Message() << "folder " << std::oct << c.folder_mode << std::dec
                                      << " of " << c.folder_owner << ", link of "
                                      << c.link_owner << (dangling ? ", dangling" : ""));
      const std::string shared = at("shared" + std::to_string(n));
      const std::string target = at("private/target" + std::to_string(n++));
      fs::create_directory(shared);
      ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, 0), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
      if (!dangling) write_file(target, "PRIVATE\n");
      const std::string link = shared + "/out.txt";
      ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, 0), 0);
      std::string reason;
      const bool saved = worded::replace_file(link, writes("MINE\n"), &reason);
      EXPECT_EQ(saved, c.followed) << reason;
      EXPECT_TRUE(is_symlink(link));
      if (c.followed) {
        EXPECT_EQ(read_file(target), "MINE\n");
      } else {
        EXPECT_EQ(reason, link + ": a symbolic link that another user made in a folder "
                                 "that others may write; it is not followed (save under "
                                 "another name)");
        EXPECT_EQ(fs::exists(target), !dangling);
        if (!dangling) {
          EXPECT_EQ(read_file(target), "PRIVATE\n");
        }
      }
      EXPECT_EQ(snapshot(shared).size(), 1u);
    }
  }
}

}  // namespace
