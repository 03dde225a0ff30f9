#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/board/thread_record.h"
#include "engine/interface/engine.h"
#include "engine/interface/hash_tables.h"
#include "engine/interface/lifecycle.h"
#include "engine/platform/memory.h"
#include "engine/search/engine_state.h"
#include "engine/search/search_threads.h"
#include "engine/search/transposition.h"

namespace dravon {
namespace {

// One call of the handler. The record pointer serves only to identify the record; the node count
// is copied at once, because the engine reuses the same NodesReport and a later report would
// overwrite it.
struct Delivered {
  ReportMessage message;
  std::uint32_t word4;
  std::uint32_t word2;
  const ReportHeader* record;
  std::uint64_t nodes;  // NodesReport only
};

std::vector<Delivered> Received;
// Optional hook that runs inside the handler, letting a test call the engine in the middle of a
// run. It is a plain function pointer, so a lambda assigned to it cannot capture.
void (*DuringReport)(ReportMessage) = nullptr;

std::int32_t Record(ReportMessage message, std::uint32_t word4, std::uint32_t word2,
                    const ReportHeader* record) {
  // The record may be read as a NodesReport only for this message; other messages carry other
  // record types.
  const std::uint64_t nodes =
      message == ReportMessage::ReportNodes ? ReportRecord<NodesReport>(record).nodes : 0;
  Received.push_back({message, word4, word2, record, nodes});
  // Called after the message is stored, so the list is complete whatever the hook does.
  if (DuringReport) DuringReport(message);
  return 0;
}

// A second handler that leaves no trace, used to show that a repeated initialisation does not
// replace the first.
std::int32_t Ignore(ReportMessage, std::uint32_t, std::uint32_t, const ReportHeader*) { return 0; }

// 16 MB of hash: small enough for a test, large enough for a real split.
constexpr std::uint32_t TestHashKilobytes = 16 * 1024;

// Leaves the engine uninitialised, so that each test can set a gate or try calls before Init. The
// engine keeps pointers to the report records, so they must live until TearDown has shut it down.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Received.clear();
    DuringReport = nullptr;
    // Distinct marks in the header words: the engine must hand word 4 and word 2 of the record to
    // the handler as its second and third arguments.
    pv.header.word[4] = 0xC0FFEE;
    pv.header.word[2] = 0xBEEF;
    nodes.header.word[4] = 11;
    nodes.header.word[2] = 22;
    request.useStartPosition = 1;
    // Depth 0: a real run that prepares the root and searches no iteration.
    request.mode = ModeDepth;
    request.depth = 0;
  }
  void TearDown() override {
    SetAllocationGate(nullptr);
    // Also runs after tests that never initialised the engine, so shutdown has to accept that
    // state.
    EngineShutdown();
  }
  std::int32_t Init(std::uint32_t kilobytes = TestHashKilobytes) {
    return EngineInit(Record, &pv, &currentMove, &depth, &nodes, &hash, kilobytes);
  }
  std::vector<ReportMessage> Messages() const {
    std::vector<ReportMessage> messages;
    messages.reserve(Received.size());
    for (const Delivered& d : Received) messages.push_back(d.message);
    return messages;
  }

  PvReport pv{};
  CurrentMoveReport currentMove{};
  DepthReport depth{};
  NodesReport nodes{};
  HashReport hash{};
  EngineRequest request{};
};

TEST_F(EngineTest, InitialisesOnceAndKeepsTheFirstRegistration) {
  EXPECT_EQ(EngineIsReady(), 0);
  ASSERT_EQ(Init(), EngineInitialised);
  EXPECT_EQ(EngineIsReady(), 1);
  EXPECT_EQ(hash.hashKilobytes, 16384u);

  HashReport otherHash{};
  // The null records and the untouched otherHash show that the repeated call returns before using
  // its arguments.
  EXPECT_EQ(EngineInit(Ignore, nullptr, nullptr, nullptr, nullptr, &otherHash, 1024),
            EngineAlreadyInitialised);
  EXPECT_EQ(otherHash.hashKilobytes, 0u);
  EXPECT_EQ(HashMemory.mainBytes, 14 * MiB);
  EngineRun(&request);
  EXPECT_FALSE(Received.empty());  // still reported to the first handler

  EngineShutdown();
  EXPECT_EQ(EngineIsReady(), 0);
  EXPECT_EQ(HashMemory.mainTable, nullptr);
  EXPECT_EQ(Init(), EngineInitialised);  // and again after a shutdown
}

