// The secondary search threads: the start handshake, the finish, and a run
// stopped at any moment ending cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine/platform/clock.h"
#include "engine/search/engine_state.h"
#include "engine/search/search_threads.h"
#include "engine/search/splitpoint.h"
#include "tests/smp_fixture.h"

namespace dravon::searchtest {
namespace {

class SearchThreadsTest : public ThreadedEngineFixture {
 protected:
  void SetUp() override {
    ThreadedEngineFixture::SetUp();
    ResetSplitPoints();
    SearchControl.store(0);
  }

  // Waits (without a deadline that a slow machine could miss) until every
  // thread of 1 .. count - 1 has taken its start word.
  static void WaitUntilStarted(int count) {
    for (int i = 1; i < count; ++i) {
      while (LoadStartCopy(ThreadRecordTable[i]) == 0) YieldTimeSlice();
    }
  }
};

TEST_F(SearchThreadsTest, HandshakeThenFinishOnStop) {
  Engine.activeThreads.store(4);
  StartSecondaryThreads();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(SecondaryStartWord[i].load(), i);
  for (int i = 4; i < StandardThreads; ++i) EXPECT_EQ(SecondaryStartWord[i].load(), StartWordWaiting);
  WaitUntilStarted(4);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(LoadStartCopy(ThreadRecordTable[i]), i);

  SearchControl.fetch_or(StopRequest);
  FinishSecondaryThreads();
  SearchControl.store(0);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(SecondaryStartWord[i].load(), StartWordFinished);
    EXPECT_EQ(LoadStartCopy(ThreadRecordTable[i]), StartWordFinished);
  }
  EXPECT_EQ(Parallel.idleCount.load(), 0);

  // The next run starts from fresh words.
  Engine.activeThreads.store(2);
  StartSecondaryThreads();
  EXPECT_EQ(SecondaryStartWord[1].load(), 1);
  EXPECT_EQ(SecondaryStartWord[2].load(), StartWordWaiting);
  SearchControl.fetch_or(StopRequest);
  FinishSecondaryThreads();
  SearchControl.store(0);
  EXPECT_EQ(SecondaryStartWord[1].load(), StartWordFinished);
}

TEST_F(SearchThreadsTest, NothingStartsForOneThreadOrAfterAStop) {
  Engine.activeThreads.store(1);
  StartSecondaryThreads();
  FinishSecondaryThreads();
  for (int i = 1; i < StandardThreads; ++i) EXPECT_EQ(SecondaryStartWord[i].load(), StartWordWaiting) << i;

  Engine.activeThreads.store(4);
  SearchControl.store(StopRequest);
  StartSecondaryThreads();
  FinishSecondaryThreads();
  SearchControl.store(0);
  for (int i = 1; i < StandardThreads; ++i) EXPECT_EQ(SecondaryStartWord[i].load(), StartWordWaiting) << i;
}

// Four-thread analysis runs of the benchmark position stopped after a random
// 0 to 200 ms: each must end with every thread gone and the engine ready for
// the next. DRAVON_STRESS_CYCLES sets the count (the full check is 200 runs,
// about 20 s); the default keeps the suite fast.
TEST_F(SearchThreadsTest, StressStopAtRandomMoments) {
  int cycles = 15;
  if (const char* text = std::getenv("DRAVON_STRESS_CYCLES")) cycles = std::max(1, std::atoi(text));
  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> delayMs(0, 200);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE(cycle);
    EngineRequest request = ThreadedRequest(BenchmarkFen, ModeAnalysis, 0, 4);
    std::thread run([&request] { EngineRun(&request); });
    // A stop counts only once the run shows as busy.
    while (EngineIsRunning() == 0) YieldTimeSlice();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    EngineStop();
    run.join();
    ExpectParallelStateAtRest();
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace dravon::searchtest
