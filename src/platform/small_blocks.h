// Small blocks: the allocator behind the program's operator new for every
// block of up to 256 bytes (records, their handles' counts, list nodes and
// texts). A catalogue is a few million such blocks; blocks of one size share
// 64 KiB slabs with no header per block, which saves about a third of the
// memory malloc takes for them and most of its time. Blocks are recycled
// within their size; memory goes back to the system only at exit.
#ifndef TAVRIK_PLATFORM_SMALL_BLOCKS_H_
#define TAVRIK_PLATFORM_SMALL_BLOCKS_H_

#include <cstddef>
#include <cstdint>

namespace memory {

class SmallBlocks {
 public:
  static constexpr std::size_t kLargest = 256;
  static constexpr std::size_t kSlab = 64 * 1024;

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
  void* allocate(std::size_t size);

  // True when `p` is a block of this allocator.
  bool owns(const void* p) const {
    return reinterpret_cast<std::uintptr_t>(p) - base_ < bytes_;
  }

  // Takes back a block that owns() recognises; its size is looked up.
  void release(void* p);

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kGrain = 8;
  static constexpr std::size_t kClasses = kLargest / kGrain;

  std::uintptr_t mapping_ = 0;
  std::size_t mapping_bytes_ = 0;
  // The slabs: bytes_ from base_, on a kSlab boundary.
  std::uintptr_t base_ = 0;
  std::size_t bytes_ = 0;
  std::uintptr_t next_slab_ = 0;
  // The size class of each slab handed out, by slab number.
  std::uint8_t* slab_class_ = nullptr;
  FreeBlock* free_[kClasses] = {};
  std::uintptr_t bump_[kClasses] = {};
  std::uintptr_t bump_end_[kClasses] = {};
};

}  // namespace memory

#endif  // TAVRIK_PLATFORM_SMALL_BLOCKS_H_
