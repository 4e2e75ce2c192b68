#include "platform/small_blocks.h"

#include <sys/mman.h>

namespace memory {

SmallBlocks::SmallBlocks(std::size_t region_bytes) {
  const std::size_t slabs = region_bytes / kSlab;
  if (slabs == 0 || slabs > SIZE_MAX / kSlab - 2) return;
  // The slabs, room to start them on a kSlab boundary, and the table of
  // their classes. MAP_NORESERVE: this is address space only; a page costs
  // memory once a slab is carved from it.
  const std::size_t length = kSlab + slabs * kSlab + slabs;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return;
  mapping_ = reinterpret_cast<std::uintptr_t>(mapping);
  mapping_bytes_ = length;
  base_ = (mapping_ + kSlab - 1) & ~(kSlab - 1);
  bytes_ = slabs * kSlab;
  slab_class_ = reinterpret_cast<std::uint8_t*>(base_ + bytes_);
  next_slab_ = base_;
  // Large pages where the system offers them, past the first 32 MiB: a big
  // catalogue fills hundreds of megabytes of slabs, and 4 KiB pages would
  // cost a fault each, while a small one should not take 2 MiB at a time.
  const std::size_t small_part = std::size_t{32} << 20;
  if (bytes_ > small_part)
    madvise(reinterpret_cast<void*>(base_ + small_part), bytes_ - small_part, MADV_HUGEPAGE);
}

SmallBlocks::~SmallBlocks() {
  if (mapping_) munmap(reinterpret_cast<void*>(mapping_), mapping_bytes_);
}

void* SmallBlocks::allocate(std::size_t size) {
  if (size == 0 || size > kLargest || bytes_ == 0) return nullptr;
  const std::size_t c = (size - 1) / kGrain;
  if (FreeBlock* block = free_[c]) {
    free_[c] = block->next;
    return block;
  }
  const std::size_t block_size = (c + 1) * kGrain;
  if (bump_end_[c] - bump_[c] < block_size) {
    if (next_slab_ == base_ + bytes_) return nullptr;
    slab_class_[(next_slab_ - base_) / kSlab] = static_cast<std::uint8_t>(c);
    bump_[c] = next_slab_;
    // A whole number of blocks; the rest of the slab stays unused.
    bump_end_[c] = next_slab_ + kSlab / block_size * block_size;
    next_slab_ += kSlab;
  }
  void* block = reinterpret_cast<void*>(bump_[c]);
  bump_[c] += block_size;
  return block;
}

void SmallBlocks::release(void* p) {
  const std::size_t c = slab_class_[(reinterpret_cast<std::uintptr_t>(p) - base_) / kSlab];
  FreeBlock* block = static_cast<FreeBlock*>(p);
  block->next = free_[c];
  free_[c] = block;
}

}  // namespace memory