TEST_F(EngineTest, UnobtainableMemoryFailsWithCodeTwoAndLeavesNothing) {
  struct Case {
    AllocationGate gate;
    const char* what;
  };
  // With the second gate smaller allocations still succeed, so a failure partway through must also
  // leave no buffers behind.
  const Case cases[] = {
      {[](std::size_t) { return false; }, "nothing at all"},
      {[](std::size_t bytes) { return bytes < MinMainTableBytes; }, "no main table of 4 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetAllocationGate(c.gate);
    EXPECT_EQ(Init(), EngineNoHashMemory);
    EXPECT_EQ(EngineIsReady(), 0);
    EXPECT_EQ(HashMemory.mainTable, nullptr);
    EXPECT_EQ(HashMemory.secondTable, nullptr);
    EXPECT_EQ(ThreadRecordTable[0].moveBuffer, nullptr);
    // Without tables both calls must return without sending a report.
    EngineRun(&request);
    EngineReportNodes();
    EXPECT_TRUE(Received.empty());
  }
  SetAllocationGate(nullptr);
  EXPECT_EQ(Init(), EngineInitialised);  // the failure left the engine re-initialisable
}

TEST_F(EngineTest, MainTableShrinksInWholeMiBWhenMemoryIsShort) {
  // The usual split wants 14 MiB for the main table. That is refused, and 10 MiB is the largest
  // size the gate passes; with the 2 MiB second table this makes 12 MiB, or 12288 KB.
  SetAllocationGate([](std::size_t bytes) { return bytes <= 10 * MiB; });
  ASSERT_EQ(Init(), EngineInitialised);
  EXPECT_EQ(HashMemory.mainBytes, 10 * MiB);
  EXPECT_EQ(HashMemory.secondBytes, 2 * MiB);
  EXPECT_EQ(hash.hashKilobytes, 12288u);  // the report tells what was had, not the division
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HashMemory.mainTable) % 64, 0u);
}

// A resize gets new cleared tables of the new size. Tables that do not fit
// beside the old ones are had in their place: the old ones go first and the
// main table takes what can be had (the report tells it); the engine stays
// ready and the next search runs on the new tables.
TEST_F(EngineTest, HashResizeFallsBackToWhatFitsInPlaceOfTheOldTables) {
  EXPECT_EQ(EngineResizeHash(64 * 1024), EngineHashNotNow);  // not initialised
  ASSERT_EQ(Init(), EngineInitialised);
  ASSERT_EQ(EngineResizeHash(64 * 1024), EngineHashResized);
  EXPECT_EQ(HashMemory.mainBytes, 56 * MiB);
  EXPECT_EQ(HashMemory.secondBytes, 8 * MiB);
  EXPECT_EQ(hash.hashKilobytes, 65536u);
  EXPECT_EQ(TranspositionTable.block, HashMemory.mainTable);
  EXPECT_EQ(TranspositionTable.segmentCount, 14);

  // The gate sees the machine's memory as 140 MiB beside what the tables
  // hold: 16 + 112 MiB do not fit beside 8 + 56, but do in their place.
  SetAllocationGate(
      [](std::size_t bytes) { return HashMemory.mainBytes + HashMemory.secondBytes + bytes <= 140 * MiB; });
  EXPECT_EQ(EngineResizeHash(128 * 1024), EngineHashResized);
  EXPECT_EQ(HashMemory.mainBytes, 112 * MiB);
  EXPECT_EQ(HashMemory.secondBytes, 16 * MiB);
  EXPECT_EQ(hash.hashKilobytes, 131072u);
  // 100 MiB do not fit whole: the main table takes the largest whole MiB that does.
  SetAllocationGate(
      [](std::size_t bytes) { return HashMemory.mainBytes + HashMemory.secondBytes + bytes <= 100 * MiB; });
  EXPECT_EQ(EngineResizeHash(256 * 1024), EngineHashSmaller);
  SetAllocationGate(nullptr);
  EXPECT_EQ(HashMemory.mainBytes, 68 * MiB);
  EXPECT_EQ(HashMemory.secondBytes, 32 * MiB);
  EXPECT_EQ(hash.hashKilobytes, 102400u);  // the report tells the size in use
  EXPECT_EQ(TranspositionTable.block, HashMemory.mainTable);
  EXPECT_EQ(TranspositionTable.segmentCount, 17);
  EXPECT_EQ(EngineIsReady(), 1);

  // Nothing at all: the engine is shut down rather than left without tables.
  SetAllocationGate([](std::size_t) { return false; });
  EXPECT_EQ(EngineResizeHash(16 * 1024), EngineHashLost);
  SetAllocationGate(nullptr);
  EXPECT_EQ(EngineIsReady(), 0);
  ASSERT_EQ(Init(), EngineInitialised);

  request.depth = 6;
  EngineRun(&request);
  EXPECT_EQ(Messages().front(), ReportMessage::ReportStarted);
  EXPECT_EQ(Messages().back(), ReportMessage::ReportPv);
}

