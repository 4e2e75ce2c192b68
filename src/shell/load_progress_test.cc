// Ordinary literals in this file hold GBK bytes (the program's texts); u8
// literals hold UTF-8.

#include "shell/load_progress.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using console::LoadProgress;
using std::chrono::milliseconds;

const std::string kErase = "\r\x1b[K";

// A terminal that records what is written to it, and a clock that moves only
// when the test moves it.
struct FakeTerminal {
  LoadProgress::Clock::time_point time{};
  int clock_reads = 0;
  std::vector<std::string> writes;

  LoadProgress::Output output(bool is_terminal = true) {
    LoadProgress::Output out;
    out.is_terminal = is_terminal;
    out.now = [this] {
      ++clock_reads;
      return time;
    };
    out.write = [this](std::string_view bytes) { writes.emplace_back(bytes); };
    return out;
  }
  void advance(milliseconds by) { time += by; }
  std::string all() const {
    std::string s;
    for (const std::string& w : writes) s += w;
    return s;
  }
};

// Calls update() `calls` times, one record and `bytes_each` bytes a call,
// going on from `records` and `bytes`.
void feed(LoadProgress& progress, std::uint64_t& records, std::uint64_t& bytes,
          std::uint64_t calls, std::uint64_t bytes_each = 100) {
  for (std::uint64_t i = 0; i < calls; ++i) {
    ++records;
    bytes += bytes_each;
    progress.update(records, bytes);
  }
}

// ---------------------------------------------------------------------------
// The text of the line.

