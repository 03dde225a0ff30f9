// Split-point bookkeeping, without search threads: how a stop spreads
// through the tree of split points, how many workers a split point takes,
// what a joining thread copies of the split node, and what a cut-off leaves
// for the others before the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/platform/clock.h"
#include "engine/search/parallel.h"
#include "engine/search/search.h"
#include "engine/search/splitpoint.h"
#include "engine/search/transposition.h"
#include "tests/smp_fixture.h"

namespace dravon::searchtest {
namespace {

class SplitPointTest : public ThreadedEngineFixture {
 protected:
  void SetUp() override {
    ThreadedEngineFixture::SetUp();
    ResetSplitPoints();
  }
  void TearDown() override {
    ResetSplitPoints();
    ThreadedEngineFixture::TearDown();
  }

  // Opens split point `index` below `parent`, offered, with a three-move list.
  SplitPoint& Open(int index, int parent) { return OpenSplitPoint(index, parent, moves_ + 4 * index); }
  static std::uint8_t State(int index) { return SplitPointTable[index].state.load(); }
  static bool Active(int index) { return (Parallel.activeSet[index / 64].load() >> (index % 64)) & 1; }
  static bool Emptied(int index) { return SplitListEmpty(SplitPointTable[index]); }

  Move moves_[4 * StandardSplitPoints] = {};
};

// 0 -> 1 -> 2 -> 3 and 0 -> 5: a cut at 1 stops 2 and 3 from above and
// leaves 5 alone; the global stop then reaches 5, and 1 is now stopped from
// above too. A later cut at 2 does not downgrade it.
TEST_F(SplitPointTest, StopSpreadsDownwardOnly) {
  Open(1, 0);
  Open(2, 1);
  Open(3, 2);
  Open(5, 0);

  Parallel.globalLock.Acquire();
  StopSplitPoint(SplitPointTable[1]);
  Parallel.globalLock.Release();
  EXPECT_EQ(State(1), SplitCut);
  EXPECT_EQ(State(2), SplitStoppedAbove);
  EXPECT_EQ(State(3), SplitStoppedAbove);
  EXPECT_EQ(State(5), SplitRunning);
  EXPECT_TRUE(Emptied(1) && Emptied(2) && Emptied(3));
  EXPECT_FALSE(Emptied(5));
  EXPECT_FALSE(Active(2) || Active(3));
  EXPECT_TRUE(Active(5));
  EXPECT_TRUE(SetEmpty(SplitPointTable[1].children));

  Parallel.globalLock.Acquire();
  StopSplitPoint(SplitPointTable[2]);
  Parallel.globalLock.Release();
  EXPECT_EQ(State(2), SplitStoppedAbove);

  StopAllSplitPoints();
  EXPECT_EQ(State(0), SplitCut);
  EXPECT_EQ(State(1), SplitStoppedAbove);
  EXPECT_EQ(State(5), SplitStoppedAbove);
  EXPECT_TRUE(Emptied(5));
  EXPECT_FALSE(Active(5));
}

// A split point takes a fifth worker and is then withdrawn; a sixth cannot
// join. Nobody joins one whose owner has left, one that is free, one that is
// stopped, or (for a waiting owner) one that hangs below another split point.
TEST_F(SplitPointTest, FifthWorkerClosesTheSplitPoint) {
  SplitPoint& sp = Open(1, 0);
  PlyRecord* const record = ThreadRecordTable[1].plyStack;
  for (int workers = 2; workers <= MaxSplitWorkers; ++workers) {
    EXPECT_TRUE(JoinSplitPoint(sp, record));
    EXPECT_EQ(SplitWorkers(sp), workers);
    EXPECT_EQ(Active(1), workers < MaxSplitWorkers);
  }
  EXPECT_FALSE(JoinSplitPoint(sp, record));
  EXPECT_EQ(SplitWorkers(sp), MaxSplitWorkers);
  EXPECT_FALSE(Active(1));
}

TEST_F(SplitPointTest, ClosedFreeStoppedOrElsewhereTakesNobody) {
  PlyRecord* const record = ThreadRecordTable[1].plyStack;
  SplitPoint& closed = Open(1, 0);
  closed.joinWord.fetch_add(JoinClosed);
  EXPECT_FALSE(JoinSplitPoint(closed, record));
  EXPECT_EQ(SplitWorkers(closed), 1);

  EXPECT_FALSE(JoinSplitPoint(SplitPointTable[7], record)) << "a free split point";
  EXPECT_EQ(SplitWorkers(SplitPointTable[7]), 0);

  SplitPoint& elsewhere = Open(2, 0);
  EXPECT_FALSE(JoinSplitPoint(elsewhere, record, &closed));
  EXPECT_EQ(SplitWorkers(elsewhere), 1);
  SplitPoint& below = Open(3, 1);
  EXPECT_TRUE(JoinSplitPoint(below, record, &closed));
  EXPECT_EQ(SplitWorkers(below), 2);

  StopAllSplitPoints();
  EXPECT_FALSE(Active(2));
  EXPECT_FALSE(JoinSplitPoint(elsewhere, record));
  EXPECT_EQ(SplitWorkers(elsewhere), 1);
}

// A node at ply 40 with three reversible plies behind it: the joiner gets
// the keys of plies 37 to 40 and the whole position, and keeps its own list
// end, remembered moves and identity.
TEST_F(SplitPointTest, JoinCopiesTheNodeAndTheReachableKeys) {
  SearchThread& ownerThread = ThreadRecordTable[0];
  SearchThread& joiner = ThreadRecordTable[2];
  PlyRecord& owner = MainRoot()[40];
  owner.plyIndex = 40;
  owner.halfmoveClock = 3;
  owner.remainingDepth = 5;
  owner.beta = 77;
  owner.board[10] = WhiteKnight;
  owner.bestMove = owner.hashMove = owner.killer1 = 0x1234;
  for (int ply = 30; ply <= 40; ++ply) *ownerThread.historyAt(ply) = 1000 + ply;
  for (int ply = 30; ply <= 40; ++ply) *joiner.historyAt(ply) = 0;

  SplitPoint& sp = Open(1, 0);
  sp.ownerPly = &owner;
  owner.splitPoint = &sp;
  PlyRecord* const record = joiner.plyStack;
  Move* const ownList = record->moveListEnd;
  record->bestMove = record->hashMove = record->killer1 = 0;

  ASSERT_TRUE(JoinSplitPoint(sp, record));

  for (int ply = 37; ply <= 40; ++ply) EXPECT_EQ(*joiner.historyAt(ply), 1000u + ply) << ply;
  EXPECT_EQ(*joiner.historyAt(36), 0u);
  EXPECT_EQ(record->plyIndex, 40);
  EXPECT_EQ(record->remainingDepth, 5);
  EXPECT_EQ(record->beta, 77);
  EXPECT_EQ(record->board[10], WhiteKnight);
  EXPECT_EQ(record->splitPoint, &sp);
  EXPECT_EQ(record->moveListEnd, ownList);
  EXPECT_EQ(record->bestMove, 0u);
  EXPECT_EQ(record->hashMove, 0u);
  EXPECT_EQ(record->killer1, 0u);
  EXPECT_EQ(record->threadRecord, &joiner);
  EXPECT_EQ(record->threadIndex, 2);
}

// One searched move folded into the split point's results, from a best of
// -50 and an alpha of 20 under a beta of 100: only a score above the best is
// kept, only one above alpha becomes the best move, and a score of beta or
// more cuts the node off.
TEST_F(SplitPointTest, FoldKeepsTheBestAndCutsAtBeta) {
  struct Case {
    std::int32_t score;
    bool cut;
    std::int32_t bestScore, alpha;
    bool newBestMove;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {-60, false, -50, 20, false, 0},
      {-50, false, -50, 20, false, 0},
      {0, false, 0, 20, false, 0},
      {20, false, 20, 20, false, 0},
      {21, false, 21, 21, true, AlphaRaised | HasBestMove},
      {99, false, 99, 99, true, AlphaRaised | HasBestMove},
      {100, true, 100, 20, true, AlphaRaised | FailHigh | HasBestMove},
      {150, true, 150, 20, true, AlphaRaised | FailHigh | HasBestMove},
  };
  constexpr Move Earlier = EncodeMove(6, 21);    // g1f3
  constexpr Move Searched = EncodeMove(12, 28);  // e2e4
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    ResetSplitPoints();
    SplitPoint& sp = Open(1, 0);
    PlyRecord* const record = MainRoot();
    record->beta = 100;
    sp.bestScore = -50;
    sp.alpha = 20;
    sp.bestMove = Earlier;
    sp.nodeFlags = 0;
    sp.lock.Acquire();
    const bool cut = FoldAtSplitPoint(sp, record, c.score, Searched);
    if (!cut) sp.lock.Release();  // a cut-off has released it
    EXPECT_EQ(cut, c.cut);
    EXPECT_EQ(sp.bestScore, c.bestScore);
    EXPECT_EQ(sp.alpha, c.alpha);
    EXPECT_EQ(sp.bestMove, c.newBestMove ? Searched : Earlier);
    EXPECT_EQ(sp.nodeFlags, c.flags);
    EXPECT_EQ(State(1), c.cut ? SplitCut : SplitRunning);
    EXPECT_EQ(Emptied(1), c.cut);
  }
}

// A cut-off empties the list before it releases the split point's lock, so
// no worker takes a move in the moment before the stop reaches the split
// point: here the stop is held back by the global lock, taken first.
TEST_F(SplitPointTest, CutEmptiesTheListBeforeTheStop) {
  SplitPoint& sp = Open(1, 0);
  PlyRecord* const record = MainRoot();
  record->beta = 100;
  sp.bestScore = -50;
  sp.alpha.store(20);
  std::atomic<bool> folding{false};
  Parallel.globalLock.Acquire();
  std::thread cutter([&] {
    sp.lock.Acquire();
    folding.store(true);
    EXPECT_TRUE(FoldAtSplitPoint(sp, record, 120, EncodeMove(12, 28)));
  });
  while (!folding.load()) YieldTimeSlice();
  // A watchdog, not a timer of the verdict: a list never emptied fails.
  const auto start = std::chrono::steady_clock::now();
  while (!Emptied(1) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) YieldTimeSlice();
  EXPECT_TRUE(Emptied(1));
  EXPECT_EQ(State(1), SplitRunning) << "the stop waits for the global lock";
  Parallel.globalLock.Release();
  cutter.join();
  EXPECT_EQ(State(1), SplitCut);
  EXPECT_FALSE(Active(1));
}

}  // namespace
}  // namespace dravon::searchtest
