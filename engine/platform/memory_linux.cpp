#include "engine/platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/platform/memory_system.h"

namespace dravon {

std::uint64_t InstalledMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageBytes <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
}

std::uint64_t AvailableMemoryBytes() {
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return 0;
  char line[256];
  std::uint64_t kilobytes = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kilobytes = value;
      break;
    }
  }
  std::fclose(file);
  return kilobytes * 1024;
}

void* AllocateSystemBlock(std::size_t bytes, std::size_t alignment) {
  // Blocks of many megabytes (the hash tables) are probed at random: start
  // them on a 2 MB boundary and ask for huge pages, which spares the search
  // a page-table walk on almost every probe.
  const bool large = bytes >= HugePageBytes;
  if (large && alignment < HugePageBytes) alignment = HugePageBytes;
  void* block = nullptr;
  if (posix_memalign(&block, alignment, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  if (large) madvise(block, bytes / HugePageBytes * HugePageBytes, MADV_HUGEPAGE);
#endif
  return block;
}

void ReleaseBlock(void* block) { std::free(block); }

}  // namespace dravon
