// The AFL++ target: many whole runs in one process (persistent mode), each
// input taken from the fuzzer's shared memory and checked by
// fuzz::check_whole_run. Built only with -DTAVRIK_FUZZ=ON; see run_campaign.sh.
//
// The fuzzer finds a persistent, deferred target by the two signatures below
// and drives it through the hooks of AFL++'s runtime (afl-compiler-rt.o), the
// same ones its compiler wrappers declare.

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "fuzz/whole_run.h"

extern "C" {
int __afl_persistent_loop(unsigned int max_count);
void __afl_manual_init(void);
extern unsigned int* __afl_fuzz_len;
extern unsigned char* __afl_fuzz_ptr;
// Read by the runtime: the input comes through shared memory.
__attribute__((used, visibility("default"))) int __afl_sharedmem_fuzzing = 1;
}

__attribute__((used)) static volatile const char* persistent_signature =
    "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static volatile const char* deferred_signature =
    "##SIG_AFL_DEFER_FORKSRV##";

int main() {
  const char* parent = std::getenv("TAVRIK_FUZZ_SCRATCH");
  if (!fuzz::enter_scratch_folder(parent ? parent : "/tmp")) return 2;
  __afl_manual_init();
  while (__afl_persistent_loop(10000)) {
    // Outside the fuzzer (a plain run of the binary) there is no shared
    // memory and the loop runs once: then the input is standard input.
    std::string input;
    if (__afl_fuzz_ptr) {
      input.assign(reinterpret_cast<const char*>(__afl_fuzz_ptr), *__afl_fuzz_len);
    } else {
      input.assign(std::istreambuf_iterator<char>(std::cin), {});
    }
    fuzz::check_whole_run(input);
  }
  return 0;
}
