// Writing a catalogue in batches on several threads gives the bytes of
// writing every record in turn, whatever the batch size and thread count;
// a stream that fails, or a record that throws, ends it cleanly, and a save
// that runs out of memory on the threads is made again in turn.
#include "library/catalogue_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#ifdef TAVRIK_THREAD_LIMITS
#include "support/thread_limit_testing.h"
#endif
#include "support/temp_file.h"
#include "support/test_support.h"

namespace {

std::list<Library_item> catalogue(int count) {
  std::list<Library_item> items;
  for (int n = 0; n < count; ++n) {
    const std::string t = "標題" + std::to_string(n);
    items.push_back(n % 3 == 0   ? book(t, "作者", "R", n % 2 == 0, "P", std::to_string(n))
                    : n % 3 == 1 ? painting(t, "A", "R", true, "China", std::to_string(n))
                                 : video(t, "A", "R", false, "D", "1999", std::to_string(n)));
  }
  return items;
}

std::string in_turn(const std::list<Library_item>& items) {
  std::ostringstream out;
  for (const Library_item& item : items) item.record()->write(out);
  return out.str();
}

TEST(CatalogueWriterTest, BatchesOnThreadsGiveTheBytesOfWritingInTurn) {
  for (int count : {0, 1, 5, 99, 100, 101, 1000, 4321}) {
    const std::list<Library_item> items = catalogue(count);
    const std::string expected = in_turn(items);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      for (std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
        std::ostringstream out;
        WritePlan plan;
        plan.threads = threads;
        plan.batch = batch;
        write_catalogue(out, items, plan);
        ASSERT_EQ(out.str(), expected) << count << " records, " << threads << " threads, batch "
                                       << batch;
      }
    }
  }
}

// A stream buffer that takes `room` bytes and then fails every write.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (taken.size() + static_cast<std::size_t>(n) > room_) return 0;
    taken.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::size_t room_;
};

TEST(CatalogueWriterTest, AFailedStreamEndsTheWritingWithAPrefixOfTheBytes) {
  const std::list<Library_item> items = catalogue(5000);
  const std::string expected = in_turn(items);
  for (std::size_t room : {std::size_t{0}, std::size_t{1000}, expected.size() / 2}) {
    FullBuffer full(room);
    std::ostream out(&full);
    WritePlan plan;
    plan.threads = 4;
    plan.batch = 64;
    write_catalogue(out, items, plan);
    EXPECT_TRUE(out.bad());
    EXPECT_LE(full.taken.size(), room);
    EXPECT_EQ(full.taken, expected.substr(0, full.taken.size()));
  }
}

// A record whose writing throws, as a failed allocation would.
class Throwing : public Medium {
 public:
  void write(std::ostream&) const override { throw std::runtime_error("no room"); }
};

TEST(CatalogueWriterTest, AnExceptionWhileMakingABatchIsThrownToTheCaller) {
  std::list<Library_item> items = catalogue(3000);
  auto middle = std::next(items.begin(), 2222);
  *middle = Ptr<Medium>(new Throwing);
  std::ostringstream out;
  WritePlan plan;
  plan.threads = 3;
  plan.batch = 100;
  EXPECT_THROW(write_catalogue(out, items, plan), std::runtime_error);
  // Nothing of the batch that threw, nor of any after it.
  const std::string expected =
      in_turn(std::list<Library_item>(items.begin(), std::next(items.begin(), 2200)));
  EXPECT_LE(out.str().size(), expected.size());
  EXPECT_EQ(out.str(), expected.substr(0, out.str().size()));
}

// A record whose writing runs out of memory: on every thread, or only on
// threads other than `home`, as a batch's growing text may where writing in
// turn takes no memory.
class OutOfMemory : public Medium {
 public:
  explicit OutOfMemory(std::thread::id home = std::thread::id()) : home_(home) {}
  void write(std::ostream& out) const override {
    if (home_ == std::thread::id() || std::this_thread::get_id() != home_)
      throw std::bad_alloc();
    out << "BOOK\nwritten in turn\n\n";
  }

 private:
  std::thread::id home_;
};

std::string file_bytes(const std::string& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

// The save runs out of memory while the batches are made on threads: it is
// made again with the records written in turn, and the file holds them all.
// When that runs out too, the save fails with the reason and the file keeps
// its old bytes; nothing is left beside it either way.
TEST(CatalogueWriterTest, ASaveThatRunsOutOfMemoryOnThreadsIsMadeAgainInTurn) {
  const TempFolder folder("tavrik-writer-");
  const std::string path = folder.path() + "/out.txt";
  WritePlan plan;
  plan.threads = 4;
  plan.batch = 100;
  struct Case {
    const char* label;
    std::thread::id home;  // none: out of memory on every thread
    bool saved;
  };
  const Case cases[] = {
      {"out of memory on the threads", std::this_thread::get_id(), true},
      {"out of memory everywhere", std::thread::id(), false},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "OLD BYTES\n";
    std::list<Library_item> items = catalogue(3000);
    *std::next(items.begin(), 2222) = Ptr<Medium>(new OutOfMemory(c.home));
    std::string reason;
    EXPECT_EQ(save_catalogue(path, items, &reason, nullptr, plan), c.saved) << c.label;
    EXPECT_EQ(file_bytes(path), c.saved ? in_turn(items) : "OLD BYTES\n") << c.label;
    if (!c.saved) {
      EXPECT_EQ(reason, path + ": out of memory") << c.label;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1)
        << c.label;
  }
}

#ifdef TAVRIK_THREAD_LIMITS
// Linux only: the thread limit is RLIMIT_NPROC's.
// In a process that may start only so many threads, fewer threads make
// the batches, or none and the records are written in turn: the same bytes.
TEST(CatalogueWriterLinuxTest, WithFewerThreadsThanPlannedTheBytesAreTheSame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::list<Library_item> items = catalogue(3000);
  const std::string expected = in_turn(items);
  for (unsigned most : {0u, 1u, 2u}) {
    EXPECT_EXIT(
        {
          const unsigned allowed = limit_threads(most);
          std::ostringstream out;
          WritePlan plan;
          plan.threads = 4;
          plan.batch = 100;
          write_catalogue(out, items, plan);
          const bool ok = out.str() == expected;
          std::fprintf(stderr, "%u threads allowed: %s\n", allowed,
                       ok ? "the bytes of writing in turn" : "OTHER BYTES");
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "allowed")
        << most << " threads";
  }
}
#endif  // TAVRIK_THREAD_LIMITS

}  // namespace