TEST_F(EngineTest, ThreadRecordsOwnTheirBuffers) {
  ASSERT_EQ(Init(), EngineInitialised);
  ASSERT_GE(Engine.maxThreads, 1u);
  for (std::uint32_t i = 0; i < Engine.maxThreads; ++i) {
    SCOPED_TRACE(i);
    SearchThread& record = ThreadRecordTable[i];
    ASSERT_NE(record.plyStack, nullptr);
    ASSERT_NE(record.moveBuffer, nullptr);
    EXPECT_EQ(record.plyStack[0].moveListEnd, record.moveBuffer);
    EXPECT_EQ(LoadStartCopy(record), 0);
    // Every ply entry points back to its thread, so code that is given only an entry can find the
    // record it belongs to.
    for (int ply = 0; ply < MaxPly; ++ply) {
      EXPECT_EQ(record.plyStack[ply].threadRecord, &record);
      EXPECT_EQ(record.plyStack[ply].threadIndex, i);
    }
  }
  EXPECT_EQ(ThreadRecordTable[0].plyStack, MainRoot());
  // The first thread uses the fixed MainRoot stack, so it has no allocated block to free.
  EXPECT_EQ(ThreadRecordTable[0].plyStackBlock, nullptr);
  for (std::uint32_t i = Engine.maxThreads; i < static_cast<std::uint32_t>(ThreadRecordCapacity); ++i)
    EXPECT_EQ(ThreadRecordTable[i].plyStack, nullptr);
}

TEST_F(EngineTest, SecondaryThreadsWithoutBuffersAreDroppedNotFatal) {
  // Refuses just the ply stacks. The first thread does not allocate one, so it alone remains, and
  // the 8 threads requested below become 1.
  SetAllocationGate([](std::size_t bytes) { return bytes != PlyStackBytes; });
  ASSERT_EQ(Init(), EngineInitialised);
  EXPECT_EQ(Engine.maxThreads, 1u);
  request.threadCount = 8;
  EngineRun(&request);
  EXPECT_EQ(Engine.activeThreads.load(), 1u);
}

// Every bucket of the table as a clear leaves it.
bool TableIsCleared() {
  const std::size_t buckets = HashMemory.mainBytes / sizeof(TranspositionBucket);
  const auto* bucket = static_cast<const TranspositionBucket*>(HashMemory.mainTable);
  for (std::size_t b = 0; b < buckets; ++b, ++bucket)
    for (int i = 0; i < 4; ++i)
      if (bucket->word[i] != 0 || bucket->word[4 + i] != ClearedData1 || bucket->word[8 + i] != 0 ||
          bucket->word[12 + i] != 0)
        return false;
  return true;
}

