/*
 * Screens each block request by alignment, size, an optional gate and, for large blocks, available
 * memory before asking the system.
 */
#include "engine/platform/memory.h"

#include <atomic>

#include "engine/platform/memory_system.h"

namespace dravon {

namespace {
std::atomic<AllocationGate> Gate{nullptr};
constexpr std::size_t LargeBlockBytes = std::size_t{1} << 30;
}  // namespace

void* AllocateBlock(std::size_t bytes, std::size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 96 & 95 is 64 and is
  // refused.
  if ((alignment & (alignment - 1)) != 0 || bytes == 0) return nullptr;
  if (const AllocationGate gate = Gate.load(std::memory_order_acquire); gate && !gate(bytes)) return nullptr;
  if (bytes >= LargeBlockBytes) {
    const std::uint64_t available = AvailableMemoryBytes();
    // Zero counts as unknown, not as full.
    if (available != 0 && bytes > available) return nullptr;
  }
  return AllocateSystemBlock(bytes, alignment);
}

AllocationGate SetAllocationGate(AllocationGate gate) {
  return Gate.exchange(gate, std::memory_order_acq_rel);
}

}  // namespace dravon
