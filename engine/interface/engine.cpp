// The engine's free operations: initialisation and release, a run, the stop
// and the reports the front end may ask for from any thread.
#include "engine/interface/engine.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/board/position.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/endgame/kpk.h"
#include "engine/eval/psqt.h"
#include "engine/interface/game_setup.h"
#include "engine/interface/hash_tables.h"
#include "engine/interface/lifecycle.h"
#include "engine/platform/clock.h"
#include "engine/platform/interlocked.h"
#include "engine/platform/memory.h"
#include "engine/platform/processors.h"
#include "engine/search/engine_state.h"
#include "engine/search/iteration.h"
#include "engine/search/limits.h"
#include "engine/search/reports.h"
#include "engine/search/search_threads.h"
#include "engine/search/splitpoint.h"
#include "engine/search/time_check.h"
#include "engine/search/transposition.h"

namespace dravon {

EngineLifecycle Lifecycle;

namespace {

void ReleaseEngine() {
  Lifecycle.ready.store(0, std::memory_order_release);
  AbandonTableClears(false);
  StopThreadPool();
  ReleaseThreadRecords();
  ReleaseSplitPoints();
  SetupSegments(nullptr, 0);
  ReleaseHashTables();
  Engine.onReport = nullptr;
  Engine.pvReport = nullptr;
  Engine.currentMoveReport = nullptr;
  Engine.depthReport = nullptr;
  Engine.nodesReport = nullptr;
  Engine.hashReport = nullptr;
  Lifecycle.initLock.exchange(0, std::memory_order_acq_rel);
}

// Under an address-space limit (ulimit -v) the hash tables leave room for
// what the threads need: each search thread's stack and buffers, and the
// front end's own threads. Without that room every thread start would fail
// and each search would be a one-thread emergency answer. `heldBytes` are
// tables the engine holds now and would give back for new ones.
std::uint32_t HashKilobytesWithRoom(std::uint32_t hashKilobytes, std::uint64_t heldBytes) {
  constexpr std::uint64_t PerThreadBytes = SearchThreadStackBytes + PlyStackBytes + MoveBufferBytes;
  constexpr std::uint64_t FrontEndBytes = std::uint64_t{64} << 20;
  const std::uint64_t room = AddressSpaceRoomBytes();
  if (room == std::numeric_limits<std::uint64_t>::max()) return hashKilobytes;
  const std::uint64_t reserve = Engine.maxThreads * PerThreadBytes + FrontEndBytes;
  const std::uint64_t usable = room + heldBytes > reserve ? room + heldBytes - reserve : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(hashKilobytes, usable / 1024));
}

void ReportHashInUse() {
  if (Engine.hashReport != nullptr)
    Engine.hashReport->hashKilobytes =
        static_cast<std::uint32_t>((std::uint64_t{HashMemory.mainBytes} + HashMemory.secondBytes) / 1024);
}

// Thread records, split points and the parked secondary threads for the
// thread limit in Engine.maxThreads; false when thread 0's own could not be had.
bool PrepareThreads() {
  // d. Split points for the thread limit, split point 0 owned by thread 0's root.
  if (!InitSplitPoints(static_cast<int>(Engine.maxThreads))) return false;
  // g. Thread records, as many as the limit. Thread 0 must have its buffers;
  // a secondary thread that cannot get them just means fewer threads.
  if (!SizeThreadRecords(static_cast<int>(Engine.maxThreads))) return false;
  if (InitThreadRecord(0) == nullptr) return false;
  // The secondary threads, parked until a run hands them work, each with the
  // record and buffers it set up itself; one the system refuses is missing
  // from every run.
  Engine.maxThreads = static_cast<std::uint32_t>(StartThreadPool(static_cast<int>(Engine.maxThreads)));
  return true;
}

// Steps 6a-6h of the initialisation; false when memory could not be had.
bool PrepareEngine(const HashSplit& split) {
  // a. Thread records and thread 0's stack, the record below the root included.
  ReleaseThreadRecords();
  for (PlyRecord& r : MainPlyStack) r = PlyRecord{};

  // b. Static tables, the king-and-pawn tables with them.
  InitStaticTables();
  InitKingPawnTables();

  // c. The hash tables, then the segment index over the main one; the split
  // never leaves the main table too small to hold a segment.
  if (!AllocateHashTables(split)) return false;
  // The main table may have shrunk to what the machine could give: report
  // the size the engine really has.
  ReportHashInUse();
  if (!SetupSegments(HashMemory.mainTable, HashMemory.mainBytes)) return false;

  // f. The evaluation tables are transformed in place, so only once per process.
  if (!Lifecycle.firstInitDone) {
    InitEvalTables();
    Lifecycle.firstInitDone = true;
  }

  // d, g.
  if (!PrepareThreads()) return false;
  // e. Learned tables start empty, cleared by the pooled threads: the table's
  // pages lie where the threads are.
  Lifecycle.tablesClean = ClearLearnedTables() ? 1 : 0;
  // h. The root move list lives in thread 0's move buffer (SetPosition points
  // the root's list there).
  return true;
}

}  // namespace

