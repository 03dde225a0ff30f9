/*
 * Reads the process's own entries under /proc afresh on each call and keeps nothing between calls.
 */
#include "tools/stress/process_probe.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

namespace dravon::stress {

std::int64_t ResidentKilobytes() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return -1;
  std::int64_t kilobytes = -1;
  char line[256];
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    long long value = 0;
    // Only the matching line converts a number; without one the result stays -1.
    if (std::sscanf(line, "VmRSS: %lld kB", &value) == 1) {
      kilobytes = value;
      break;
    }
  }
  std::fclose(file);
  return kilobytes;
}

int ThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    // Skips "." and ".."; the remaining entries are one directory per thread.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace dravon::stress
