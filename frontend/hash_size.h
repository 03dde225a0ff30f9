// Hash memory for a benchmark run: 256 MB, or half the physical memory on a
// machine with less than 510 MiB, so a small machine is not pushed into swap.
#pragma once

#include <cstdint>

namespace dravon {

constexpr int DefaultHashMegabytes = 256;

// Half the memory in MiB (the odd MiB counted up) below 510 MiB, else 256.
int HashMegabytes(std::uint64_t physicalBytes);

// HashMegabytes for this machine.
int MachineHashMegabytes();

}  // namespace dravon