// A large table is cleared on several threads, in pieces: together they
// leave every bucket as the one-thread clear does. A quit's abandon cuts the
// clear short and leaves the tables marked not clean; a new engine clears again.
TEST_F(EngineTest, ParallelClearLeavesTheTableAsOneThreadWouldAndAnAbandonStopsIt) {
  ASSERT_EQ(EngineInit(Record, &pv, &currentMove, &depth, &nodes, &hash, 128 * 1024, 5), EngineInitialised);
  ASSERT_EQ(HashMemory.mainBytes, 112 * MiB);  // above the size that clears in parallel
  EXPECT_TRUE(TableIsCleared());
  std::memset(HashMemory.mainTable, 0xAB, HashMemory.mainBytes);
  EXPECT_TRUE(ClearLearnedTables());
  EXPECT_TRUE(TableIsCleared());
  // Every way a machine may clear it: fixed shares (several memory nodes) on
  // every pooled thread or on fewer, pieces as they come on fewer threads
  // than the pool's four or on more (threads of the clear's own make up the
  // rest), the caller alone.
  const TableClearPlan plans[] = {{MaxThreads, true}, {3, true},   {1, true},
                                  {4, false},         {12, false}, {1, false}};
  for (const TableClearPlan& plan : plans) {
    SCOPED_TRACE(plan.shares);
    std::memset(HashMemory.mainTable, 0xAB, HashMemory.mainBytes);
    EXPECT_TRUE(ClearLearnedTables(plan));
    EXPECT_TRUE(TableIsCleared());
  }
  EngineShutdown();
  ASSERT_EQ(Init(128 * 1024), EngineInitialised);

  std::memset(HashMemory.mainTable, 0xAB, HashMemory.mainBytes);
  Lifecycle.tablesClean = 0;
  EngineAbandonTableWork();
  EngineNewGame();
  EXPECT_EQ(Lifecycle.tablesClean, 0u);
  EXPECT_EQ(static_cast<const TranspositionBucket*>(HashMemory.mainTable)->word[0], 0xABABABABu);
  EngineShutdown();
  ASSERT_EQ(Init(128 * 1024), EngineInitialised);
  EXPECT_EQ(Lifecycle.tablesClean, 1u);
  EXPECT_TRUE(TableIsCleared());
}

// Work between runs: every share once, share 0 on the calling thread and
// each other on a pooled thread of its own; no more shares than asked for or
// than there are threads. A run afterwards still gets every thread.
TEST_F(EngineTest, PooledThreadsTakeOneShareEach) {
  ASSERT_EQ(EngineInit(Record, &pv, &currentMove, &depth, &nodes, &hash, TestHashKilobytes, 6),
            EngineInitialised);
  ASSERT_EQ(Engine.maxThreads, 6u);
  struct Seen {
    std::mutex lock;
    std::vector<std::pair<int, std::thread::id>> shares;
    std::vector<int> totals;
  };
  for (const int most : {1, 4, 6, 64}) {
    SCOPED_TRACE(most);
    Seen seen;
    const int shares = RunOnPoolThreads(
        [](int share, int total, void* context) {
          Seen& s = *static_cast<Seen*>(context);
          const std::lock_guard<std::mutex> hold(s.lock);
          s.shares.emplace_back(share, std::this_thread::get_id());
          s.totals.push_back(total);
        },
        &seen, most);
    EXPECT_EQ(shares, std::min(most, 6));
    ASSERT_EQ(seen.shares.size(), static_cast<std::size_t>(shares));
    std::sort(seen.shares.begin(), seen.shares.end());
    std::vector<std::thread::id> threads;
    for (int k = 0; k < shares; ++k) {
      EXPECT_EQ(seen.shares[static_cast<std::size_t>(k)].first, k);
      EXPECT_EQ(seen.totals[static_cast<std::size_t>(k)], shares);
      threads.push_back(seen.shares[static_cast<std::size_t>(k)].second);
    }
    EXPECT_EQ(threads.front(), std::this_thread::get_id());
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end());
  }
  request.threadCount = 6;
  request.depth = 5;
  EngineRun(&request);
  EXPECT_EQ(Engine.activeThreads.load(), 6u);
  EXPECT_EQ(Messages().back(), ReportMessage::ReportPv);
}