void AcquireRequestLock(EngineRequest& request) {
  while (InterlockedExchange(request.lock, 1u) != 0) YieldTimeSlice();
}

void ReleaseRequestLock(EngineRequest& request) { InterlockedExchange(request.lock, 0u); }

std::int32_t EngineInit(EngineReportCallback onReport, PvReport* pvReport,
                        CurrentMoveReport* currentMoveReport, DepthReport* depthReport,
                        NodesReport* nodesReport, HashReport* hashReport, std::uint32_t hashKilobytes,
                        std::uint32_t threadLimit, std::uint32_t /*unused*/) {
  // 1-2. One initialisation at a time, and only once.
  if (Lifecycle.initLock.load(std::memory_order_acquire) != 0 || Engine.pvReport != nullptr)
    return EngineAlreadyInitialised;
  if (Lifecycle.initLock.exchange(1, std::memory_order_acq_rel) != 0) return EngineAlreadyInitialised;
  AbandonTableClears(false);

  // 3. Registration.
  Lifecycle.busy.store(0, std::memory_order_relaxed);
  Engine.onReport = onReport;
  Engine.pvReport = pvReport;
  Engine.currentMoveReport = currentMoveReport;
  Engine.depthReport = depthReport;
  Engine.nodesReport = nodesReport;
  Engine.hashReport = hashReport;

  // 4. Processors of this process, one thread each, unless the caller asked
  // for another limit.
  // The topology is read here, so that placing threads later allocates nothing.
  const std::uint32_t usable = static_cast<std::uint32_t>(UsableProcessorCount());
  const std::uint32_t limit = threadLimit != 0 ? threadLimit : usable;
  Engine.maxThreads = std::clamp<std::uint32_t>(limit, 1, MaxThreads);
  Lifecycle.threadLimit = Engine.maxThreads;
  Engine.activeThreads.store(Engine.maxThreads, std::memory_order_relaxed);

  // 5. Hash sizes, reported before any memory is taken.
  const HashSplit split = SplitHashSize(HashKilobytesWithRoom(hashKilobytes, 0));
  if (hashReport != nullptr) hashReport->hashKilobytes = split.reportedKilobytes;

  // 6-8.
  if (!PrepareEngine(split)) {
    ReleaseEngine();
    return EngineNoHashMemory;
  }
  // A stop left over from before a shutdown must not silence the new engine.
  SearchControl.store(0, std::memory_order_relaxed);
  ClearPonderNote();
  SetPosition(StartPosition);
  Engine.parameters.contempt = 0;
  Engine.activeThreads.store(Engine.maxThreads, std::memory_order_relaxed);
  Lifecycle.ready.store(1, std::memory_order_release);
  return EngineInitialised;
}

