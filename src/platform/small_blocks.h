// Small blocks: the allocator behind the program's operator new for every
// block of up to 256 bytes (records, their handles' counts, list nodes and
// texts). A catalogue is a few million such blocks; blocks of one size share
// 64 KiB slabs with no header per block, which saves about a third of the
// memory malloc takes for them and most of its time. Blocks are recycled
// within their size; memory goes back to the system only at exit.
//
// Threads share the region and take whole slabs from it without a lock;
// each thread carves its slabs and keeps the blocks it releases in a Cache of
// its own. A block may be released by any thread, into that thread's cache.
#ifndef TAVRIK_PLATFORM_SMALL_BLOCKS_H_
#define TAVRIK_PLATFORM_SMALL_BLOCKS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace memory {

class SmallBlocks {
 public:
  static constexpr std::size_t kLargest = 256;
  static constexpr std::size_t kSlab = 64 * 1024;

 private:
  static constexpr std::size_t kGrain = 8;
  static constexpr std::size_t kClasses = kLargest / kGrain;
  struct FreeBlock {
    FreeBlock* next;
  };

 public:
  // One thread's free blocks and the slabs it is carving, by size class.
  // All zero is an empty cache, so a thread_local one needs no constructor.
  // The blocks left in a cache when its thread ends are not used again.
  struct Cache {
    FreeBlock* free[kClasses];
    std::uintptr_t bump[kClasses];
    std::uintptr_t bump_end[kClasses];
  };

  // Reserves `region_bytes` of address space for slabs (pages are taken from
  // the system only as slabs are used). When the reservation fails, every
  // allocate() answers null and the caller falls back to malloc.
  explicit SmallBlocks(std::size_t region_bytes);
  ~SmallBlocks();
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;

  // A block of at least `size` bytes (1 to kLargest), aligned to 16 when the
  // size is a multiple of 16 and to 8 otherwise, as any object of that size
  // needs. Null when the region is full or `size` is out of range.
  void* allocate(Cache& cache, std::size_t size);
  // The same with the allocator's own cache, for a single thread.
  void* allocate(std::size_t size) { return allocate(own_, size); }

  // True when `p` is a block of this allocator.
  bool owns(const void* p) const {
    return reinterpret_cast<std::uintptr_t>(p) - base_ < bytes_;
  }

  // Takes back a block that owns() recognises into `cache`; its size is
  // looked up.
  void release(Cache& cache, void* p);
  void release(void* p) { release(own_, p); }

 private:
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;
  // The first slabs use small pages, so that a small catalogue does not
  // take 2 MiB at a time.
  static constexpr std::size_t kSmallPart = std::size_t{32} << 20;

  // Starts a new slab of class `c` in `cache`; false when the region is full.
  bool new_slab(Cache& cache, std::size_t c);

  std::uintptr_t mapping_ = 0;
  std::size_t mapping_bytes_ = 0;
  // The slabs: bytes_ from base_, on a large-page boundary.
  std::uintptr_t base_ = 0;
  std::size_t bytes_ = 0;
  std::atomic<std::uintptr_t> next_slab_{0};
  // The size class of each slab handed out, by slab number. Each entry is
  // written once, by the thread that takes the slab, before any of its
  // blocks is handed out.
  std::uint8_t* slab_class_ = nullptr;
  Cache own_ = {};
};

}  // namespace memory

#endif  // TAVRIK_PLATFORM_SMALL_BLOCKS_H_
