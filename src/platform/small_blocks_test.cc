/*
 * Exercises the small-block allocator through its public calls, covering alignment, recycling by
 * size class, null answers and use from several threads. Each case builds a SmallBlocks of its
 * own, and the region size it passes decides whether slabs can run out. Overlap is looked for in
 * two ways: blocks are filled with a byte that is read back later, or their start addresses are
 * walked in order against the previous block's end.
 */
#include "platform/small_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

using memory::SmallBlocks;

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(SmallBlocksTest, BlocksAreAlignedForTheirSizeAndDoNotOverlap) {
  SmallBlocks blocks(std::size_t{64} << 20);
  std::map<std::uintptr_t, std::size_t> taken;  // start -> size
  for (std::size_t size = 1; size <= SmallBlocks::kLargest; ++size) {
    for (int i = 0; i < 50; ++i) {
      void* p = blocks.allocate(size);
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(blocks.owns(p));
      // Blocks of 48 bytes start at multiples of 48 in a 64 KiB aligned slab, hence at multiples
      // of 16; blocks of 24 bytes can promise only 8.
      EXPECT_EQ(address(p) % (size % 16 == 0 ? 16 : 8), 0u) << size;
      std::memset(p, static_cast<int>(size), size);
      taken[address(p)] = size;
    }
  }
  // The map is sorted by address, so comparing each start with the end before it finds an overlap
  // between any two blocks.
  std::uintptr_t end = 0;
  for (const auto& block : taken) {
    EXPECT_GE(block.first, end);
    end = block.first + block.second;
  }
}

TEST(SmallBlocksTest, ReleasedBlocksComeBackForTheSameSizeClassOnly) {
  SmallBlocks blocks(std::size_t{4} << 20);
  void* a = blocks.allocate(24);
  void* b = blocks.allocate(100);
  blocks.release(a);
  blocks.release(b);
  EXPECT_EQ(blocks.allocate(17), a);  // 17 to 24 bytes share a class
  // The call above took `a` off the free list, so this block has to be carved from the slab.
  EXPECT_NE(blocks.allocate(24), a);
  EXPECT_EQ(blocks.allocate(100), b);
}

TEST(SmallBlocksTest, OutOfRangeSizesAndAFullRegionAnswerNull) {
  SmallBlocks blocks(2 * SmallBlocks::kSlab);
  EXPECT_EQ(blocks.allocate(0), nullptr);
  EXPECT_EQ(blocks.allocate(SmallBlocks::kLargest + 1), nullptr);
  // Two slabs: one for each of the first two sizes, none for a third.
  ASSERT_NE(blocks.allocate(8), nullptr);
  ASSERT_NE(blocks.allocate(16), nullptr);
  EXPECT_EQ(blocks.allocate(32), nullptr);
  // The first slab still serves its own size until it is full.
  std::size_t eights = 1;
  while (blocks.allocate(8)) ++eights;
  // The count starts at 1 for the 8-byte block taken earlier: 65536 / 8 = 8192 blocks, with no
  // room lost to headers.
  EXPECT_EQ(eights, SmallBlocks::kSlab / 8);
  int outside = 0;
  EXPECT_FALSE(blocks.owns(&outside));
}

TEST(SmallBlocksTest, RandomChurnKeepsEveryLiveBlockIntact) {
  SmallBlocks blocks(std::size_t{64} << 20);
  std::mt19937 random(7);
  struct Live {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 200000; ++step) {
    // About two steps in three allocate, so some 67,000 blocks are live at the end, roughly 9 MB:
    // the region never fills.
    if (live.empty() || random() % 3 != 0) {
      std::size_t size = 1 + random() % SmallBlocks::kLargest;
      auto* p = static_cast<unsigned char*>(blocks.allocate(size));
      ASSERT_NE(p, nullptr);
      unsigned char fill = static_cast<unsigned char>(random());
      std::memset(p, fill, size);
      live.push_back({p, size, fill});
    } else {
      std::size_t i = random() % live.size();
      for (std::size_t k = 0; k < live[i].size; ++k)
        ASSERT_EQ(live[i].p[k], live[i].fill) << "block overwritten";
      blocks.release(live[i].p);
      // The last entry fills the gap, which keeps removal cheap; the order of `live` does not
      // matter.
      live[i] = live.back();
      live.pop_back();
    }
  }
}

TEST(SmallBlocksTest, ThreadsShareTheRegionAndReleaseEachOthersBlocks) {
  SmallBlocks blocks(std::size_t{256} << 20);
  constexpr int kThreads = 4;
  struct Block {
    unsigned char* p;
    std::size_t size;
  };
  std::vector<Block> taken[kThreads];
  // Wraps at 256 (thread 3, block 100: 283 becomes 27), and consecutive blocks of a thread always
  // differ.
  auto fill_of = [](int thread, std::size_t i) {
    return static_cast<unsigned char>(thread * 61 + i);
  };
  // Every thread takes blocks at the same time, each through its own cache.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SmallBlocks::Cache cache = {};
      std::mt19937 random(t);
      for (std::size_t i = 0; i < 100000; ++i) {
        const std::size_t size = 1 + random() % SmallBlocks::kLargest;
        auto* p = static_cast<unsigned char*>(blocks.allocate(cache, size));
        // The thread just stops here; the count checked after the join reports the shortfall.
        if (!p) return;
        std::memset(p, fill_of(t, i), size);
        taken[t].push_back({p, size});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::map<std::uintptr_t, std::size_t> all;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(taken[t].size(), 100000u);
    for (std::size_t i = 0; i < taken[t].size(); ++i) {
      const Block& block = taken[t][i];
      for (std::size_t k = 0; k < block.size; ++k)
        ASSERT_EQ(block.p[k], fill_of(t, i)) << "block overwritten";
      all[address(block.p)] = block.size;
    }
  }
  std::uintptr_t end = 0;
  for (const auto& block : all) {
    ASSERT_GE(block.first, end) << "blocks overlap";
    end = block.first + block.second;
  }
  // Each thread releases the blocks of the next one into its own cache and
  // gets them back for the same sizes.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SmallBlocks::Cache cache = {};
      // Thread 3 wraps round to thread 0's blocks, so every block is released exactly once.
      const std::vector<Block>& theirs = taken[(t + 1) % kThreads];
      for (const Block& block : theirs) blocks.release(cache, block.p);
      // Free lists are last in, first out, so asking in reverse order of release must return the
      // very same blocks.
      for (auto it = theirs.rbegin(); it != theirs.rend(); ++it)
        EXPECT_EQ(blocks.allocate(cache, it->size), it->p);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