void EngineRun(EngineRequest* request) {
  // 1. Nothing to run on until initialisation has completed.
  if (request == nullptr || Lifecycle.ready.load(std::memory_order_acquire) == 0) return;

  // 2. The control word is cleared before the run shows as busy, so a stop
  // sent by anyone who has seen it running is never wiped out.
  // The node counters restart here, not only when the search begins: a node
  // report (or a node limit) during the game set-up must not see the last run's.
  SearchControl.store(0, std::memory_order_relaxed);
  for (int i = 0; i < ThreadRecordCapacity; ++i) StoreNodeCount(ThreadRecordTable[i], 0);
  Engine.runThreads.store(1, std::memory_order_relaxed);
  Engine.runThreadsWanted = 1;
  Lifecycle.busy.store(1, std::memory_order_seq_cst);

  // 3. The request's lock; a stop while we wait ends the run unsearched.
  while (InterlockedExchange(request->lock, 1u) != 0) {
    if (StopRequested()) {
      Lifecycle.busy.store(0, std::memory_order_release);
      return;
    }
    YieldTimeSlice();
  }

  // 4. Board and limits. A board no game can reach is refused and not searched.
  const bool searchable = SetupGame(*request);
  SetSearchLimits(*request);
  Engine.nodeLimit = request->nodeLimit;
  Engine.alwaysMove = request->alwaysMove != 0;
  Engine.clockedRun = request->clockInMs != 0 && request->mode == ModeTimed;
  if (request->alwaysMove != 0) SearchControl.fetch_or(HoldStops, std::memory_order_relaxed);

  // 5. Lines and threads; the thread count is read unsigned, so negative
  // values count as "as many as possible".
  Engine.lineCount = std::clamp<std::int32_t>(request->lineCount, 1, MaxLineCount);
  std::uint32_t threads = static_cast<std::uint32_t>(static_cast<std::int32_t>(request->threadCount));
  // A thread without buffers lowered maxThreads at initialisation; the run
  // still knows how many the processors would have allowed.
  Engine.runThreadsRequested = std::clamp<std::uint32_t>(threads, 1, Lifecycle.threadLimit);
  threads = std::clamp<std::uint32_t>(threads, 1, Engine.maxThreads);
  // Starting and ending the secondary threads costs milliseconds: a move
  // that has only a few is searched by one thread.
  if (Engine.clockedRun && Engine.limits.maxTime < MinThreadedBudgetMs)
    threads = Engine.runThreadsRequested = 1;
  Engine.activeThreads.store(threads, std::memory_order_relaxed);
  const std::int16_t mode = request->mode;

  // 6. The request is not read again.
  ReleaseRequestLock(*request);

  // 7-8. A fresh run: the report state reset, and the front end told.
  ResetRunReports();
  if (Engine.pvReport != nullptr) SendReport(ReportMessage::ReportStarted, Engine.pvReport->header);

  // 9. Let the front end's thread see the start before the clock runs.
  YieldTimeSlice();
  Engine.runStartTick = TickCount();

  // 10. The search, then in every mode the closing report.
  if (!StopRequested()) {
    MarkRunThread(true);
    if (mode != ModeReportOnly && searchable) {
      Lifecycle.tablesClean = 0;
      IterationLoop(Engine.limits.targetTime, Engine.limits.maxTime, Engine.limits.maxDepth);
    }
    ReportFinal();
    MarkRunThread(false);
  }

  // 11. No longer busy: the front end may start the next run.
  Lifecycle.busy.store(0, std::memory_order_release);
}

