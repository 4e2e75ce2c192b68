# The program's memory allocator: mimalloc (Debian's libmimalloc-dev), under
# operator new and delete (global_new.cc); malloc stays the C library's.
# tavrik_link_allocator(TARGET) links both into the program, and into the
# test binaries that run the program's code, so that they run on the
# allocator that ships; TAVRIK_ALLOCATOR_MIMALLOC tells their code so.
# Builds with AddressSanitizer or ThreadSanitizer keep the sanitizer's
# allocator, which must see every block. The Windows build keeps the
# system's heap: Debian has no mimalloc built for it. bench/README.md has the
# measurements that chose them.
if(NOT TAVRIK_SANITIZER_OWNS_MEMORY AND NOT WIN32)
  set(TAVRIK_MIMALLOC ON)
  find_package(mimalloc 2.0 REQUIRED)
else()
  set(TAVRIK_MIMALLOC OFF)
endif()

function(tavrik_link_allocator target)
  if(TAVRIK_MIMALLOC)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/global_new.cc)
    # The C library is named before mimalloc, so that the C library's malloc
    # is the one every library finds: Debian's mimalloc exports a malloc of
    # its own too, which gives nothing at all under a tight ulimit -v, not
    # even the memory to throw std::bad_alloc. Only operator new
    # (global_new.cc) takes blocks from mimalloc.
    # (Handed to the linker as it stands: the compiler's driver would move a
    # plain -lc to the end of the line.)
    target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed,-lc,--pop-state"
                          mimalloc)
    target_compile_definitions(${target} PRIVATE TAVRIK_ALLOCATOR_MIMALLOC)
  endif()
endfunction()
