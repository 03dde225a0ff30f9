// The parallel search's limits with real threads: a cut-off at a split point
// sends its workers home and their searches stop; the wide rules' depths and
// worker limit; a wide search gives the answers of one thread on tactical
// positions; and many short searches, whose threads park and wake between
// split points, each end with every thread home.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/board/fen.h"
#include "engine/board/interface_move.h"
#include "engine/platform/clock.h"
#include "engine/search/engine_state.h"
#include "engine/search/parallel.h"
#include "engine/search/reports.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
#include "engine/search/search.h"
#include "engine/search/search_threads.h"
#include "engine/search/splitpoint.h"
#include "engine/search/time_check.h"
#include "frontend/request_builder.h"
#include "tests/smp_fixture.h"

namespace dravon::searchtest {
namespace {

// A watchdog, not a timer of the verdict: only a wait that makes no progress
// for this long counts as hung.
constexpr auto HangTimeout = std::chrono::seconds(60);

template <typename Condition>
bool AwaitCondition(Condition condition) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    if (std::chrono::steady_clock::now() - start > HangTimeout) return false;
    YieldTimeSlice();
  }
  return true;
}

std::uint64_t SecondaryNodes(int threads) {
  std::uint64_t nodes = 0;
  for (int i = 1; i < threads; ++i) nodes += LoadNodeCount(ThreadRecordTable[i]);
  return nodes;
}

class ParallelCutTest : public ThreadedEngineFixture {};

// Thread 0's root of the benchmark position split by hand at a depth no
// worker finishes, with three secondary threads joined and searching: a cut
// folded there sends every worker home, the split point keeps the cut's
// result, and no node is searched after the workers have left.
TEST_F(ParallelCutTest, CutSendsTheWorkersHomeAndTheirNodesStopGrowing) {
  constexpr int Threads = 4;
  const FenReading reading = ReadFen(BenchmarkFen);
  ASSERT_TRUE(reading.ok()) << reading.error;
  SetPosition(reading.position);
  Engine.activeThreads.store(Threads);
  SearchControl.store(NoTimeLimit);
  SearchClock.searchStartTick = Engine.runStartTick = TickCount();
  PrepareSearch();
  ASSERT_GE(RootMoveList.rootMoveCount, Threads);

  PlyRecord* const root = MainRoot();
  SetupRootMove(0);
  root->remainingDepth = 40;
  root->nodeFlags = 0;
  root->alpha = -ScoreMax;
  root->beta = ScoreMax;
  Move list[MaxRootMoves];
  std::copy_n(RootMoves(), RootMoveList.rootMoveCount, list);

  StartSecondaryThreads();
  SplitPoint& sp = SplitPointTable[1];
  sp.alpha.store(-ScoreMax);
  sp.bestScore = ScoreMin;
  root->splitPoint = &sp;
  OpenSplitPoint(1, 0, list, static_cast<std::uint32_t>(RootMoveList.rootMoveCount));
  WakeParkedIdle(MaxThreads);

  ASSERT_TRUE(AwaitCondition([&] { return SplitWorkers(sp) == Threads; })) << "three threads join";
  ASSERT_TRUE(AwaitCondition([&] {
    for (int i = 1; i < Threads; ++i)
      if (LoadNodeCount(ThreadRecordTable[i]) == 0) return false;
    return true;
  }));

  sp.lock.Acquire();
  ASSERT_TRUE(FoldAtSplitPoint(sp, root, ScoreMax, list[0]));
  EXPECT_TRUE(SplitListEmpty(sp));
  ASSERT_TRUE(AwaitCondition([&] { return SplitWorkers(sp) == 1; })) << "every worker leaves";

  const std::uint64_t atLeave = SecondaryNodes(Threads);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(SecondaryNodes(Threads), atLeave);
  EXPECT_EQ(sp.state.load(), SplitCut);
  EXPECT_EQ(sp.bestMove, list[0]);
  EXPECT_EQ(sp.bestScore, ScoreMax);
  EXPECT_TRUE(sp.nodeFlags & FailHigh);
  EXPECT_TRUE(sp.nextMove.load() < static_cast<std::uint32_t>(RootMoveList.rootMoveCount) + Threads)
      << "no worker went on taking moves";

  SearchControl.fetch_or(StopRequest);
  FinishSecondaryThreads();
  SearchControl.store(0);
  root->splitPoint = RootSplitPoint();
  ResetSplitPoints();
  ExpectParallelStateAtRest();
}

constexpr std::uint32_t WideLimit = 64;

