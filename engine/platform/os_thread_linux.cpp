/*
 * Runs threads through pthreads, with the caller's PlatformThread as the only shared record.
 * StartThread fills it and passes its address to RunEntry, which reads the entry and argument on
 * the new thread. JoinThread and DetachThread act only while `started` is set and clear it, so a
 * second call does nothing.
 */
#include "engine/platform/os_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <limits.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

namespace dravon {

namespace {

// The handle's bytes are copied into the 64-bit id and back by ToNative, so they must fit.
static_assert(sizeof(pthread_t) <= sizeof(std::uint64_t));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t StackFloor = 1u << 20;
#else
constexpr std::size_t StackFloor = 0;
#endif

pthread_t ToNative(const PlatformThread& thread) {
  pthread_t native{};
  std::memcpy(&native, &thread.id, sizeof native);
  return native;
}

void* RunEntry(void* raw) {
  const PlatformThread& thread = *static_cast<const PlatformThread*>(raw);
  thread.entry(thread.argument);
  return nullptr;
}

}  // namespace

// With a 16384-byte minimum and 4096-byte pages, a request of 100000 becomes 25 pages, 102400
// bytes.
std::size_t UsableStackSize(std::size_t requestedBytes) {
  long minimum = sysconf(_SC_THREAD_STACK_MIN);
  if (minimum <= 0) minimum = PTHREAD_STACK_MIN;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  std::size_t bytes = requestedBytes;
  if (bytes < static_cast<std::size_t>(minimum)) bytes = static_cast<std::size_t>(minimum);
  if (bytes < StackFloor) bytes = StackFloor;
  const auto pageBytes = static_cast<std::size_t>(page);
  return (bytes + pageBytes - 1) / pageBytes * pageBytes;
}

bool StartThread(ThreadEntry entry, void* argument, std::size_t stackBytes, PlatformThread& thread) {
  thread = PlatformThread{};
  if (!ThreadStartAllowed()) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, UsableStackSize(stackBytes));
  // Written before pthread_create, because the new thread may read them before that call returns.
  thread.entry = entry;
  thread.argument = argument;
  pthread_t native{};
  const bool ok = pthread_create(&native, &attributes, RunEntry, &thread) == 0;
  pthread_attr_destroy(&attributes);
  if (!ok) {
    thread = PlatformThread{};
    return false;
  }
  // The new thread may already be running here; RunEntry never reads the id or `started`, so
  // filling them late is harmless.
  std::memcpy(&thread.id, &native, sizeof native);
  thread.started = true;
  return true;
}

void JoinThread(PlatformThread& thread) {
  if (!thread.started) return;
  pthread_join(ToNative(thread), nullptr);
  thread = PlatformThread{};
}

void DetachThread(PlatformThread& thread) {
  if (!thread.started) return;
  pthread_detach(ToNative(thread));
  // entry and argument stay: the thread may not have read them yet.
  thread.id = 0;
  thread.started = false;
}

// The kernel keeps one directory entry per thread under this path; if it cannot be opened, the
// count stays 0.
int ProcessThreadCount() {
  int count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc/self/task", error), end; !error && entry != end;
       entry.increment(error))
    ++count;
  return count;
}

int CurrentThreadPriority() {
  // On Linux the niceness belongs to each thread (its kernel task id).
  errno = 0;
  // -1 is a valid niceness as well as the error return, so only errno tells them apart; a failure
  // reads as 0.
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return errno == 0 ? nice : 0;
}

bool SetCurrentThreadPriority(int priority) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), priority) == 0;
}

}  // namespace dravon
