#include "frontend/hash_size.h"

#include "engine/platform/memory.h"

namespace dravon {

int HashMegabytes(std::uint64_t physicalBytes) {
  constexpr std::uint64_t SmallMachine = 0x1FE00000;  // 510 MiB
  // Unknown memory (0) gets the full size rather than a useless 0 MB table.
  if (physicalBytes == 0 || physicalBytes >= SmallMachine) return DefaultHashMegabytes;
  return static_cast<int>(((physicalBytes >> 20) + 1) / 2);
}

int MachineHashMegabytes() { return HashMegabytes(InstalledMemoryBytes()); }

}  // namespace dravon