// Raising the thread limit rebuilds the threads, their records and the split
// points, and keeps the tables and their entries. The one-thread tree is the
// same before and after (same node count from cleared tables), and a run may
// use every new thread. Without memory for the records the old limit stays.
TEST_F(EngineTest, ThreadLimitRisesWithTheTablesKept) {
  ASSERT_EQ(EngineSetThreadLimit(4), EngineThreadsNotNow);  // not initialised
  ASSERT_EQ(EngineInit(Record, &pv, &currentMove, &depth, &nodes, &hash, TestHashKilobytes, 2),
            EngineInitialised);
  request.depth = 7;
  request.threadCount = 1;
  EngineRun(&request);
  const std::uint64_t oneThread = LoadNodeCount(ThreadRecordTable[0]);
  ASSERT_GT(oneThread, 0u);

  void* const table = HashMemory.mainTable;
  const std::uint32_t marked = static_cast<TranspositionBucket*>(table)[12345].word[9];
  static_cast<TranspositionBucket*>(table)[12345].word[9] = 0x5EED;
  const std::uint32_t wider = StandardThreads + 4;  // beyond the static records
  ASSERT_EQ(EngineSetThreadLimit(wider), EngineThreadsSet);
  EXPECT_EQ(EngineThreadLimit(), wider);
  EXPECT_EQ(HashMemory.mainTable, table);
  EXPECT_EQ(static_cast<TranspositionBucket*>(table)[12345].word[9], 0x5EEDu);
  static_cast<TranspositionBucket*>(table)[12345].word[9] = marked;
  for (std::uint32_t i = 0; i < wider; ++i) EXPECT_NE(ThreadRecordTable[i].plyStack, nullptr) << i;

  Lifecycle.tablesClean = 0;
  EngineNewGame();
  EngineRun(&request);
  EXPECT_EQ(LoadNodeCount(ThreadRecordTable[0]), oneThread);
  request.threadCount = static_cast<std::int16_t>(wider);
  request.depth = 5;
  EngineRun(&request);
  EXPECT_EQ(Engine.activeThreads.load(), wider);

  // No block for 32 records: the limit stays at `wider`, and the engine runs.
  SetAllocationGate([](std::size_t bytes) { return bytes != sizeof(SearchThread) * 32; });
  EXPECT_EQ(EngineSetThreadLimit(32), EngineThreadsUnobtainable);
  SetAllocationGate(nullptr);
  EXPECT_EQ(EngineThreadLimit(), wider);
  EXPECT_EQ(HashMemory.mainTable, table);
  Received.clear();
  EngineRun(&request);
  EXPECT_EQ(Messages().back(), ReportMessage::ReportPv);
}

TEST_F(EngineTest, RunSendsStartThenFinalReportOnItsOwnRecords) {
  ASSERT_EQ(Init(), EngineInitialised);
  ThreadRecordTable[0].nodeCount = 12345;  // left from an earlier run
  EngineRun(&request);
  ASSERT_EQ(Messages(), (std::vector{ReportMessage::ReportStarted, ReportMessage::ReportNodes}));
  EXPECT_EQ(Received[0].record, &pv.header);
  EXPECT_EQ(Received[0].word4, 0xC0FFEEu);
  EXPECT_EQ(Received[0].word2, 0xBEEFu);
  EXPECT_EQ(Received[1].record, &nodes.header);
  EXPECT_EQ(Received[1].word4, 11u);
  EXPECT_EQ(Received[1].word2, 22u);
  EXPECT_EQ(Received[1].nodes, 0u);  // the run starts counting from zero
  EXPECT_EQ(EngineIsRunning(), 0);
  // The run must release the request's lock, or the next run on the same request would wait for
  // it.
  EXPECT_EQ(request.lock, 0u);
}

TEST_F(EngineTest, RunIsNothingWhileUninitialised) {
  EngineRun(&request);
  // Readiness has to be checked before the request is touched, or the null pointer would be read.
  EngineRun(nullptr);
  EXPECT_TRUE(Received.empty());
  EXPECT_EQ(EngineIsRunning(), 0);
}

TEST_F(EngineTest, ReportOnlyModeKeepsTheTablesClean) {
  ASSERT_EQ(Init(), EngineInitialised);
  request.mode = ModeReportOnly;
  EngineRun(&request);
  EXPECT_EQ(Lifecycle.tablesClean, 1u);
  request.mode = ModeDepth;
  EngineRun(&request);
  EXPECT_EQ(Lifecycle.tablesClean, 0u);
}

