/* Edge coverage for AFL++ from GCC's own instrumentation. The fuzz build
 * compiles the program with -fsanitize-coverage=trace-pc, which calls
 * __sanitizer_cov_trace_pc at the start of every basic block; this turns the
 * block's address into a location and hands it to the runtime's __afl_trace,
 * which counts the edge from the previous location in the fuzzer's map.
 * Addresses are taken from the start of the executable, so the locations
 * are the same in every process however the program is loaded.
 * (This file itself is compiled without the instrumentation.) */
#include <stdint.h>

extern void __afl_trace(uint32_t location);
extern const char __executable_start[];

void __sanitizer_cov_trace_pc(void) {
  uintptr_t pc = (uintptr_t)__builtin_return_address(0) - (uintptr_t)__executable_start;
  /* A multiplicative hash spreads nearby blocks over the 64 KiB map. */
  uint32_t location = (uint32_t)((pc * 0x9E3779B97F4A7C15ull) >> 48);
  __afl_trace(location);
}
