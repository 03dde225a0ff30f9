#include "engine/platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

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

namespace {

// Under an address-space limit every thread's own malloc arena would reserve
// 64 MB of it, the room the hash and the thread stacks need: the process
// keeps to one arena then. Set before main, while no thread allocates.
[[maybe_unused]] const bool OneArenaUnderLimit = [] {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
  return true;
}();

}  // namespace

std::uint64_t AddressSpaceRoomBytes() {
  constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return NoLimit;
  // The first number of statm is the address space mapped now, in pages.
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return NoLimit;
  unsigned long long pages = 0;
  const bool read = std::fscanf(file, "%llu", &pages) == 1;
  std::fclose(file);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (!read || pageBytes <= 0) return NoLimit;
  const std::uint64_t mapped = pages * static_cast<std::uint64_t>(pageBytes);
  const auto most = static_cast<std::uint64_t>(limit.rlim_cur);
  return mapped < most ? most - mapped : 0;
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
