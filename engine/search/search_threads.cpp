#include "engine/search/search_threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/platform/clock.h"
#include "engine/platform/memory.h"
#include "engine/platform/os_thread.h"
#include "engine/platform/processors.h"
#include "engine/platform/wait_word.h"
#include "engine/search/engine_state.h"
#include "engine/search/parallel.h"
#include "engine/search/splitpoint.h"

namespace dravon {

std::atomic<std::int32_t> SecondaryStartWord[MaxThreads];

namespace {

// Set by thread 0 before it starts any thread, read by the threads it starts.
int SecondaryPriority = 0;
bool ThreadsBound = false;
int PlacedThreads = 0;  // the width the placements are for
ThreadAffinity MainAffinity;
PlatformThread SecondaryThreads[MaxThreads];
// Records 0 .. RecordsInUse - 1 may hold buffers.
int RecordsInUse = 0;
void* RecordsBlock = nullptr;  // the records of an engine wider than eight threads

// The pool: secondary threads are created when the engine initialises and
// park between runs, each on its own wake word, so that a run starts its
// threads without asking the system for anything (creating a thread takes
// heap memory in the C library).
WaitWord WakeWord[MaxThreads];
std::atomic<bool> PoolQuit{false};
bool ThreadAlive[MaxThreads];
thread_local bool ThreadIsBound = false;

void PoolThreadMain(void* argument) {
  const int i = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
  std::uint32_t seen = 0;
  for (;;) {
    WaitWhileEquals(WakeWord[i], seen);
    seen = WakeWord[i].load(std::memory_order_acquire);
    if (PoolQuit.load(std::memory_order_acquire)) return;
    SecondaryThreadMain(i);
  }
}

// A stop, or one held until depth 1 is complete.
bool StopArrived() { return (SearchControl.load(std::memory_order_relaxed) & (StopRequest | StopHeld)) != 0; }

void Wake(int i) {
  WakeWord[i].fetch_add(1, std::memory_order_release);
  WakeOne(WakeWord[i]);
}

void ResetRecord(SearchThread& record) {
  record.nodeCount = 0;
  StoreStartCopy(record, 0);
  record.plyStack = nullptr;
  record.plyStackBlock = nullptr;
  record.moveBuffer = nullptr;
  std::memset(record.keyHistory, 0, sizeof record.keyHistory);
}

void ReleaseRecordBuffers(SearchThread& record) {
  ReleaseBlock(record.moveBuffer);
  ReleaseBlock(record.plyStackBlock);
  ResetRecord(record);
}

}  // namespace

bool SizeThreadRecords(int limit) {
  if (limit <= ThreadRecordCapacity) return true;
  const std::size_t bytes = sizeof(SearchThread) * static_cast<std::size_t>(limit);
  void* const block = AllocateBlock(bytes, alignof(SearchThread) > 64 ? alignof(SearchThread) : 64);
  if (block == nullptr) return false;
  std::memset(block, 0, bytes);
  auto* const records = static_cast<SearchThread*>(block);
  std::memcpy(records, ThreadRecordTable,
              sizeof(SearchThread) * static_cast<std::size_t>(ThreadRecordCapacity));
  if (RecordsBlock != nullptr) ReleaseBlock(RecordsBlock);
  RecordsBlock = block;
  ThreadRecordTable = records;
  ThreadRecordCapacity = limit;
  // Thread 0's plies name their record.
  for (PlyRecord& r : MainPlyStack) r.threadRecord = &records[0];
  return true;
}

SearchThread* InitThreadRecord(int i) {
  if (i < 0 || i >= ThreadRecordCapacity) return nullptr;
  SearchThread& record = ThreadRecordTable[i];
  if (i >= RecordsInUse) RecordsInUse = i + 1;

  // 1. Ply stack: thread 0's is static, the others' are blocks of their own.
  if (i == 0) {
    record.plyStack = MainRoot();
  } else if (record.plyStackBlock == nullptr) {
    record.plyStackBlock = AllocateBlock(PlyStackBytes, alignof(PlyRecord) > 64 ? alignof(PlyRecord) : 64);
    if (record.plyStackBlock == nullptr) {
      ReleaseRecordBuffers(record);
      return nullptr;
    }
    std::memset(record.plyStackBlock, 0, PlyStackBytes);
    record.plyStack = static_cast<PlyRecord*>(record.plyStackBlock);
  }

  // 2. Move buffer; the root's list starts at its beginning.
  if (record.moveBuffer == nullptr) {
    record.moveBuffer = static_cast<Move*>(AllocateBlock(MoveBufferBytes));
    if (record.moveBuffer == nullptr) {
      ReleaseRecordBuffers(record);
      return nullptr;
    }
  }
  record.plyStack[0].moveListEnd = record.moveBuffer;

  // 3. Not started.
  StoreStartCopy(record, 0);

  // 4. Every ply knows its thread and starts without remembered moves.
  for (int ply = 0; ply < MaxPly; ++ply) {
    PlyRecord& r = record.plyStack[ply];
    r.hashMove = 0;
    r.killer1 = 0;
    r.threadIndex = static_cast<std::uint8_t>(i);
    r.threadRecord = &record;
  }
  if (i == 0) {
    record.plyStack[0].plyIndex = 0;
    record.plyStack[0].splitPoint = RootSplitPoint();
  }
  return &record;
}

void ReleaseThreadRecords() {
  for (int i = 0; i < RecordsInUse; ++i) ReleaseRecordBuffers(ThreadRecordTable[i]);
  RecordsInUse = 0;
  if (RecordsBlock != nullptr) {
    ThreadRecordTable = StandardThreadRecords();
    ThreadRecordCapacity = StandardThreads;
    for (int i = 0; i < StandardThreads; ++i) ResetRecord(ThreadRecordTable[i]);
    for (PlyRecord& r : MainPlyStack) r.threadRecord = &ThreadRecordTable[0];
    ReleaseBlock(RecordsBlock);
    RecordsBlock = nullptr;
  }
}

void StartSecondaryThreads() {
  const std::uint32_t active = Engine.activeThreads.load(std::memory_order_relaxed);

  // 1.-2. Secondary threads run at our priority; bound, we take our place
  // (processor 0 when every processor gets a thread).
  const ProcessorTopology& topology = SystemTopology();
  SecondaryPriority = CurrentThreadPriority();
  PlacedThreads = static_cast<int>(active);
  ThreadsBound = PlaceThread(topology, 0, PlacedThreads).bound();
  Parallel.oversubscribed = static_cast<int>(active) > topology.usable();
  if (ThreadsBound) {
    MainAffinity = CurrentThreadAffinity();
    BindCurrentThread(topology, PlaceThread(topology, 0, PlacedThreads));
  }

  // 3. Every start word waits, every start copy is clear, before any thread exists.
  const auto records = std::min(Engine.maxThreads, static_cast<std::uint32_t>(ThreadRecordCapacity));
  for (std::uint32_t i = 1; i < records; ++i) {
    SecondaryStartWord[i].store(StartWordWaiting, std::memory_order_relaxed);
    StoreStartCopy(ThreadRecordTable[i], 0);
  }

  // 4. A thread without buffers, or one the system refused, is simply missing.
  // Each start a run makes is put to the platform's start gate, as creating
  // the thread would be, though the pool's thread already exists. A stop,
  // held or not, starts no more: the run ends after depth 1, which thread 0
  // searches alone in well under a millisecond, and every thread woken for
  // nothing would have to be scheduled before the run could end. The woken
  // threads need no time slice of ours: they spin until their start word.
  Engine.runThreadsWanted = Engine.runThreadsRequested;
  for (std::uint32_t i = 1; i < active && i < records && !StopArrived(); ++i) {
    const bool started = ThreadAlive[i] && ThreadRecordTable[i].plyStack != nullptr && ThreadStartAllowed();
    if (started) Wake(static_cast<int>(i));
    SecondaryStartWord[i].store(started ? static_cast<std::int32_t>(i) : StartWordFinished,
                                std::memory_order_release);
    if (started) Engine.runThreads.fetch_add(1, std::memory_order_relaxed);
  }
  // Threads a stop left unstarted were not refused.
  if (StopArrived()) Engine.runThreadsWanted = Engine.runThreads.load(std::memory_order_relaxed);
}

int StartThreadPool() {
  PoolQuit.store(false, std::memory_order_relaxed);
  int alive = 0;
  const auto records = std::min(Engine.maxThreads, static_cast<std::uint32_t>(ThreadRecordCapacity));
  for (std::uint32_t i = 1; i < records; ++i) {
    SecondaryStartWord[i].store(StartWordWaiting, std::memory_order_relaxed);
    WakeWord[i].store(0, std::memory_order_relaxed);
    void* const argument = reinterpret_cast<void*>(static_cast<std::intptr_t>(i));
    ThreadAlive[i] = ThreadRecordTable[i].plyStack != nullptr &&
                     StartThread(PoolThreadMain, argument, SearchThreadStackBytes, SecondaryThreads[i]);
    if (ThreadAlive[i]) ++alive;
  }
  return alive;
}

void StopThreadPool() {
  PoolQuit.store(true, std::memory_order_release);
  for (int i = 1; i < MaxThreads; ++i) {
    if (!ThreadAlive[i]) continue;
    Wake(i);
    JoinThread(SecondaryThreads[i]);
    ThreadAlive[i] = false;
  }
}

void SecondaryThreadMain(int i) {
  SearchThread& record = ThreadRecordTable[i];
  // 1.-2. Its own processor when bound, or unbound again when this pooled
  // thread still holds the last run's place; then thread 0's priority.
  if (ThreadsBound) {
    BindCurrentThread(SystemTopology(), PlaceThread(SystemTopology(), i, PlacedThreads));
    ThreadIsBound = true;
  } else if (ThreadIsBound) {
    UnbindCurrentThread();
    ThreadIsBound = false;
  }
  SetCurrentThreadPriority(SecondaryPriority);

  // 3. Nothing before thread 0 publishes the start word.
  std::int32_t word;
  while ((word = SecondaryStartWord[i].load(std::memory_order_acquire)) == StartWordWaiting) YieldTimeSlice();

  // 4. startCopy first: once the word reads -1, thread 0 may reset both for
  // the next run, and no late write of ours may undo that.
  if (word != StartWordFinished) {
    StoreStartCopy(record, word);
    ParallelIdleLoop(record);
    StoreStartCopy(record, StartWordFinished);
    SecondaryStartWord[i].store(StartWordFinished, std::memory_order_release);
  }
}

void FinishSecondaryThreads() {
  // 1. Every handed-over thread leaves the idle loop on the stop (a parked
  // one once woken); then it parks until the next run.
  WakeParkedIdle(MaxThreads);
  for (int i = 1; i < static_cast<int>(Engine.maxThreads) && i < ThreadRecordCapacity; ++i) {
    for (;;) {
      const std::int32_t word = SecondaryStartWord[i].load(std::memory_order_acquire);
      if (word == StartWordWaiting || word == StartWordFinished) break;
      YieldTimeSlice();
    }
  }

  // A long-lived caller (the command line, the dialog) must not stay pinned.
  if (ThreadsBound) {
    RestoreThreadAffinity(MainAffinity);
    ThreadsBound = false;
  }
}

}  // namespace dravon