TEST_F(EngineTest, ThreadAndLineCountsAreClamped) {
  ASSERT_EQ(Init(), EngineInitialised);
  const std::uint32_t most = Engine.maxThreads;
  struct Case {
    std::int16_t threadCount;
    std::uint32_t threads;
  };
  // Zero means one thread and any negative number means as many as there are. With a maximum of 8,
  // both 12 and 32767 give 8.
  const Case threadCases[] = {{0, 1},       {1, 1}, {-1, most}, {-32768, most}, {12, std::min(12u, most)},
                              {32767, most}};
  for (const Case& c : threadCases) {
    request.threadCount = c.threadCount;
    EngineRun(&request);
    EXPECT_EQ(Engine.activeThreads.load(), c.threads) << c.threadCount;
  }
  struct LineCase {
    std::int16_t lineCount;
    std::int32_t lines;
  };
  // Negative line counts fall back to 1, unlike negative thread counts.
  for (const LineCase& c : {LineCase{0, 1}, LineCase{-5, 1}, LineCase{1, 1}, LineCase{3, 3}}) {
    request.lineCount = c.lineCount;
    EngineRun(&request);
    EXPECT_EQ(Engine.lineCount, c.lines) << c.lineCount;
  }
}

TEST_F(EngineTest, StopWhileWaitingForTheRequestEndsTheRunUnsearched) {
  ASSERT_EQ(Init(), EngineInitialised);
  // The test holds the lock, so EngineRun has to wait for it. The loop below relies on the running
  // flag being set before that wait.
  AcquireRequestLock(request);
  std::thread run([&] { EngineRun(&request); });
  while (EngineIsRunning() == 0) std::this_thread::yield();
  EngineStop();
  // Joined while the lock is still held, which proves that the stop ended the wait; releasing
  // first could let the run go ahead. After the join, Received can be read without a race.
  run.join();
  ReleaseRequestLock(request);
  EXPECT_TRUE(Received.empty());
  EXPECT_EQ(EngineIsRunning(), 0);
}

TEST_F(EngineTest, ShutdownDuringARunDoesNothing) {
  ASSERT_EQ(Init(), EngineInitialised);
  // Shuts down from inside both reports; the tables must survive, since the run is still using
  // them.
  DuringReport = [](ReportMessage) { EngineShutdown(); };
  EngineRun(&request);
  DuringReport = nullptr;
  EXPECT_EQ(EngineIsReady(), 1);
  EXPECT_NE(HashMemory.mainTable, nullptr);
  EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(EngineTest, NodeReportsSumTheCountersUnlessStopped) {
  EngineReportNodes();
  EXPECT_TRUE(Received.empty());
  ASSERT_EQ(Init(), EngineInitialised);
  ThreadRecordTable[0].nodeCount = 0x123456789ull;  // beyond 32 bits
  EngineReportNodes();
  ASSERT_EQ(Messages(), std::vector{ReportMessage::ReportNodes});
  EXPECT_EQ(Received[0].nodes, 0x123456789ull);
  EXPECT_EQ(nodes.reserved, 0u);
  // With no run active the stop stays set and silences node reports until the engine is
  // initialised again.
  EngineStop();
  EngineReportNodes();
  EXPECT_EQ(Received.size(), 1u);
  EngineShutdown();  // a new engine starts without the old stop
  ASSERT_EQ(Init(), EngineInitialised);
  EngineReportNodes();
  EXPECT_EQ(Received.size(), 2u);
}

TEST_F(EngineTest, NewGameClearsTablesOnlyAfterTheyWereUsed) {
  ASSERT_EQ(Init(), EngineInitialised);
  auto* pawnTable = static_cast<std::uint8_t*>(HashMemory.secondTable);
  pawnTable[100] = 0xAB;
  EngineNewGame();  // clean since initialisation: nothing to clear
  EXPECT_EQ(pawnTable[100], 0xAB);
  EngineRun(&request);
  EngineNewGame();
  EXPECT_EQ(pawnTable[100], 0);
  EXPECT_EQ(Lifecycle.tablesClean, 1u);
}

}  // namespace
}  // namespace dravon
