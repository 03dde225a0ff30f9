#include "engine/platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace dravon {

namespace {
std::atomic<AllocationGate> Gate{nullptr};
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
constexpr std::size_t LargeBlockBytes = std::size_t{1} << 30;
}  // namespace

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

void* AllocateBlock(std::size_t bytes, std::size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if ((alignment & (alignment - 1)) != 0 || bytes == 0) return nullptr;
  if (const AllocationGate gate = Gate.load(std::memory_order_acquire); gate && !gate(bytes)) return nullptr;
  if (bytes >= LargeBlockBytes) {
    const std::uint64_t available = AvailableMemoryBytes();
    if (available != 0 && bytes > available) return nullptr;
  }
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

AllocationGate SetAllocationGate(AllocationGate gate) {
  return Gate.exchange(gate, std::memory_order_acq_rel);
}

}  // namespace dravon
