// Fixed memory blocks for the hash tables and the thread buffers, and the
// machine's physical memory. All engine memory is obtained here, at
// initialisation, so tests can make any allocation fail through the gate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravon {

// Bytes of physical memory in the machine; 0 when the system will not say.
std::uint64_t InstalledMemoryBytes();

// Bytes the system could give now without swapping (its MemAvailable); 0
// when it will not say.
std::uint64_t AvailableMemoryBytes();

// Bytes of address space the process may still map before its limit (Linux's
// RLIMIT_AS, `ulimit -v`) refuses more; UINT64_MAX when no limit is set or
// the system will not say. Thread stacks come out of the same room.
std::uint64_t AddressSpaceRoomBytes();

// A block of `bytes` (not zeroed) starting at a multiple of `alignment`, a
// power of two; null when the memory cannot be had. A block of a gigabyte or
// more is refused when it exceeds the memory available now: the system would
// promise it and then end the process when the table is first written.
void* AllocateBlock(std::size_t bytes, std::size_t alignment = 64);

// Gives a block back; null is ignored.
void ReleaseBlock(void* block);

// Test seam: while a gate is installed, every request is first put to it and
// fails when it answers false. Returns the previous gate; nullptr removes it.
using AllocationGate = bool (*)(std::size_t bytes);
AllocationGate SetAllocationGate(AllocationGate gate);

}  // namespace dravon
