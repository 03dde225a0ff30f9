// The secondary search threads: where they are placed, the start handshake,
// the finish, and a run stopped at any moment ending cleanly.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/clock.h"
#include "engine/platform/processors.h"
#include "engine/search/engine_state.h"
#include "engine/search/search_threads.h"
#include "engine/search/splitpoint.h"
#include "tests/smp_fixture.h"

namespace dravon::searchtest {
namespace {

#if defined(__linux__)
// A fake /sys/devices/system/node with one cpulist per node.
class FakeNodeDirectory {
 public:
  explicit FakeNodeDirectory(const std::vector<std::string>& cpulists)
      : root_(std::filesystem::temp_directory_path() / ("dravon-search-nodes-" + std::to_string(getpid()))) {
    for (std::size_t n = 0; n < cpulists.size(); ++n) {
      std::filesystem::create_directories(root_ / ("node" + std::to_string(n)));
      std::ofstream(root_ / ("node" + std::to_string(n)) / "cpulist") << cpulists[n] << "\n";
    }
  }
  ~FakeNodeDirectory() { std::filesystem::remove_all(root_); }
  std::string path() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

// Search threads are never pinned to one processor: on one memory node they
// are left to the system, on several each is kept within its node, however
// many threads there are.
TEST(SearchThreadsPlacement, WithinTheirNodeNeverOnOneProcessor) {
  struct Case {
    std::vector<std::string> cpulists;
    int processors, threads;
    bool placed;
  };
  const Case cases[] = {{{"0-7"}, 8, 8, false},         {{"0-7"}, 8, 4, false},
                        {{"0-7"}, 8, 20, false},        {{"0-7", "8-15"}, 16, 16, true},
                        {{"0-7", "8-15"}, 16, 5, true}, {{"0-7", "8-15"}, 16, 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cpulists.size() << " nodes, " << c.threads << " threads");
    FakeNodeDirectory nodes(c.cpulists);
    std::vector<int> cpus;
    for (int i = 0; i < c.processors; ++i) cpus.push_back(i);
    const ProcessorTopology t = ReadProcessorTopology(nodes.path(), cpus);
    std::map<int, int> perNode;
    for (int i = 0; i < c.threads; ++i) {
      const ThreadPlacement place = SearchThreadPlacement(t, i, c.threads);
      EXPECT_EQ(place.bound(), c.placed) << i;
      EXPECT_EQ(place.processor, -1) << i;
      if (place.bound()) ++perNode[place.node];
    }
    if (c.placed) {
      EXPECT_LE(std::abs(perNode[0] - perNode[1]), 1) << "spread evenly over the nodes";
    }
  }
}
#endif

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
