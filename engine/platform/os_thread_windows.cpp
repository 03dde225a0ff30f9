#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <process.h>

#include "engine/platform/os_thread.h"

namespace dravon {

namespace {

static_assert(sizeof(HANDLE) <= sizeof(std::uint64_t));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t StackFloor = 1u << 20;
#else
constexpr std::size_t StackFloor = 0;
#endif
// Below this the system rounds a reservation up anyway.
constexpr std::size_t StackMinimum = 64u << 10;

HANDLE ToNative(const PlatformThread& thread) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(thread.id));
}

unsigned __stdcall RunEntry(void* raw) {
  const PlatformThread& thread = *static_cast<const PlatformThread*>(raw);
  thread.entry(thread.argument);
  return 0;
}

// The scheduling levels a thread may take within its process's class, from
// lowest to highest; the engine speaks niceness (lower runs first), so
// niceness n maps to level -n, kept inside the levels a program may set.
constexpr int LowestLevel = THREAD_PRIORITY_LOWEST;
constexpr int HighestLevel = THREAD_PRIORITY_HIGHEST;

}  // namespace

std::size_t UsableStackSize(std::size_t requestedBytes) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize != 0 ? info.dwPageSize : 4096;
  std::size_t bytes = requestedBytes;
  if (bytes < StackMinimum) bytes = StackMinimum;
  if (bytes < StackFloor) bytes = StackFloor;
  return (bytes + page - 1) / page * page;
}

bool StartThread(ThreadEntry entry, void* argument, std::size_t stackBytes, PlatformThread& thread) {
  thread = PlatformThread{};
  if (!ThreadStartAllowed()) return false;
  thread.entry = entry;
  thread.argument = argument;
  // The C runtime's own start, so the thread's runtime state is set up and
  // released with it; the size is the stack's reservation.
  const std::uintptr_t native = _beginthreadex(nullptr, static_cast<unsigned>(UsableStackSize(stackBytes)),
                                               RunEntry, &thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (native == 0) {
    thread = PlatformThread{};
    return false;
  }
  thread.id = native;
  thread.started = true;
  return true;
}

void JoinThread(PlatformThread& thread) {
  if (!thread.started) return;
  WaitForSingleObject(ToNative(thread), INFINITE);
  CloseHandle(ToNative(thread));
  thread = PlatformThread{};
}

void DetachThread(PlatformThread& thread) {
  if (!thread.started) return;
  CloseHandle(ToNative(thread));
  // entry and argument stay: the thread may not have read them yet.
  thread.id = 0;
  thread.started = false;
}

int ProcessThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD process = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more != 0; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == process) ++count;
  CloseHandle(snapshot);
  return count;
}

int CurrentThreadPriority() {
  const int level = GetThreadPriority(GetCurrentThread());
  return level == THREAD_PRIORITY_ERROR_RETURN ? 0 : -level;
}

bool SetCurrentThreadPriority(int priority) {
  int level = -priority;
  if (level < LowestLevel) level = LowestLevel;
  if (level > HighestLevel) level = HighestLevel;
  return SetThreadPriority(GetCurrentThread(), level) != 0;
}

}  // namespace dravon
