// Search limits from requests, and the iteration loop's use of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/search/iteration.h"
#include "engine/search/limits.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
#include "engine/search/time_check.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

// Leaves clockInMs at zero and fills the fields in whole seconds, the ones TimedBudget is tested
// with.
EngineRequest Timed(std::int32_t seconds, std::int16_t movesToGo, std::int32_t increment) {
  EngineRequest request{};
  request.mode = ModeTimed;
  request.timeLeft = seconds;
  request.movesToGo = movesToGo;
  request.increment = increment;
  return request;
}

TEST(TimedBudget, MatchesTheWorkedExamples) {
  struct Case {
    std::int32_t seconds;
    std::int16_t movesToGo;
    std::int32_t increment;
    std::uint32_t target, max;
  };
  // First row: 300000 / 40 = 7500 ms a move, plus 40 % is 10500, and three targets make 31500.
  // Without an increment a whole game gets 40 ms per second of clock, 300 x 40 = 12000, and twice
  // that at most.
  const Case cases[] = {
      {300, 40, 0, 10500, 31500},
      {300, WholeGame, 0, 12000, 24000},
      {300, WholeGame, 5, 20000, 30000},
      {5, WholeGame, 0, 350, 400},  // 40 x 5 ms is below the minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.movesToGo << " moves, +" << c.increment);
    const ResultLimits limits = TimedBudget(Timed(c.seconds, c.movesToGo, c.increment), false);
    EXPECT_EQ(limits.targetTime, c.target);
    EXPECT_EQ(limits.maxTime, c.max);
    EXPECT_EQ(limits.maxDepth, DepthCap);
  }
}

TEST(TimedBudget, PonderNoteRaisesTheTargetByAFifth) {
  const ResultLimits plain = TimedBudget(Timed(300, 40, 0), false);
  const ResultLimits pondered = TimedBudget(Timed(300, 40, 0), true);
  // With the 10500 ms target of the first worked example the pondered one is 10500 + 2100 = 12600.
  EXPECT_EQ(pondered.targetTime, plain.targetTime + plain.targetTime / 5);
}

// No moves to go counts as one move to go, so no clock makes a divisor zero.
TEST(TimedBudget, NonPositiveMovesToGoCountAsOne) {
  const ResultLimits one = TimedBudget(Timed(30, 1, 0), false);
  // The last value is the lowest a 16-bit count can hold, the extreme for any arithmetic on it.
  for (std::int16_t m : {0, -1, -32768}) {
    for (std::int32_t increment : {0, 2}) {
      // The reference budget has no increment, so equality is checked for that case alone; with 2
      // s the test asks just for a sane range.
      const ResultLimits l = TimedBudget(Timed(30, m, increment), false);
      if (increment == 0) {
        EXPECT_EQ(l.targetTime, one.targetTime);
      }
      EXPECT_GE(l.targetTime, MinimumBudgetMs);
      EXPECT_GE(l.maxTime, l.targetTime);
    }
  }
  EngineRequest reserve = Timed(30, 3, 0);
  reserve.reserveTime = 10;
  reserve.reserveMoves = -3;  // reserveMoves + moves to go would be 0
  EXPECT_GE(TimedBudget(reserve, false).targetTime, MinimumBudgetMs);
}

