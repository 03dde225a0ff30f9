// Runs wider than the standard eight threads, with more threads than this
// machine may have processors: the engine is sized for 64 whatever the
// machine. A wide search must finish cleanly, a stop at any moment must send
// every thread home and give back every split point, and the split-point
// sets must work past their first 64-bit word.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine/platform/clock.h"
#include "engine/platform/os_thread.h"
#include "engine/search/engine_state.h"
#include "engine/search/parallel.h"
#include "engine/search/search_threads.h"
#include "engine/search/splitpoint.h"
#include "tests/smp_fixture.h"

namespace dravon::searchtest {
namespace {

constexpr std::uint32_t WideLimit = 64;

class ParallelWideTest : public ThreadedEngineFixture {
 protected:
  ParallelWideTest() : ThreadedEngineFixture(WideLimit) {}

  static void ExpectThreadsFinished(int threads) {
    for (int i = 1; i < threads; ++i) {
      const std::int32_t word = SecondaryStartWord[i].load();
      EXPECT_TRUE(word == StartWordFinished) << "thread " << i << ": " << word;
    }
  }
};

TEST_F(ParallelWideTest, PoolAndRulesFollowTheThreadLimit) {
  EXPECT_EQ(Parallel.count, static_cast<int>(WideLimit) * SplitPointsPerThread);
  EXPECT_EQ(Parallel.words, Parallel.count / 64);
  for (std::uint32_t i = 0; i < WideLimit; ++i) ASSERT_NE(ThreadRecordTable[i].plyStack, nullptr) << i;
  for (std::uint32_t threads : {1u, 2u, 8u}) {
    const SplitRules rules = SplitRulesFor(threads);
    EXPECT_EQ(rules.minDepth, StandardSplitRules.minDepth);
    EXPECT_EQ(rules.maxDepth, StandardSplitRules.maxDepth);
    EXPECT_EQ(rules.maxWorkers, StandardSplitRules.maxWorkers);
  }
  for (std::uint32_t threads : {9u, 32u, 256u}) {
    const SplitRules rules = SplitRulesFor(threads);
    EXPECT_EQ(rules.minDepth, WideSplitRules.minDepth);
    EXPECT_EQ(rules.maxDepth, WideSplitRules.maxDepth);
    EXPECT_EQ(rules.maxWorkers, WideSplitRules.maxWorkers);
  }
}

// 32 and 64 threads to a fixed depth: a best line, every thread started and
// finished, nothing left in use.
TEST_F(ParallelWideTest, ThirtyTwoAndSixtyFourThreadsSearchTheBenchmarkPosition) {
  for (int threads : {32, 64}) {
    SCOPED_TRACE(threads);
    EngineNewGame();
    const std::size_t before = Log().size();
    EngineRequest request = ThreadedRequest(BenchmarkFen, ModeDepth, 9, threads);
    EngineRun(&request);
    EXPECT_EQ(Engine.activeThreads.load(), static_cast<std::uint32_t>(threads));
    const LoggedReport last = LastPvSince(before);
    EXPECT_EQ(last.depth, 9);
    EXPECT_FALSE(last.firstMove.empty());
    EXPECT_GT(last.nodes, 0u);
    ExpectThreadsFinished(threads);
    ExpectParallelStateAtRest();
  }
}

// A count above the limit gets the limit.
TEST_F(ParallelWideTest, MoreThreadsThanTheLimitGetTheLimit) {
  EngineRequest request = ThreadedRequest(BenchmarkFen, ModeDepth, 4, 300);
  EngineRun(&request);
  EXPECT_EQ(Engine.activeThreads.load(), WideLimit);
  ExpectParallelStateAtRest();
}

// 32-thread analyses stopped after a random 0 to 30 ms: every thread gone,
// every split point free, the engine ready for the next run. The stops land
// while threads start, while they wait and while they search.
TEST_F(ParallelWideTest, StopAtRandomMomentsOnThirtyTwoThreads) {
  int cycles = 200;
  if (const char* text = std::getenv("DRAVON_WIDE_STOP_CYCLES")) cycles = std::max(1, std::atoi(text));
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> delayUs(0, 30000);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE(cycle);
    EngineNewGame();
    EngineRequest request = ThreadedRequest(BenchmarkFen, ModeAnalysis, 0, 32);
    std::thread run([&request] { EngineRun(&request); });
    while (EngineIsRunning() == 0) YieldTimeSlice();
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    EngineStop();
    run.join();
    ExpectParallelStateAtRest();
    if (HasFailure()) break;
  }
}

int ProcessThreads() { return ProcessThreadCount(); }

// A joined thread may still be listed for a moment while the kernel (or an
// emulator such as qemu-user, which ends its own host thread after the join
// has returned) finishes it, so the count is awaited, not read once.
int ProcessThreadsOnceSettledAt(int expected) {
  int count = ProcessThreads();
  for (int tries = 0; count != expected && tries < 1000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count = ProcessThreads();
  }
  return count;
}

// The secondary threads exist from initialisation (parked between runs) to
// shutdown, and none is left after it.
TEST_F(ParallelWideTest, ShutdownEndsEverySecondaryThread) {
  EngineRequest request = ThreadedRequest(BenchmarkFen, ModeDepth, 5, 64);
  EngineRun(&request);
  EngineShutdown();
  const int without = ProcessThreads();
  ASSERT_EQ(EngineInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, DefaultHashKilobytes, WideLimit),
            EngineInitialised);
  EXPECT_EQ(ProcessThreads(), without + static_cast<int>(WideLimit) - 1);
  EXPECT_EQ(ThreadRecordCapacity, static_cast<int>(WideLimit));
  EngineShutdown();
  EXPECT_EQ(ProcessThreadsOnceSettledAt(without), without);
  // Back to the static records and the standard pool.
  EXPECT_EQ(ThreadRecordCapacity, StandardThreads);
  EXPECT_EQ(Parallel.count, StandardSplitPoints);
}

// Split points numbered past the first word of the sets: a stop still
// spreads down through them, and only down.
TEST_F(ParallelWideTest, StopSpreadsAcrossSetWords) {
  ResetSplitPoints(32);
  Move moves[16] = {};
  OpenSplitPoint(70, 0, moves);
  OpenSplitPoint(130, 70, moves + 4);
  OpenSplitPoint(300, 0, moves + 8);
  EXPECT_EQ(LowestInSet(Parallel.activeSet), 70);
  EXPECT_EQ(LowestInSet(Parallel.activeSet, SplitPointTable[70].children), 130);

  Parallel.globalLock.Acquire();
  StopSplitPoint(SplitPointTable[70]);
  Parallel.globalLock.Release();
  EXPECT_EQ(SplitPointTable[70].state.load(), SplitCut);
  EXPECT_EQ(SplitPointTable[130].state.load(), SplitStoppedAbove);
  EXPECT_EQ(SplitPointTable[300].state.load(), SplitRunning);
  EXPECT_EQ(LowestInSet(Parallel.activeSet), 300);  // the cut one withdrawn with all below it
  EXPECT_TRUE(SetEmpty(SplitPointTable[70].children));

  StopAllSplitPoints();
  EXPECT_EQ(SplitPointTable[300].state.load(), SplitStoppedAbove);
  ResetSplitPoints();
  EXPECT_TRUE(AllSplitPointsFree());
  EXPECT_FALSE(AnySplitPointActive());
}

}  // namespace
}  // namespace dravon::searchtest
