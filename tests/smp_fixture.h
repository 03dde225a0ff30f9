// An engine with eight thread records whatever the machine (more when a test
// asks), so the threaded tests ask for the same threads everywhere; and the
// parallel search's state as it must be whenever no search runs.
#pragma once

#include <gtest/gtest.h>

#include "engine/search/search_threads.h"
#include "engine/search/splitpoint.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {

class ThreadedEngineFixture : public EngineFixture {
 protected:
  explicit ThreadedEngineFixture(std::uint32_t threadLimit = StandardThreads) { threadLimit_ = threadLimit; }

  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(Engine.maxThreads, threadLimit_);
  }

  EngineRequest ThreadedRequest(std::string_view fen, std::int16_t mode, int depth, int threads) {
    EngineRequest request = RequestFor(fen, mode, static_cast<std::int16_t>(depth));
    request.threadCount = threads;
    return request;
  }

  // The last best line reported from log entry `from` on (an empty record when none was).
  LoggedReport LastPvSince(std::size_t from) {
    const std::vector<LoggedReport> log = Log();
    LoggedReport last{};
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].message == ReportMessage::ReportPv) last = log[i];
    return last;
  }

  // Opens split point `index` below `parent` by hand, offered, with the
  // list of `length` moves at `list` (three, of four moves' room, unless
  // told), owned by thread 0's root; open to joiners only once set up.
  static SplitPoint& OpenSplitPoint(int index, int parent, Move* list, std::uint32_t length = 3) {
    SplitPoint& sp = SplitPointTable[index];
    SplitPoint& up = SplitPointTable[parent];
    Parallel.freeSet[SplitWordOf(sp)] &= ~SplitBit(sp);
    sp.parent = &up;
    AddToSet(up.children, sp);
    sp.listStart = list;
    sp.nextMove.store(0);
    sp.listLength.store(length);
    sp.ownerPly = MainRoot();
    sp.joinWord.store(1, std::memory_order_release);
    AddToSet(Parallel.activeSet, sp);
    return sp;
  }

  // No thread alive, no split point in use, nobody counted as idle.
  static void ExpectParallelStateAtRest() {
    EXPECT_EQ(EngineIsRunning(), 0);
    EXPECT_EQ(EngineIsReady(), 1);
    EXPECT_EQ(Parallel.idleCount.load(), 0);
    EXPECT_FALSE(AnySplitPointActive());
    EXPECT_TRUE(AllSplitPointsFree());
    EXPECT_TRUE(SetEmpty(RootSplitPoint()->children));
    for (int i = 1; i < static_cast<int>(Engine.maxThreads); ++i) {
      const std::int32_t word = SecondaryStartWord[i].load();
      EXPECT_TRUE(word == StartWordWaiting || word == StartWordFinished) << "thread " << i << ": " << word;
    }
  }
};

}  // namespace dravon::searchtest
