// The search's time rules at their edges, on a scripted clock: the one time
// test every level uses, and the iteration loop's decisions to start another
// iteration. The clock reads only what the test sets, so each case acts on
// the same node every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "engine/board/thread_record.h"
#include "engine/platform/clock.h"
#include "engine/search/engine_state.h"
#include "engine/search/iteration.h"
#include "engine/search/limits.h"
#include "engine/search/reports.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
#include "engine/search/time_check.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

Tick FixedNow = 0;
Tick FixedClock() { return FixedNow; }

// More than budget >> timeShift milliseconds stops; exactly that does not.
// The time flags of SearchControl switch the test off.
TEST(TimeCheck, StopsOnlyPastTheShiftedBudget) {
  struct Case {
    std::uint32_t budget, shift;
    Tick start, now;
    std::uint32_t control;
    int result;
  };
  const Case cases[] = {
      {400, 0, 1000, 1400, 0, 0},
      {400, 0, 1000, 1401, 0, 1},
      {400, 1, 1000, 1200, 0, 0},
      {400, 1, 1000, 1201, 0, 1},
      {400, 2, 1000, 1100, 0, 0},
      {400, 2, 1000, 1101, 0, 1},
      {401, 1, 1000, 1200, 0, 0},  // 401 >> 1 is 200
      {401, 1, 1000, 1201, 0, 1},
      // Across the wrap of the 32-bit tick count: 336 ms.
      {336, 0, 0xFFFFFF00u, 0x50, 0, 0},
      {335, 0, 0xFFFFFF00u, 0x50, 0, 1},
      {400, 0, 1000, 9000, NoTimeLimit, 0},
      {400, 0, 1000, 9000, HoldStops, 0},
      {400, 0, 1000, 9000, PonderFlag, 0},
  };
  SetTickReader(FixedClock);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.budget << " >> " << c.shift << " at " << c.now - c.start
                                    << " ms, control " << c.control);
    SearchControl.store(c.control);
    SearchClock.searchStartTick = c.start;
    SearchClock.timeShift = c.shift;
    FixedNow = c.now;
    EXPECT_EQ(TimeCheck(c.budget), c.result);
    EXPECT_EQ((SearchControl.load() & TimeStop) != 0, c.result == 1);
  }
  SetTickReader(nullptr);
  SearchControl.store(0);
  SearchClock.timeShift = 0;
}

// A ponder hit starts our own clock: the budget counts from the hit, not
// from the start of the ponder search, and a run not pondering keeps its clock.
TEST(TimeCheck, PonderHitCountsTheBudgetFromTheHit) {
  SetTickReader(FixedClock);
  SearchClock.timeShift = 0;
  SearchClock.searchStartTick = 1000;
  SearchControl.store(PonderFlag);
  FixedNow = 9000;  // long past the budget, but pondering
  EXPECT_EQ(TimeCheck(400), 0);
  EndPondering();
  EXPECT_EQ(SearchControl.load(), 0u);
  EXPECT_EQ(SearchClock.searchStartTick.load(), 9000u);
  FixedNow = 9400;
  EXPECT_EQ(TimeCheck(400), 0);
  FixedNow = 9401;
  EXPECT_EQ(TimeCheck(400), 1);

  // Without PonderFlag the hit changes nothing.
  SearchControl.store(NoTimeLimit);
  SearchClock.searchStartTick = 1000;
  EndPondering();
  EXPECT_EQ(SearchControl.load(), NoTimeLimit);
  EXPECT_EQ(SearchClock.searchStartTick.load(), 1000u);
  SetTickReader(nullptr);
  SearchControl.store(0);
}

class SearchClockTest : public EngineFixture {};

// The node limit stops the run once the threads together have searched it;
// a node short of it goes on.
TEST_F(SearchClockTest, NodeLimitStopsAtTheLimitItself) {
  struct Case {
    std::uint64_t limit, nodes0, nodes1;
    std::uint32_t threads, control;
    int result;
  };
  const Case cases[] = {
      {1000, 999, 0, 1, 0, 0},
      {1000, 1000, 0, 1, 0, 1},
      {1000, 500, 499, 2, 0, 0},
      {1000, 500, 500, 2, 0, 1},
      {1000, 999, 500, 1, 0, 0},  // thread 1 is not in this run
      {0, 5000, 0, 1, 0, 0},      // no limit
      {1000, 5000, 0, 1, HoldStops, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nodes0 << " + " << c.nodes1 << " of " << c.limit);
    SearchControl.store(c.control);
    SearchClock.nodeLimit = c.limit;
    Engine.activeThreads.store(c.threads);
    StoreNodeCount(ThreadRecordTable[0], c.nodes0);
    StoreNodeCount(ThreadRecordTable[1], c.nodes1);
    EXPECT_EQ(NodeCheck(), c.result);
    EXPECT_EQ((SearchControl.load() & TimeStop) != 0, c.result == 1);
  }
  SearchControl.store(0);
  SearchClock.nodeLimit = 0;
  StoreNodeCount(ThreadRecordTable[0], 0);
  StoreNodeCount(ThreadRecordTable[1], 0);
}