class ParallelRootSplitTest : public ThreadedEngineFixture {
 protected:
  ParallelRootSplitTest() : ThreadedEngineFixture(WideLimit) {}

  // Every root move of fen searched by `threads` threads at a root split
  // point under the null window (alpha, alpha + 1), to `depth`.
  RootSplitResult SplitAll(const char* fen, int threads, int depth, std::int32_t alpha) {
    const FenReading reading = ReadFen(fen);
    EXPECT_TRUE(reading.ok()) << reading.error;
    SetPosition(reading.position);
    Engine.activeThreads.store(static_cast<std::uint32_t>(threads));
    SearchControl.store(NoTimeLimit);
    SearchClock.searchStartTick = Engine.runStartTick = TickCount();
    PrepareSearch();
    PlyRecord* const root = MainRoot();
    SetupRootMove(0);
    root->remainingDepth = static_cast<std::int8_t>(depth);
    root->nodeFlags = 0;
    root->alpha = alpha;
    root->beta = alpha + 1;
    count = RootMoveList.rootMoveCount;
    for (int i = 0; i < count; ++i) moves[i] = i;
    StartSecondaryThreads();
    const RootSplitResult result = SplitRoot(moves, count, scores);
    SearchControl.fetch_or(StopRequest);
    FinishSecondaryThreads();
    SearchControl.store(0);
    EXPECT_EQ(root->splitPoint, RootSplitPoint());
    ExpectParallelStateAtRest();
    return result;
  }

  int IndexOf(const char* text) const {
    for (int i = 0; i < count; ++i)
      if (InterfaceMoveText(MoveToReport(RootMoves()[i])) == text) return i;
    return -1;
  }

  int moves[MaxRootMoves] = {};
  std::int32_t scores[MaxRootMoves] = {};
  int count = 0;
};

// The root's moves shared by sixteen threads, and by thread 0 alone: under a window below the one winning
// move's score that move, and only it, fails high, wherever it lies in the list and whichever thread takes
// it; under a window above every move's score each move comes back with a score at or below alpha.
TEST_F(ParallelRootSplitTest, FailHighIsTheWinningMoveAndFailLowsAllComeBack) {
  struct Case {
    const char* fen;
    const char* winning;
    int depth;
    std::int32_t alpha;  // between the winning move's score and every other's
  };
  const Case cases[] = {
      {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "d2d5", 6, 0},         // the queen hangs
      {"6k1/5ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1", "c1c8", 6, 5000},  // mate on the back rank
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "f6a6", 7, 5000},  // mate in three
  };
  for (const Case& c : cases) {
    for (int threads : {16, 1}) {
      SCOPED_TRACE(testing::Message() << c.fen << " on " << threads << " threads");
      const RootSplitResult high = SplitAll(c.fen, threads, c.depth, c.alpha);
      ASSERT_FALSE(high.aborted);
      ASSERT_GE(high.failHigh, 0);
      EXPECT_EQ(high.failHigh, IndexOf(c.winning));
      EXPECT_GT(high.score, c.alpha);
      for (int i = 0; i < count; ++i) {
        if (i == high.failHigh || scores[i] == SearchAborted) continue;
        EXPECT_LE(scores[i], c.alpha) << i;
      }

      const RootSplitResult low = SplitAll(c.fen, threads, c.depth, ScoreMax - 1);
      ASSERT_FALSE(low.aborted);
      EXPECT_EQ(low.failHigh, -1);
      for (int i = 0; i < count; ++i) {
        EXPECT_NE(scores[i], SearchAborted) << "move " << i << " was searched to the end";
        EXPECT_LE(scores[i], ScoreMax - 1) << i;
      }
    }
  }
}

class ParallelWideRulesTest : public ThreadedEngineFixture {
 protected:
  ParallelWideRulesTest() : ThreadedEngineFixture(WideLimit) {}
  void TearDown() override {
    ResetSplitPoints();
    ThreadedEngineFixture::TearDown();
  }
};

