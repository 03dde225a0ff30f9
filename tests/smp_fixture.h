// An engine with all eight thread records whatever the machine, so the
// threaded tests ask for the same threads everywhere; and the parallel
// search's state as it must be whenever no search runs.
#pragma once

#include <gtest/gtest.h>

#include "engine/interface/search_threads.h"
#include "engine/search/splitpoint.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {

class ThreadedEngineFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    for (int i = 1; i < MaxThreads; ++i) ASSERT_NE(InitThreadRecord(i), nullptr);
    Engine.maxThreads = MaxThreads;
  }

  EngineRequest ThreadedRequest(std::string_view fen, std::int16_t mode, int depth, int threads) {
    EngineRequest request = RequestFor(fen, mode, static_cast<std::int16_t>(depth));
    request.threadCount = threads;
    return request;
  }

  // No thread alive, no split point in use, nobody counted as idle.
  static void ExpectParallelStateAtRest() {
    EXPECT_EQ(EngineIsRunning(), 0);
    EXPECT_EQ(EngineIsReady(), 1);
    EXPECT_EQ(Parallel.idleCount.load(), 0);
    EXPECT_EQ(Parallel.activeSet.load(), 0u);
    EXPECT_EQ(Parallel.freeSet, ~std::uint64_t{1});
    EXPECT_EQ(RootSplitPoint()->children.load(), 0u);
    for (int i = 1; i < MaxThreads; ++i) {
      const std::int32_t word = SecondaryStartWord[i].load();
      EXPECT_TRUE(word == StartWordWaiting || word == StartWordFinished) << "thread " << i << ": " << word;
    }
  }
};

}  // namespace dravon::searchtest