// A root score more than 384 above the root's static score halves the
// budgets, more than 768 above it quarters them.
TEST_F(SearchClockTest, AWinningRootScoreShiftsTheBudgets) {
  struct Case {
    std::int32_t aboveStatic;
    std::uint32_t shift;
  };
  const Case cases[] = {{-2000, 0}, {0, 0}, {384, 0}, {385, 1}, {768, 1}, {769, 2}, {5000, 2}};
  const std::int32_t staticScore = -MainRoot()->incrementalScore;
  const int count = RootMoveList.rootMoveCount;
  RootMoveList.rootMoveCount = 0;  // nothing to sort
  for (const Case& c : cases) {
    RootState.rootScore = staticScore + c.aboveStatic;
    SortRootMoves();
    EXPECT_EQ(SearchClock.timeShift, c.shift) << c.aboveStatic;
  }
  RootMoveList.rootMoveCount = count;
  SearchClock.timeShift = 0;
}

// The clock stands still within an iteration and shows the time the test
// gives each depth: IterationTimes[d] during iteration d (0 before the first).
constexpr int ScriptedDepths = 16;
Tick IterationTimes[ScriptedDepths] = {};
Tick IterationClock() { return IterationTimes[std::min(RunReports.iterationDepth, ScriptedDepths - 1)]; }

class IterationTimeTest : public EngineFixture {
 protected:
  void TearDown() override {
    SetTickReader(nullptr);
    EngineFixture::TearDown();
  }

  // The last iteration a 10-second sudden-death move started (target
  // 400 ms, hard budget 800 ms), with iteration d ending at times[d - 1]
  // and every later one at the last of them.
  int LastDepth(const char* fen, std::initializer_list<Tick> times) {
    Tick t = 0;
    for (int d = 1; d < ScriptedDepths; ++d) {
      if (d <= static_cast<int>(times.size())) t = times.begin()[d - 1];
      IterationTimes[d] = t;
    }
    SetTickReader(IterationClock);
    EngineNewGame();
    EngineRequest request = RequestFor(fen, ModeTimed);
    request.timeLeft = 10;
    request.movesToGo = WholeGame;
    EngineRun(&request);
    SetTickReader(nullptr);
    EXPECT_EQ(SearchClock.searchTarget, 400u);
    EXPECT_EQ(SearchClock.timeShift, 0u);  // the cases assume unshifted budgets
    return RunReports.iterationDepth;
  }
};

// Another iteration starts while no more than half the target has passed.
TEST_F(IterationTimeTest, HalfTheTargetEndsTheIterations) {
  struct Case {
    std::initializer_list<Tick> times;
    int lastDepth;
  };
  const Case cases[] = {
      {{0, 0, 0, 200, 201}, 5},
      {{0, 0, 199, 200, 200, 201}, 6},
      {{0, 201}, 2},
      {{201}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ends after depth " << c.lastDepth);
    EXPECT_EQ(LastDepth(BenchmarkFen, c.times), c.lastDepth);
  }
}

// A single legal reply: iterations go on to depth 11, or stop once a tenth
// of the target has passed.
TEST_F(IterationTimeTest, ASingleReplyStopsAtATenthOfTheTarget) {
  const char* const fen = "6k1/8/8/8/8/6P1/7P/r6K w - - 0 1";  // Kg2 only
  struct Case {
    std::initializer_list<Tick> times;
    int lastDepth;
  };
  const Case cases[] = {
      {{0}, SingleReplyDepth},
      {{40, 40, 41}, 3},
      {{0, 41}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ends after depth " << c.lastDepth);
    EXPECT_EQ(LastDepth(fen, c.times), c.lastDepth);
  }
}

}  // namespace
}  // namespace dravon::searchtest