std::int32_t EngineResizeHash(std::uint32_t hashKilobytes) {
  if (Lifecycle.ready.load(std::memory_order_acquire) == 0 ||
      Lifecycle.busy.load(std::memory_order_acquire) != 0)
    return EngineHashNotNow;
  const std::uint64_t held = std::uint64_t{HashMemory.mainBytes} + HashMemory.secondBytes;
  const HashSplit split = SplitHashSize(HashKilobytesWithRoom(hashKilobytes, held));
  if (ReplaceHashTables(split) == ReplaceResult::Lost) {
    ReleaseEngine();
    return EngineHashLost;
  }
  ReportHashInUse();
  Lifecycle.tablesClean = ClearLearnedTables() ? 1 : 0;
  return HashMemory.mainBytes >= SplitHashSize(hashKilobytes).mainBytes ? EngineHashResized
                                                                        : EngineHashSmaller;
}

std::int32_t EngineSetThreadLimit(std::uint32_t threadLimit) {
  if (Lifecycle.ready.load(std::memory_order_acquire) == 0 ||
      Lifecycle.busy.load(std::memory_order_acquire) != 0)
    return EngineThreadsNotNow;
  const std::uint32_t usable = static_cast<std::uint32_t>(UsableProcessorCount());
  const std::uint32_t wanted =
      std::clamp<std::uint32_t>(threadLimit != 0 ? threadLimit : usable, 1, MaxThreads);
  const std::uint32_t before = Lifecycle.threadLimit;
  // The threads and their records are rebuilt; the hash tables stay as they are.
  StopThreadPool();
  ReleaseThreadRecords();
  for (PlyRecord& r : MainPlyStack) r = PlyRecord{};
  std::int32_t result = EngineThreadsSet;
  Engine.maxThreads = Lifecycle.threadLimit = wanted;
  if (!PrepareThreads()) {
    // The limit that worked before: its memory was just given back.
    result = EngineThreadsUnobtainable;
    StopThreadPool();
    ReleaseThreadRecords();
    Engine.maxThreads = Lifecycle.threadLimit = before;
    if (!PrepareThreads()) {
      ReleaseEngine();
      return EngineThreadsLost;
    }
  }
  SetPosition(StartPosition);
  Engine.activeThreads.store(Engine.maxThreads, std::memory_order_relaxed);
  return result;
}

void EngineAbandonTableWork() { AbandonTableClears(true); }

std::uint32_t EngineThreadLimit() {
  return Lifecycle.ready.load(std::memory_order_acquire) != 0 ? Engine.maxThreads : 0;
}

void EngineStop() {
  std::uint32_t control = SearchControl.load(std::memory_order_relaxed);
  std::uint32_t next;
  do {
    next = control | ((control & HoldStops) ? StopHeld : StopRequest);
  } while (!SearchControl.compare_exchange_weak(control, next, std::memory_order_relaxed));
  // Threads working under split points see only the split points' states.
  if (!(next & HoldStops)) StopAllSplitPoints();
}

void EnginePonderHit() { EndPondering(); }

std::int32_t EngineIsRunning() {
  return static_cast<std::int32_t>(Lifecycle.busy.load(std::memory_order_acquire));
}

std::int32_t EngineIsReady() {
  return static_cast<std::int32_t>(Lifecycle.ready.load(std::memory_order_acquire));
}

void EngineNewGame() {
  if (Lifecycle.ready.load(std::memory_order_acquire) == 0) return;
  ClearPonderNote();
  if (!Lifecycle.tablesClean) Lifecycle.tablesClean = ClearLearnedTables() ? 1 : 0;
}

void EngineReportNodes() { SendNodesReport(); }

std::int32_t EngineHashFull() {
  if (Lifecycle.ready.load(std::memory_order_acquire) == 0) return 0;
  return HashFullPermill();
}

std::int32_t EngineRunThreads(std::int32_t* wanted) {
  if (wanted != nullptr) *wanted = static_cast<std::int32_t>(Engine.runThreadsWanted);
  return static_cast<std::int32_t>(Engine.runThreads.load(std::memory_order_acquire));
}

void EngineShutdown() {
  if (Lifecycle.ready.load(std::memory_order_acquire) == 0 ||
      Lifecycle.busy.load(std::memory_order_acquire) != 0)
    return;
  ReleaseEngine();
}

}  // namespace dravon
