// Operating-system threads for the search: started with a requested stack
// size, joined or let go, and given a scheduling priority. Failures come back
// as results; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace dravon {

using ThreadEntry = void (*)(void* argument);

struct PlatformThread {
  std::uint64_t id = 0;  // the system's thread id, kept opaque
  bool started = false;
  // What the new thread runs; read by it as it starts, so the record stays
  // where it is while the thread lives (starting allocates nothing of ours).
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
};

// The stack size a thread actually gets for a request: at least the system's
// minimum, rounded up to whole pages. Sanitizer builds need far bigger frames,
// so they get a larger floor.
std::size_t UsableStackSize(std::size_t requestedBytes);

// Starts entry(argument) on a new thread with UsableStackSize(stackBytes).
// Returns false (and leaves `thread` not started) when the system refuses.
// `thread` must stay in place until the thread has been joined or let go.
bool StartThread(ThreadEntry entry, void* argument, std::size_t stackBytes, PlatformThread& thread);

// Test seam: while a gate is installed, every thread start (StartThread and
// StartStdThread) is first put to it and fails when it answers false.
// Returns the previous gate; nullptr removes it.
using ThreadStartGate = bool (*)();
ThreadStartGate SetThreadStartGate(ThreadStartGate gate);
bool ThreadStartAllowed();

// Starts `function` on `thread` (which must not be running); false when the
// system cannot start one (std::thread throws for that) or the gate refuses.
template <typename Function>
bool StartStdThread(std::thread& thread, Function&& function) {
  if (!ThreadStartAllowed()) return false;
  try {
    thread = std::thread(std::forward<Function>(function));
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Waits for the thread to end and releases it; no effect on one not started.
void JoinThread(PlatformThread& thread);

// Lets the thread end on its own; its resources go when it does.
void DetachThread(PlatformThread& thread);

// Threads the process has now, 0 when the system will not say (tests check
// that a shutdown leaves none of the engine's behind).
int ProcessThreadCount();

// Scheduling priority of the calling thread as a niceness (lower runs first):
// Linux's own, on Windows the negated thread priority level (-2 .. 2). Setting it may be refused, for example
// raising it without privilege; the caller carries on either way.
int CurrentThreadPriority();
bool SetCurrentThreadPriority(int priority);

}  // namespace dravon
