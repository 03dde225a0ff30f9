// What each system's file (memory_linux.cpp, memory_windows.cpp) gives
// AllocateBlock once the checks every system shares (memory.cpp) have passed.
#pragma once

#include <cstddef>

namespace dravon {

// Blocks of this size or more are the hash tables: probed at random, they are
// worth large pages where the system has them.
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

// A block of `bytes` (more than 0) starting at a multiple of `alignment`, a
// power of two no smaller than a pointer; null when the system refuses it.
// ReleaseBlock gives it back.
void* AllocateSystemBlock(std::size_t bytes, std::size_t alignment);

}  // namespace dravon
