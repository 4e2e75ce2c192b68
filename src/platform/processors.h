// The processors this process may run on (its affinity, as taskset or a
// container sets it, not every processor of the machine). The loader sizes
// its helper threads by it.
#ifndef TAVRIK_PLATFORM_PROCESSORS_H_
#define TAVRIK_PLATFORM_PROCESSORS_H_

namespace processors {

// At least 1.
unsigned available();

}  // namespace processors

#endif  // TAVRIK_PLATFORM_PROCESSORS_H_
