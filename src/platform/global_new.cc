// The program's operator new and delete, in the binaries that link mimalloc
// (cmake/allocator.cmake): the blocks come from mimalloc. The
// operator new that the library itself exports ends the process when memory
// runs out, since Debian builds it as C, which cannot throw; the program
// instead catches std::bad_alloc, says that memory ran out and ends with
// status 1 (after the load, once its rescue copy is written). So these call
// the new handler and throw, as the standard's operator new does.
//
// mimalloc takes address space for a whole segment (32 MiB, aligned) before
// it gives its first block. Under a limit on the address space that leaves
// less (ulimit -v of about 40 MB and below), the C library's malloc, which
// grows its heap a little at a time, serves every block of the run instead:
// the first block settles which heap serves the run, so that a block always
// goes back to the heap it came from. malloc itself stays the C library's
// (allocator.cmake), so that an exception can still be thrown then.
#include <mimalloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

enum class Heap { kUnsettled, kMimalloc, kSystem };
// Settled by the first block, before any thread is started, and never
// changed after.
std::atomic<Heap> heap{Heap::kUnsettled};

Heap settled_heap() {
  Heap h = heap.load(std::memory_order_relaxed);
  if (h == Heap::kUnsettled) {
    void* probe = mi_malloc(1);
    h = probe ? Heap::kMimalloc : Heap::kSystem;
    mi_free(probe);
    heap.store(h, std::memory_order_relaxed);
  }
  return h;
}

void* allocate(std::size_t size) {
  const bool system = settled_heap() == Heap::kSystem;
  for (;;) {
    if (void* p = system ? std::malloc(size) : mi_malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void release(void* p) noexcept {
  if (heap.load(std::memory_order_relaxed) == Heap::kSystem)
    std::free(p);
  else
    mi_free(p);
}

// An over-aligned block is cut from a larger block of the heap's, whose
// address is kept in the word right before it: mi_malloc_aligned, as
// mimalloc 2.0.9 (Debian 12) has it, misses alignments of 256 bytes and
// more for blocks of 256, 512 and 1024 bytes.
void* allocate(std::size_t size, std::align_val_t alignment) {
  const std::size_t align =
      std::max(static_cast<std::size_t>(alignment), alignof(std::max_align_t));
  // A size this close to the largest fails as the largest does.
  const std::size_t whole_size = size <= SIZE_MAX - align ? size + align : SIZE_MAX;
  void* whole = allocate(whole_size);
  // Either heap's block is aligned to max_align_t, so the word before the
  // aligned start is always within it.
  const std::uintptr_t start =
      (reinterpret_cast<std::uintptr_t>(whole) + sizeof(void*) + align - 1) & ~(align - 1);
  reinterpret_cast<void**>(start)[-1] = whole;
  return reinterpret_cast<void*>(start);
}

void release_aligned(void* p) noexcept {
  if (p) release(static_cast<void**>(p)[-1]);
}

// The nothrow forms: null where the others throw (a new handler may throw
// only std::bad_alloc).
void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* allocate_or_null(std::size_t size, std::align_val_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return allocate_or_null(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return allocate_or_null(size, alignment);
}

// Each heap frees every block it gave, whatever its size.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(p);
}
