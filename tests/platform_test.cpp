/*
 * Checks the thin layer over the operating system against the guarantees its callers rely on:
 * wrapping tick arithmetic, atomic updates, thread start and join, priority, processor binding and
 * aligned memory. Tests that change the priority or binding of the current thread do so inside a
 * short-lived std::thread, so the change ends with that thread and the test runner keeps its own
 * settings. The allocation gate is process-wide, so its test puts the previous one back.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "engine/platform/clock.h"
#include "engine/platform/interlocked.h"
#include "engine/platform/memory.h"
#include "engine/platform/os_thread.h"
#include "engine/platform/processors.h"

namespace dravon {
namespace {

TEST(PlatformClock, IntervalsSurviveTheWrap) {
  struct Case {
    Tick start, now, elapsed;
  };
  // The difference is taken in unsigned 32-bit arithmetic, so 0x10 - 0xFFFFFFF0 wraps to 0x20.
  const Case cases[] = {
      {100, 350, 250},
      {0xFFFFFFF0u, 0x00000010u, 0x20},  // across the wrap
      {0xFFFFFFFFu, 0x00000000u, 1},
      {7, 7, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TicksBetween(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
}

TEST(PlatformClock, SleepLastsAtLeastTheRequest) {
  const Tick start = TickCount();
  SleepMilliseconds(20);
  // Just a lower bound, since the scheduler may wake the thread late.
  EXPECT_GE(TicksSince(start), 20u);
}

TEST(PlatformInterlocked, ExchangeReturnsOldValueAndAddIsAtomic) {
  std::uint32_t word = 5;
  EXPECT_EQ(InterlockedExchange(word, 1u), 5u);
  EXPECT_EQ(InterlockedExchange(word, 0u), 1u);

  std::int32_t counter = 0;
  std::vector<std::thread> adders;
  adders.reserve(4);
  for (int t = 0; t < 4; ++t)
    adders.emplace_back([&] {
      // A plain read, add and write could lose updates when threads overlap and end below 4 *
      // 20000 = 80000.
      for (int i = 0; i < 20000; ++i) InterlockedAdd(counter, 1);
    });
  for (auto& a : adders) a.join();
  EXPECT_EQ(counter, 80000);
}

TEST(PlatformThread, StackSizeIsRoundedUpToWhatTheSystemAccepts) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // 0x10001 is one byte past a page boundary: with 4096-byte pages it must grow to at least
  // 0x11000.
  for (std::size_t request : {std::size_t{0}, std::size_t{1}, std::size_t{0x8000}, std::size_t{0x10001}}) {
    const std::size_t bytes = UsableStackSize(request);
    EXPECT_GE(bytes, request);
    EXPECT_EQ(bytes % page, 0u) << request;
    EXPECT_GE(bytes, static_cast<std::size_t>(sysconf(_SC_THREAD_STACK_MIN))) << request;
  }
}

TEST(PlatformThread, SmallStackThreadRunsItsEntryAndIsJoined) {
  int value = 0;
  PlatformThread thread;
  ASSERT_TRUE(StartThread([](void* p) { *static_cast<int*>(p) = 42; }, &value, 0x8000, thread));
  EXPECT_TRUE(thread.started);
  // The thread writes through a pointer into this stack frame, so the join must come before value
  // is read.
  JoinThread(thread);
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(thread.started);
  JoinThread(thread);  // a second join is harmless
}

TEST(PlatformThread, PriorityCanBeKeptAndLowered) {
  std::thread([] {
    const int own = CurrentThreadPriority();
    EXPECT_TRUE(SetCurrentThreadPriority(own));
    // Priorities are nice values, where a higher number means a lower priority and 19 is the end
    // of the range. Lowering needs no privilege, but raising it again may.
    if (own < 19) {
      EXPECT_TRUE(SetCurrentThreadPriority(own + 1));
      EXPECT_EQ(CurrentThreadPriority(), own + 1);
    }
  }).join();
}

TEST(PlatformProcessors, BindingUsesTheUsableSetAndIgnoresBadIndices) {
  const int count = UsableProcessorCount();
  ASSERT_GE(count, 1);
  cpu_set_t processSet;
  CPU_ZERO(&processSet);
  ASSERT_EQ(sched_getaffinity(0, sizeof processSet, &processSet), 0);
  EXPECT_EQ(count, CPU_COUNT(&processSet));
  // Binding takes an index into the usable set, not a processor number. For a usable set of 2, 3
  // and 6, index 0 means processor 2 and index 2 means processor 6.
  int first = 0, last = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &processSet)) last = cpu;
  while (!CPU_ISSET(first, &processSet)) ++first;

  std::thread([&] {
    BindCurrentThreadToProcessor(count - 1);
    EXPECT_EQ(sched_getcpu(), last);
    BindCurrentThreadToProcessor(count);  // outside the set: unchanged
    BindCurrentThreadToProcessor(-1);
    EXPECT_EQ(sched_getcpu(), last);
    BindCurrentThreadToProcessor(0);
    EXPECT_EQ(sched_getcpu(), first);
    // Binding this thread must not shrink what later callers see.
    EXPECT_EQ(UsableProcessorCount(), count);
    UnbindCurrentThread();
    cpu_set_t now;
    CPU_ZERO(&now);
    sched_getaffinity(0, sizeof now, &now);
    EXPECT_TRUE(CPU_EQUAL(&now, &processSet));
  }).join();
}

TEST(PlatformMemory, BlocksAreAlignedAndBadRequestsFail) {
  for (std::size_t alignment : {std::size_t{16}, std::size_t{64}, std::size_t{4096}}) {
    void* block = AllocateBlock(1000, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
    ReleaseBlock(block);
  }
  EXPECT_EQ(AllocateBlock(1000, 48), nullptr);  // not a power of two
  EXPECT_EQ(AllocateBlock(0), nullptr);
  ReleaseBlock(nullptr);
  EXPECT_GT(InstalledMemoryBytes(), 0u);
}

TEST(PlatformMemory, GateRefusesWhatItIsToldTo) {
  // The gate returns true to let a request through, so 4096 is the smallest size it refuses.
  const AllocationGate previous = SetAllocationGate([](std::size_t bytes) { return bytes < 4096; });
  void* small = AllocateBlock(100);
  EXPECT_NE(small, nullptr);
  EXPECT_EQ(AllocateBlock(4096), nullptr);
  ReleaseBlock(small);
  SetAllocationGate(previous);
  // The same size succeeds once the old gate is back, which shows that the gate caused the earlier
  // refusal.
  void* big = AllocateBlock(4096);
  EXPECT_NE(big, nullptr);
  ReleaseBlock(big);
}

}  // namespace
}  // namespace dravon
