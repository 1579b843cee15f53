// The process's resident memory as the system reports it (/proc/self/status), for benchmarks
// that set the memory one side of a comparison adds against the other's.
#pragma once

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>

// A value of /proc/self/status in MiB ("VmRSS:" now, "VmHWM:" the high-water mark); 0 when the
// system does not report it.
inline double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  }
  return 0;
}

// Memory freed by earlier work goes back to the system, then the high-water mark starts again
// from what the process holds now.
inline void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}
