#include <windows.h>

#include <malloc.h>

#include <limits>
#include <mutex>

#include "engine/platform/memory.h"
#include "engine/platform/memory_system.h"

namespace dravon {

namespace {

// Blocks of HugePageBytes or more come straight from VirtualAlloc, smaller
// ones from the aligned heap. ReleaseBlock must know which was which; the
// large blocks are few (the hash tables), so a small table remembers them.
constexpr int MaxLargeBlocks = 64;
std::mutex LargeBlockLock;
void* LargeBlocks[MaxLargeBlocks] = {};

MEMORYSTATUSEX MemoryStatus() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) == 0) return MEMORYSTATUSEX{};
  return status;
}

// Large pages need the "lock pages in memory" right, which an administrator
// grants per account; without it (the usual case) the process uses ordinary
// pages. Asked once.
std::size_t LargePageBytes() {
  static const std::size_t bytes = [] {
    const std::size_t minimum = GetLargePageMinimum();
    if (minimum == 0) return std::size_t{0};
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token) == 0)
      return std::size_t{0};
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool granted =
        LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) != 0 &&
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != 0 &&
        GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return granted ? minimum : std::size_t{0};
  }();
  return bytes;
}

void* AllocateLarge(std::size_t bytes) {
  void* block = nullptr;
  // Large pages spare the search a page-table walk on almost every probe.
  if (const std::size_t page = LargePageBytes(); page != 0 && bytes % page == 0)
    block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
  if (block == nullptr) block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return block;
}

}  // namespace

// A Windows process has no limit of its own on address space short of a job
// object's, which shows as commit failures instead.
std::uint64_t AddressSpaceRoomBytes() { return std::numeric_limits<std::uint64_t>::max(); }

std::uint64_t InstalledMemoryBytes() { return MemoryStatus().ullTotalPhys; }

std::uint64_t AvailableMemoryBytes() { return MemoryStatus().ullAvailPhys; }

void* AllocateSystemBlock(std::size_t bytes, std::size_t alignment) {
  // VirtualAlloc's blocks start on 64 KB boundaries; an alignment beyond
  // that goes to the heap, which takes any.
  if (bytes >= HugePageBytes && alignment <= (std::size_t{64} << 10)) {
    const std::lock_guard<std::mutex> hold(LargeBlockLock);
    for (void*& slot : LargeBlocks) {
      if (slot != nullptr) continue;
      slot = AllocateLarge(bytes);
      return slot;
    }
  }
  return _aligned_malloc(bytes, alignment);
}

void ReleaseBlock(void* block) {
  if (block == nullptr) return;
  {
    const std::lock_guard<std::mutex> hold(LargeBlockLock);
    for (void*& slot : LargeBlocks) {
      if (slot != block) continue;
      VirtualFree(block, 0, MEM_RELEASE);
      slot = nullptr;
      return;
    }
  }
  _aligned_free(block);
}

}  // namespace dravon