// The program's own GBK text: at a UTF-8 console, standard error converts it
// as standard output does.
TEST(LoadProgressText, RecordsAndPercentage) {
  struct Case {
    std::uint64_t records, bytes, size;
    std::string expected;
  };
  const Case cases[] = {
      {123456, 42, 100, "載入中：123456 條記錄（42%）"},
      // Rounded down: 99.99% is not yet done.
      {7, 9999, 10000, "載入中：7 條記錄（99%）"},
      {0, 0, 10000, "載入中：0 條記錄（0%）"},
      // A file that grew while it was read never shows more than 100%.
      {5, 300, 200, "載入中：5 條記錄（100%）"},
      // Size unknown: no percentage at all.
      {5, 300, 0, "載入中：5 條記錄"},
      // Sizes past 32 bits, and products past 64, still divide right.
      {1, 3ull << 40, 4ull << 40, "載入中：1 條記錄（75%）"},
      {1, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull, "載入中：1 條記錄（99%）"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadProgress::text(c.records, c.bytes, c.size), c.expected)
        << c.records << " " << c.bytes << "/" << c.size;
}

// ---------------------------------------------------------------------------
// When it shows, and what it writes.

TEST(LoadProgress, NothingAtAllWhenStandardErrorIsNoTerminal) {
  FakeTerminal term;
  std::uint64_t records = 0, bytes = 0;
  {
    LoadProgress progress(1000000, term.output(/*is_terminal=*/false));
    for (int i = 0; i < 20; ++i) {
      term.advance(milliseconds(300));
      feed(progress, records, bytes, LoadProgress::kCallsPerLook);
    }
    EXPECT_FALSE(progress.showing());
    progress.finish();
  }
  EXPECT_TRUE(term.writes.empty());
  EXPECT_EQ(term.clock_reads, 0);
}

TEST(LoadProgress, NothingForALoadThatEndsWithinHalfASecond) {
  FakeTerminal term;
  std::uint64_t records = 0, bytes = 0;
  {
    LoadProgress progress(1u << 30, term.output());
    for (int i = 0; i < 4; ++i) {
      term.advance(milliseconds(120));
      feed(progress, records, bytes, LoadProgress::kCallsPerLook);
    }
    EXPECT_FALSE(progress.showing());
  }  // the destructor has nothing to erase
  EXPECT_TRUE(term.writes.empty());
}

TEST(LoadProgress, ShowsOnceTheLoadIsSlowThenErasesAtTheEnd) {
  FakeTerminal term;
  const std::uint64_t size = 100 * 4 * LoadProgress::kCallsPerLook;
  std::uint64_t records = 0, bytes = 0;
  LoadProgress progress(size, term.output());

  term.advance(milliseconds(499));
  feed(progress, records, bytes, LoadProgress::kCallsPerLook);
  EXPECT_TRUE(term.writes.empty()) << "shown before half a second";

  term.advance(milliseconds(2));
  feed(progress, records, bytes, LoadProgress::kCallsPerLook);
  ASSERT_EQ(term.writes.size(), 1u);
  EXPECT_EQ(term.writes[0], "\r" + LoadProgress::text(records, bytes, size) + "\x1b[K");
  EXPECT_EQ(term.writes[0], "\r載入中：8192 條記錄（50%）\x1b[K");
  EXPECT_TRUE(progress.showing());

  progress.finish();
  ASSERT_EQ(term.writes.size(), 2u);
  EXPECT_EQ(term.writes[1], kErase);
  EXPECT_FALSE(progress.showing());

  // Finished: no more drawing, and no second erase.
  term.advance(milliseconds(5000));
  feed(progress, records, bytes, 3 * LoadProgress::kCallsPerLook);
  progress.finish();
  EXPECT_EQ(term.writes.size(), 2u);
}

TEST(LoadProgress, FiguresThatFallLeaveTheLineAtTheHigherOnes) {
  FakeTerminal term;
  const std::uint64_t size = 10000000;
  LoadProgress progress(size, term.output());
  term.advance(milliseconds(600));
  progress.update(5000, 5000000);  // past the next look's bytes: it looks
  // Part of the file read again, from lower figures.
  term.advance(milliseconds(300));
  for (std::uint32_t i = 0; i < LoadProgress::kCallsPerLook; ++i) progress.update(2000, 2000000);
  term.advance(milliseconds(300));
  progress.update(6000, 5500000);
  const std::vector<std::string> expected = {
      "\r" + LoadProgress::text(5000, 5000000, size) + "\x1b[K",
      "\r" + LoadProgress::text(5000, 5000000, size) + "\x1b[K",
      "\r" + LoadProgress::text(6000, 5500000, size) + "\x1b[K",
  };
  EXPECT_EQ(term.writes, expected);
}

TEST(LoadProgress, TheDestructorErasesALineThatIsShown) {
  FakeTerminal term;
  std::uint64_t records = 0, bytes = 0;
  {
    LoadProgress progress(0, term.output(true));
    term.advance(milliseconds(600));
    feed(progress, records, bytes, LoadProgress::kCallsPerLook);
    ASSERT_TRUE(progress.showing());
  }
  ASSERT_EQ(term.writes.size(), 2u);
  EXPECT_EQ(term.writes[0], "\r載入中：4096 條記錄\x1b[K");
  EXPECT_EQ(term.writes[1], kErase);
}

TEST(LoadProgress, RedrawsAFewTimesASecondWhateverTheCallRate) {
  // Ten seconds of loading in steps of a few milliseconds, at two very
  // different rates of calls per step.
  for (std::uint64_t calls_per_step :
       {std::uint64_t{LoadProgress::kCallsPerLook},
        std::uint64_t{LoadProgress::kCallsPerLook} * 8}) {
    FakeTerminal term;
    std::uint64_t records = 0, bytes = 0;
    LoadProgress progress(0, term.output());
    for (int step = 0; step < 2000; ++step) {
      term.advance(milliseconds(5));
      feed(progress, records, bytes, calls_per_step, 1);
    }
    // Shown from 0.5 s on, then at most once every kRedrawEvery.
    const auto drawable = milliseconds(10000) - LoadProgress::kQuietFor;
    const auto most = drawable / LoadProgress::kRedrawEvery + 1;
    EXPECT_LE(term.writes.size(), static_cast<std::size_t>(most))
        << calls_per_step;
    EXPECT_GE(term.writes.size(), static_cast<std::size_t>(most) - 2)
        << "the line must keep up with the load";
    // Each redraw is a whole line that counts upward.
    std::uint64_t last = 0;
    for (const std::string& w : term.writes) {
      ASSERT_EQ(w.rfind("\r載入中：", 0), 0u) << w;
      ASSERT_EQ(w.substr(w.size() - 3), "\x1b[K") << w;
      const std::uint64_t shown = std::stoull(w.substr(std::string("\r載入中：").size()));
      EXPECT_GT(shown, last);
      last = shown;
    }
  }
}

TEST(LoadProgress, TheClockIsReadOnlyEveryFewThousandCalls) {
  FakeTerminal term;
  std::uint64_t records = 0, bytes = 0;
  LoadProgress progress(1ull << 40, term.output());
  const std::uint64_t calls = 1000000;
  feed(progress, records, bytes, calls, 10);
  // One read at the start, then one for every kCallsPerLook calls.
  EXPECT_EQ(term.clock_reads,
            static_cast<int>(1 + calls / LoadProgress::kCallsPerLook));
}

TEST(LoadProgress, LongRecordsMakeItLookSooner) {
  // Records of a megabyte each: waiting for thousands of them would leave a
  // slow load with no line.
  FakeTerminal term;
  std::uint64_t records = 0, bytes = 0;
  LoadProgress progress(1ull << 40, term.output());
  term.advance(milliseconds(700));
  feed(progress, records, bytes, 3, LoadProgress::kBytesPerLook);
  EXPECT_TRUE(progress.showing());
  EXPECT_LE(term.clock_reads, 4);
  ASSERT_FALSE(term.writes.empty());
  EXPECT_EQ(term.writes.back(), "\r" + LoadProgress::text(1, LoadProgress::kBytesPerLook, 1ull << 40) +
                                    "\x1b[K");
}

// ---------------------------------------------------------------------------
// Taking the position from the stream being loaded.

TEST(LoadProgress, StreamPositionGivesThePercentageAndLeavesTheStreamAlone) {
  const std::string data(1000, 'x');
  std::istringstream in(data);
  FakeTerminal term;
  LoadProgress progress(data.size(), term.output());
  term.advance(milliseconds(800));

  in.ignore(250);
  for (std::uint32_t i = 1; i <= LoadProgress::kCallsPerLook; ++i)
    progress.update(i, in);
  ASSERT_EQ(term.writes.size(), 1u);
  EXPECT_EQ(term.writes[0], "\r載入中：4096 條記錄（25%）\x1b[K");

  // A stream without a buffer has no position: the last one known stands.
  std::istream no_buffer(nullptr);
  term.advance(milliseconds(800));
  for (std::uint32_t i = 1; i <= LoadProgress::kCallsPerLook; ++i)
    progress.update(5000 + i, no_buffer);
  ASSERT_EQ(term.writes.size(), 2u);
  EXPECT_EQ(term.writes[1], "\r載入中：9096 條記錄（25%）\x1b[K");

  // At the end of the stream: eofbit set, no failbit. Asking the position
  // must not set failbit (tellg() would), or the load loop that tests the
  // stream would stop early.
  in.ignore(2000);
  ASSERT_TRUE(in.eof());
  ASSERT_FALSE(in.fail());
  term.advance(milliseconds(800));
  for (std::uint32_t i = 1; i <= LoadProgress::kCallsPerLook; ++i)
    progress.update(10000 + i, in);
  EXPECT_FALSE(in.fail());
  EXPECT_TRUE(in.eof());
  ASSERT_EQ(term.writes.size(), 3u);
  EXPECT_EQ(term.writes[2], "\r載入中：14096 條記錄（100%）\x1b[K");
}

}  // namespace