TEST(SearchLimits, DepthIsClampedAndModesSetTheirBits) {
  struct Case {
    std::int16_t mode, depth, ponder;
    std::int32_t maxDepth;
    std::uint32_t bits;
  };
  // Depth requests are held to 0 to 67: 100 becomes 67 and -3 becomes 0. Analysis and timed modes
  // ignore the requested depth and take 67, as does the unknown mode 7, which sets no time bit
  // either.
  const Case cases[] = {
      {ModeDepth, 5, 0, 5, NoTimeLimit},
      {ModeDepth, 100, 0, 67, NoTimeLimit},
      {ModeDepth, -3, 0, 0, NoTimeLimit},
      {ModeReportOnly, 9, 0, 9, 0},
      {ModeAnalysis, 3, 0, 67, NoTimeLimit},
      {ModeTimed, 3, 0, 67, 0},
      {ModeAnalysis, 3, 2, 67, PonderFlag | NoTimeLimit},
      {ModeDepth, 5, 2, 5, PonderFlag | NoTimeLimit},
      {ModeTimed, 3, 2, 67, PonderFlag},
      {7, 3, 0, 67, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " depth " << c.depth << " ponder " << c.ponder);
    EngineRequest request = Timed(300, 40, 0);
    request.mode = c.mode;
    request.depth = c.depth;
    request.ponder = c.ponder;
    // The control word is global, so bits left by the previous case must go before this one is
    // checked.
    SearchControl.store(0);
    SetSearchLimits(request);
    EXPECT_EQ(Engine.limits.maxDepth, c.maxDepth);
    EXPECT_EQ(SearchControl.load() & (NoTimeLimit | PonderFlag), c.bits);
    // A timed request has a real budget here, 10500 ms; the other modes keep the minimum as their
    // target.
    if (c.mode != ModeTimed) {
      EXPECT_EQ(Engine.limits.targetTime, MinimumBudgetMs);
    }
    // A ponder hit leaves the bits the request without ponder sets.
    EndPondering();
    EXPECT_EQ(SearchControl.load() & (NoTimeLimit | PonderFlag), c.bits & ~PonderFlag);
  }
  // The control word and the ponder note outlive this test, and a note left behind could raise a
  // later timed budget by a fifth.
  SearchControl.store(0);
  ClearPonderNote();
}

class IterationTest : public EngineFixture {};

// A negative request depth once made the unsigned depth loop endless.
TEST_F(IterationTest, NegativeDepthSearchesNothing) {
  // The limits turn -3 into depth 0, so the run sends two reports in all and the closing node
  // count is zero.
  RunDepth(BenchmarkFen, -3);
  const std::vector<LoggedReport> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.back().message, ReportMessage::ReportNodes);
  EXPECT_EQ(log.back().nodes, 0u);
}

TEST_F(IterationTest, DepthRunEndsAfterItsLastIteration) {
  RunDepth(BenchmarkFen, 4);
  EXPECT_EQ(RunReports.iterationDepth, 4);
  // The last line reported must come from depth 4 itself. At least one PvReport has to be logged,
  // since back() on an empty vector is undefined.
  EXPECT_EQ(Messages(ReportMessage::ReportPv).back().depth, 4);
}

TEST_F(IterationTest, SortRootMovesIsStableAndBestFirst) {
  // This run serves just to fill the global root move list; its scores are overwritten below.
  RunDepth(BenchmarkFen, 1);
  const int count = RootMoveList.rootMoveCount;
  ASSERT_EQ(count, 44);
  // Copied because SortRootMoves reorders the list in place.
  std::vector<Move> before(RootMoves(), RootMoves() + count);
  // Scores pair with moves by index. The 44 moves fall into 15 zeros, 15 tens and 14 twenties, so
  // there are many ties to keep in order.
  for (int i = 0; i < count; ++i) rootScores[i] = (i % 3) * 10;  // 0, 10, 20, 0, 10, 20, ...
  SortRootMoves();
  std::vector<Move> expected;
  // Best group first, each in its old order: moves 2, 5, 8 and so on score 20, then 1, 4, 7 with
  // 10, then 0, 3, 6 with 0. An unstable sort could order the scores correctly and still fail
  // here.
  for (int group : {2, 1, 0})
    for (int i = group; i < count; i += 3) expected.push_back(before[i]);
  EXPECT_EQ(std::vector<Move>(RootMoves(), RootMoves() + count), expected);
  // Shows that the scores moved along with their moves; equal neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(rootScores, rootScores + count, std::greater<>()));
}

}  // namespace
}  // namespace dravon::searchtest
