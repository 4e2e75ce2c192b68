// The program's operator new on mimalloc: every block comes from mimalloc
// (malloc's from the C library), and memory that cannot be had is
// std::bad_alloc (or null for the nothrow forms), after the new handler has
// had its turn, never the end of the process. (Under an address-space limit
// too tight for mimalloc the C library's heap serves the whole run: the
// program's memory cases in tests/faults/nothing_lost.py show that.) Built
// where the binaries link mimalloc, that is without a sanitizer
// (cmake/allocator.cmake).
#ifdef TAVRIK_ALLOCATOR_MIMALLOC

#include <mimalloc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// More than any allocator gives: mimalloc refuses sizes above PTRDIFF_MAX.
// Volatile, so that the compiler cannot see the size.
volatile std::size_t too_much = SIZE_MAX / 2 + 1;

// Keeps a block's address, so that its allocation is not left out.
void* volatile kept;

// malloc stays the C library's, which mimalloc's own would take the place
// of unless the C library comes first among the libraries: then nothing,
// not even an exception, could be had under a tight ulimit -v.
TEST(GlobalNewTest, BlocksComeFromMimallocAndMallocsFromTheCLibrary) {
  auto object = std::make_unique<int>(7);
  std::string text(1000, 'x');
  void* block = std::malloc(24);
  EXPECT_TRUE(mi_is_in_heap_region(object.get()));
  EXPECT_TRUE(mi_is_in_heap_region(text.data()));
  EXPECT_FALSE(mi_is_in_heap_region(block));
  std::free(block);
}

TEST(GlobalNewTest, MemoryThatCannotBeHadIsBadAlloc) {
  EXPECT_THROW(kept = ::operator new(too_much), std::bad_alloc);
  EXPECT_THROW(kept = ::operator new[](too_much), std::bad_alloc);
  EXPECT_THROW(kept = ::operator new(too_much, std::align_val_t{64}), std::bad_alloc);
  EXPECT_THROW(kept = ::operator new[](too_much, std::align_val_t{64}), std::bad_alloc);
}

TEST(GlobalNewTest, TheNothrowFormsAnswerNull) {
  EXPECT_EQ(::operator new(too_much, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](too_much, std::nothrow), nullptr);
  EXPECT_EQ(::operator new(too_much, std::align_val_t{64}, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](too_much, std::align_val_t{64}, std::nothrow), nullptr);
  void* small = ::operator new(16, std::nothrow);
  EXPECT_NE(small, nullptr);
  ::operator delete(small, std::nothrow);
}

int handler_calls = 0;

TEST(GlobalNewTest, TheNewHandlerHasItsTurnBeforeBadAlloc) {
  handler_calls = 0;
  // A handler that can free nothing gives up: with no handler left, the
  // next try throws.
  std::set_new_handler([] {
    ++handler_calls;
    std::set_new_handler(nullptr);
  });
  EXPECT_THROW(kept = ::operator new(too_much), std::bad_alloc);
  EXPECT_EQ(handler_calls, 1);
  std::set_new_handler([] {
    ++handler_calls;
    throw std::bad_alloc();
  });
  EXPECT_EQ(::operator new(too_much, std::nothrow), nullptr);
  EXPECT_EQ(handler_calls, 2);
  std::set_new_handler(nullptr);
}

struct alignas(256) Wide {
  unsigned char bytes[300];
};

TEST(GlobalNewTest, OverAlignedObjectsGetTheirAlignment) {
  for (int i = 0; i < 20; ++i) {
    auto wide = std::make_unique<Wide>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % alignof(Wide), 0u);
    EXPECT_TRUE(mi_is_in_heap_region(wide.get()));
  }
  // Power-of-two sizes from 256 bytes on are where mimalloc's own aligned
  // allocation misses.
  for (std::size_t alignment : {32, 64, 256, 512, 1024, 4096}) {
    for (std::size_t size : {1, 100, 256, 512, 1024, 5000}) {
      auto* block = static_cast<unsigned char*>(::operator new(size, std::align_val_t{alignment}));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << size;
      std::memset(block, 0xA5, size);
      ::operator delete(block, size, std::align_val_t{alignment});
      void* array = ::operator new[](size, std::align_val_t{alignment}, std::nothrow);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % alignment, 0u) << size;
      ::operator delete[](array, std::align_val_t{alignment});
    }
  }
}

}  // namespace

#endif  // TAVRIK_ALLOCATOR_MIMALLOC
