# Cross-building the Windows program on Debian: the MinGW-w64 compilers with
# the POSIX thread model (the one whose C++ library has std::thread), and
# wine64 to run what the build makes, tests included.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAVRIK_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(TAVRIK_SETARCH NAMES setarch NO_CMAKE_FIND_ROOT_PATH)
if(TAVRIK_WINE64)
  # Wine's own notes on standard error would mix with the program's. The
  # address space unrandomized (setarch -R, of util-linux), as
  # tests/windows/live_console.py says why: else about one wine start in a
  # few thousand ends at once with status 1, the kernel's heap laid across
  # the page that wine needs at 0x7ffe0000.
  if(NOT TAVRIK_SETARCH)
    message(FATAL_ERROR "wine64 is there but not setarch (util-linux), which starts it")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${TAVRIK_SETARCH} -R ${TAVRIK_WINE64})
endif()