// The depths each width splits at, and the workers a split point takes:
// five up to eight threads, fifteen beyond; the last one withdraws it.
TEST_F(ParallelWideRulesTest, DepthsAndWorkersOfEachWidth) {
  struct Case {
    std::uint32_t threads;
    int noSplitBelow, lastSplit, workers;
  };
  const Case cases[] = {{2, 2, 11, 5}, {8, 2, 11, 5}, {9, 3, 20, 15}, {15, 3, 20, 15}, {64, 3, 20, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    ResetSplitPoints(c.threads);
    for (int depth = 0; depth <= 30; ++depth) {
      EXPECT_EQ(SplitsAtDepth(depth), depth >= c.noSplitBelow && depth <= c.lastSplit) << depth;
      // The root is shared only on wide runs, at every depth from their
      // minimum on, while two moves or more are left.
      const bool wide = c.threads > static_cast<std::uint32_t>(StandardThreads);
      EXPECT_EQ(SplitsAtRoot(depth, 2), wide && depth >= c.noSplitBelow) << depth;
      EXPECT_FALSE(SplitsAtRoot(depth, 1)) << depth;
    }

    Move moves[4] = {};
    SplitPoint& sp = OpenSplitPoint(70, 0, moves);
    for (int workers = 2; workers <= c.workers; ++workers) {
      ASSERT_TRUE(JoinSplitPoint(sp, ThreadRecordTable[workers - 1].plyStack)) << workers;
      EXPECT_EQ(SplitWorkers(sp), workers);
    }
    EXPECT_FALSE(JoinSplitPoint(sp, ThreadRecordTable[c.workers].plyStack));
    EXPECT_EQ(SplitWorkers(sp), c.workers);
    EXPECT_FALSE(AnySplitPointActive());
  }
}

struct TacticCase {
  const char* fen;
  int depth;
};

// Mates, a win of material and two quieter positions, at small depths.
const TacticCase TacticCases[] = {
    {"6rk/6pp/8/6N1/8/8/8/6QK w - - 0 1", 6},
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 7},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 8},
    {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", 8},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 8},
    {"6k1/5ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1", 8},
    {"r1b1k2r/ppppqppp/2n5/4n3/1bB5/2N5/PPPBNPPP/R2QK2R w KQkq - 0 1", 8},
    {BenchmarkFen, 9},
};

class ParallelWideTacticsTest : public ThreadedEngineFixture {
 protected:
  ParallelWideTacticsTest() : ThreadedEngineFixture(WideLimit) {}

  LoggedReport LastLine(const TacticCase& c, int threads) {
    EngineNewGame();
    const std::size_t before = Log().size();
    EngineRequest request = ThreadedRequest(c.fen, ModeDepth, c.depth, threads);
    EngineRun(&request);
    return LastPvSince(before);
  }
};

// Sixteen threads (the wide rules) against one: a legal first move, the same
// mate, or a score within a bound of one thread's.
TEST_F(ParallelWideTacticsTest, WideSearchAgreesWithOneThread) {
  constexpr int Bound = 150;  // centipawns
  for (const TacticCase& c : TacticCases) {
    SCOPED_TRACE(c.fen);
    GameBoard board;
    ASSERT_EQ(board.Load(c.fen), "");
    std::vector<std::string> legal;
    for (Move m : board.LegalMoves()) legal.push_back(InterfaceMoveText(MoveToReport(m)));
    const LoggedReport one = LastLine(c, 1);
    const LoggedReport wide = LastLine(c, 16);
    ASSERT_GT(wide.depth, 0);  // a mate found early may end the run before the depth
    EXPECT_NE(std::find(legal.begin(), legal.end(), wide.firstMove), legal.end()) << wide.firstMove;
    EXPECT_EQ(wide.scoreKind, one.scoreKind);
    if (one.scoreKind == ScoreKindMate)
      EXPECT_EQ(wide.score, one.score);
    else
      EXPECT_LE(std::abs(wide.score - one.score), Bound)
          << "one thread " << one.score << ", wide " << wide.score;
    ExpectParallelStateAtRest();
  }
}

// Short searches in a row, so that threads park and wake many times between
// and within runs; with more threads than processors they park almost at
// once. A lost wake-up leaves an owner waiting for ever or a thread asleep
// through the stop, and the run never ends.
TEST_F(ParallelWideTacticsTest, ShortSearchesInARowEachEndWithEveryThreadHome) {
  int cycles = 24;
  if (const char* text = std::getenv("DRAVON_STRESS_CYCLES")) cycles = std::max(1, std::atoi(text));
  const int widths[] = {3, 8, 15, 64};
  for (int cycle = 0; cycle < cycles; ++cycle) {
    const int threads = widths[cycle % 4];
    const int depth = 3 + cycle % 5;
    SCOPED_TRACE(testing::Message() << threads << " threads to depth " << depth);
    EngineRequest request = ThreadedRequest(BenchmarkFen, ModeDepth, depth, threads);
    EngineRun(&request);
    const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().depth, depth);
    EXPECT_EQ(Parallel.parkedIdle.load(), 0);
    ExpectParallelStateAtRest();
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace dravon::searchtest
