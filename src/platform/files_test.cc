// Tests of files.h that hold on every platform alike.
#include "platform/files.h"

#include <gtest/gtest.h>

#include "support/worded_files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// A folder of the test's own in the system's temporary folder.
class TwoSavesTest : public testing::Test {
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

  fs::path dir_;
};

// Two saves over one data file at the same moment, from the same load: one
// saves, the other is refused as a save over a file that another program
// changed, and the file holds the one's contents whole. Round after round,
// for no round may lose a save.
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
    EXPECT_EQ(reasons[1 - winner],
              name + ": another program replaced or changed this data file since it was "
                     "loaded; it is kept as it is (save under another name)");
    EXPECT_EQ(read_file(data), "SAVER " + std::to_string(winner) + filler);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
}

// A NUL byte ends a name for the system: a name that holds one would open,
// replace or make the file that its first part names. Each is refused, and
// that file stays as it was.
using NulInNameTest = TwoSavesTest;

TEST_F(NulInNameTest, ANameWithANulByteIsRefusedAndTheFileBeforeItIsLeftAlone) {
  const fs::path first = dir_ / "c";
  write_file(first, "BOOK\nT\n");
  const std::string name = first.string() + std::string(1, '\0') + "x.txt";
  const std::string refusal = name + ": a file name cannot hold a NUL byte";
  const auto write = [](std::ostream& out) { out << "NEW"; };
  std::string reason;

  files::InputFile file;
  EXPECT_FALSE(worded::open(file, name, &reason));
  EXPECT_EQ(reason, refusal);
  reason.clear();
  EXPECT_FALSE(worded::replace_file(name, write, &reason));
  EXPECT_EQ(reason, refusal);
  reason.clear();
  EXPECT_EQ(worded::create_file(name, write, &reason, 0644), files::Created::kFailed);
  EXPECT_EQ(reason, refusal);

  EXPECT_EQ(read_file(first), "BOOK\nT\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
