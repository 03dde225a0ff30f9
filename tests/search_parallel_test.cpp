// The parallel search against the one-thread search: the same answers on
// positions with a single right move, the same tree when no split can
// happen, and a threaded run that leaves everything at rest.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/board/fen.h"
#include "engine/interface/hash_tables.h"
#include "engine/platform/clock.h"
#include "engine/platform/processors.h"
#include "engine/search/iteration.h"
#include "engine/search/parallel.h"
#include "engine/search/reports.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
#include "engine/search/search.h"
#include "engine/search/time_check.h"
#include "tests/smp_fixture.h"

namespace dravon::searchtest {
namespace {

struct MateCase {
  const char* fen;
  const char* firstMove;
  int moves;
};

// Single mating first moves (the one-thread search's mate table).
const MateCase MateCases[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 1},
    {"6rk/6pp/8/6N1/8/8/8/6QK w - - 0 1", "g5f7", 1},
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6", 2},
    {"r2Bk2r/ppp2ppp/3p4/2bNp3/2Pnn1b1/3P4/PP2NPPP/R2QKB1R b KQkq - 1 1", "d4f3", 2},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "f6a6", 3},
    {"7k/7p/8/8/4b3/5r2/5P1P/R5RK b - - 0 1", "f3a3", 3},
};

class ParallelMateTest : public ThreadedEngineFixture, public ::testing::WithParamInterface<MateCase> {
 protected:
  LoggedReport LastLine(const MateCase& c, int threads) {
    EngineNewGame();
    ClearLearnedTables();  // each run finds the mate by itself
    const std::size_t before = Log().size();
    EngineRequest request = ThreadedRequest(c.fen, ModeDepth, 7, threads);
    EngineRun(&request);
    return LastPvSince(before);
  }
};

TEST_P(ParallelMateTest, SameMateOnOneAndOnFourThreads) {
  const MateCase& c = GetParam();
  const LoggedReport one = LastLine(c, 1);
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    const LoggedReport many = LastLine(c, threads);
    EXPECT_EQ(many.firstMove, one.firstMove);
    EXPECT_EQ(many.firstMove, c.firstMove);
    EXPECT_EQ(many.scoreKind, ScoreKindMate);
    EXPECT_EQ(many.score, c.moves);
    ExpectParallelStateAtRest();
  }
}

INSTANTIATE_TEST_SUITE_P(ParallelKnownMates, ParallelMateTest, ::testing::ValuesIn(MateCases));

// Searches on thread 0 alone with the parallel state arranged after the
// per-search reset, as the iteration loop would without its threads.
class ParallelTreeTest : public ThreadedEngineFixture {
 protected:
  struct Outcome {
    std::uint64_t nodes;
    std::int32_t score;
    Move best;
  };
  enum class Arrangement { Plain, IdleButNoneFree, IdleAndFree };

  Outcome SearchAlone(const char* fen, int depth, Arrangement arrangement) {
    ClearLearnedTables();
    const FenReading reading = ReadFen(fen);
    EXPECT_TRUE(reading.ok()) << reading.error;
    SetPosition(reading.position);
    Engine.activeThreads.store(1);
    SearchControl.store(NoTimeLimit);
    ResetRunReports();
    SearchClock.searchStartTick = Engine.runStartTick = TickCount();
    SearchClock.searchTarget = SearchClock.searchMax = 350;
    ClearPvBuffer();
    PrepareSearch();
    // A thread that never comes: every node of depth 2 to 11 tries to split.
    if (arrangement != Arrangement::Plain) Parallel.idleCount.store(1);
    if (arrangement == Arrangement::IdleButNoneFree)
      for (std::uint64_t& word : Parallel.freeSet) word = 0;
    RootState.rootScore = -MainRoot()->incrementalScore;
    for (int d = 1; d <= depth; ++d) {
      SortRootMoves();
      std::fill(std::begin(rootScores), std::end(rootScores), ScoreMin);
      RootSearch(d);
    }
    const Outcome outcome{NodeTotal(), RootState.rootScore, RootState.pvBuffer[0]};
    // Every split point opened was closed and given back.
    if (arrangement == Arrangement::IdleButNoneFree)
      EXPECT_EQ(Parallel.freeSet[0], 0u);
    else
      EXPECT_TRUE(AllSplitPointsFree());
    EXPECT_FALSE(AnySplitPointActive());
    EXPECT_TRUE(SetEmpty(RootSplitPoint()->children));
    SearchControl.store(0);
    ResetSplitPoints();
    return outcome;
  }
};

// With every split point taken the node searches on alone: the very same tree.
TEST_F(ParallelTreeTest, NoFreeSplitPointSearchesTheSameTree) {
  const Outcome plain = SearchAlone(BenchmarkFen, 6, Arrangement::Plain);
  const Outcome full = SearchAlone(BenchmarkFen, 6, Arrangement::IdleButNoneFree);
  EXPECT_EQ(full.nodes, plain.nodes);
  EXPECT_EQ(full.score, plain.score);
  EXPECT_EQ(full.best, plain.best);
}

// An owner left alone at its split points searches every move itself and
// folds through the split point: the answer stays that of the plain loop.
// (The trees differ a little: a refutation by a capture at a split point is
// not put to the singular test.)
TEST_F(ParallelTreeTest, OwnerAloneAtItsSplitPointsFindsTheSameAnswer) {
  for (const MateCase& c : MateCases) {
    SCOPED_TRACE(c.fen);
    const Outcome plain = SearchAlone(c.fen, 2 * c.moves + 1, Arrangement::Plain);
    const Outcome split = SearchAlone(c.fen, 2 * c.moves + 1, Arrangement::IdleAndFree);
    EXPECT_EQ(split.score, plain.score);
    EXPECT_EQ(split.best, plain.best);
  }
  const Outcome plain = SearchAlone(BenchmarkFen, 6, Arrangement::Plain);
  const Outcome split = SearchAlone(BenchmarkFen, 6, Arrangement::IdleAndFree);
  EXPECT_EQ(split.score, plain.score);
  EXPECT_EQ(split.best, plain.best);
}

// Four threads to a fixed depth of the benchmark position: a legal best line,
// every thread gone, every split point free, and thread 0 free to run on the
// processors it had before.
TEST_F(ParallelTreeTest, FourThreadDepthRunEndsAtRest) {
  const ThreadAffinity before = CurrentThreadAffinity();
  EngineRequest request = ThreadedRequest(BenchmarkFen, ModeDepth, 8, 4);
  EngineRun(&request);
  const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().depth, 8);
  EXPECT_GT(lines.back().pvLength, 0);
  EXPECT_GT(lines.back().nodes, 0u);
  ExpectParallelStateAtRest();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(LoadStartCopy(ThreadRecordTable[i]), StartWordFinished) << i;
  for (int i = 4; i < StandardThreads; ++i) EXPECT_EQ(LoadStartCopy(ThreadRecordTable[i]), 0) << i;
  const ThreadAffinity after = CurrentThreadAffinity();
  ASSERT_TRUE(before.valid && after.valid);
  EXPECT_TRUE(std::equal(std::begin(before.mask), std::end(before.mask), std::begin(after.mask)));
}

}  // namespace
}  // namespace dravon::searchtest
