#include "engine/platform/memory.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace dravon {

namespace {
std::atomic<AllocationGate> Gate{nullptr};
}

std::uint64_t InstalledMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageBytes <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
}

void* AllocateBlock(std::size_t bytes, std::size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if ((alignment & (alignment - 1)) != 0 || bytes == 0) return nullptr;
  if (const AllocationGate gate = Gate.load(std::memory_order_acquire); gate && !gate(bytes)) return nullptr;
  void* block = nullptr;
  return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

void ReleaseBlock(void* block) { std::free(block); }

AllocationGate SetAllocationGate(AllocationGate gate) {
  return Gate.exchange(gate, std::memory_order_acq_rel);
}

}  // namespace dravon
