#include "platform/small_blocks.h"

#include <sys/mman.h>

namespace memory {

SmallBlocks::SmallBlocks(std::size_t region_bytes) {
  const std::size_t slabs = region_bytes / kSlab;
  if (slabs == 0 || slabs > (SIZE_MAX - kLargePage) / (kSlab + 1)) return;
  // The slabs, room to start them on a large-page boundary, and the table
  // of their classes. MAP_NORESERVE: this is address space only; a page
  // costs memory once a slab is carved from it.
  const std::size_t length = kLargePage + slabs * kSlab + slabs;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return;
  mapping_ = reinterpret_cast<std::uintptr_t>(mapping);
  mapping_bytes_ = length;
  base_ = (mapping_ + kLargePage - 1) & ~(kLargePage - 1);
  bytes_ = slabs * kSlab;
  slab_class_ = reinterpret_cast<std::uint8_t*>(base_ + bytes_);
  next_slab_.store(base_, std::memory_order_relaxed);
  // Large pages where the system offers them, past the small part: a big
  // catalogue fills hundreds of megabytes of slabs, and 4 KiB pages would
  // cost a fault each.
  if (bytes_ > kSmallPart)
    madvise(reinterpret_cast<void*>(base_ + kSmallPart), bytes_ - kSmallPart, MADV_HUGEPAGE);
}

SmallBlocks::~SmallBlocks() {
  if (mapping_) munmap(reinterpret_cast<void*>(mapping_), mapping_bytes_);
}

bool SmallBlocks::new_slab(Cache& cache, std::size_t c) {
  const std::uintptr_t slab = next_slab_.fetch_add(kSlab, std::memory_order_relaxed);
  if (slab >= base_ + bytes_) return false;
  slab_class_[(slab - base_) / kSlab] = static_cast<std::uint8_t>(c);
  const std::size_t block_size = (c + 1) * kGrain;
  cache.bump[c] = slab;
  // A whole number of blocks; the rest of the slab stays unused.
  cache.bump_end[c] = slab + kSlab / block_size * block_size;
  return true;
}

void* SmallBlocks::allocate(Cache& cache, std::size_t size) {
  if (size == 0 || size > kLargest || bytes_ == 0) return nullptr;
  const std::size_t c = (size - 1) / kGrain;
  if (FreeBlock* block = cache.free[c]) {
    cache.free[c] = block->next;
    return block;
  }
  const std::size_t block_size = (c + 1) * kGrain;
  if (cache.bump_end[c] - cache.bump[c] < block_size && !new_slab(cache, c)) return nullptr;
  void* block = reinterpret_cast<void*>(cache.bump[c]);
  cache.bump[c] += block_size;
  return block;
}

void SmallBlocks::release(Cache& cache, void* p) {
  const std::size_t c = slab_class_[(reinterpret_cast<std::uintptr_t>(p) - base_) / kSlab];
  FreeBlock* block = static_cast<FreeBlock*>(p);
  block->next = cache.free[c];
  cache.free[c] = block;
}

}  // namespace memory
