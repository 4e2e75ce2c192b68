#include "platform/processors.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace processors {

unsigned available() {
  // The process's affinity mask covers its processor group, the 64
  // processors or fewer that a process runs on unless it asks for more.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count());
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace processors
