// The program's operator new and delete: blocks of up to 256 bytes come from
// memory::SmallBlocks, larger ones from malloc. Each thread allocates and
// releases through a cache of its own.
//
// Builds with AddressSanitizer keep the library's operator new, so that the
// sanitizer sees every block.

#if !defined(__SANITIZE_ADDRESS__)

#include <cstdlib>
#include <new>

#include "platform/small_blocks.h"

namespace {

// 16 GiB of address space: room for some fifty million small blocks. The
// allocator is made on first use, whichever static constructor asks first,
// and never destroyed, since blocks are released until the very end.
memory::SmallBlocks& small_blocks() {
  alignas(memory::SmallBlocks) static unsigned char storage[sizeof(memory::SmallBlocks)];
  static memory::SmallBlocks* blocks = new (storage) memory::SmallBlocks(std::size_t{16} << 30);
  return *blocks;
}

thread_local memory::SmallBlocks::Cache cache;

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  if (size <= memory::SmallBlocks::kLargest)
    if (void* p = small_blocks().allocate(cache, size)) return p;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void release(void* p) {
  if (!p) return;
  memory::SmallBlocks& blocks = small_blocks();
  if (blocks.owns(p)) {
    blocks.release(cache, p);
  } else {
    std::free(p);
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

#endif
