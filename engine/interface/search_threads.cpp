#include "engine/interface/search_threads.h"

#include <cstdint>
#include <cstring>

#include "engine/interface/engine_state.h"
#include "engine/platform/clock.h"
#include "engine/platform/memory.h"
#include "engine/platform/os_thread.h"
#include "engine/platform/processors.h"
#include "engine/search/parallel.h"
#include "engine/search/splitpoint.h"

namespace dravon {

std::atomic<std::int32_t> SecondaryStartWord[MaxThreads];

namespace {

// Set by thread 0 before it starts any thread, read by the threads it starts.
int SecondaryPriority = 0;
bool ThreadsBound = false;
ThreadAffinity MainAffinity;
PlatformThread SecondaryThreads[MaxThreads];

void SecondaryEntry(void* argument) {
  SecondaryThreadMain(static_cast<int>(reinterpret_cast<std::intptr_t>(argument)));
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

SearchThread* InitThreadRecord(int i) {
  if (i < 0 || i >= MaxThreads) return nullptr;
  SearchThread& record = ThreadRecordTable[i];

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
  for (SearchThread& record : ThreadRecordTable) ReleaseRecordBuffers(record);
}

void StartSecondaryThreads() {
  const std::uint32_t active = Engine.activeThreads.load(std::memory_order_relaxed);

  // 1.-2. Secondary threads run at our priority; bound, we take processor 0.
  SecondaryPriority = CurrentThreadPriority();
  ThreadsBound = BindsSearchThreads(active, UsableProcessorCount());
  if (ThreadsBound) {
    MainAffinity = CurrentThreadAffinity();
    BindCurrentThreadToProcessor(0);
  }

  // 3.
  for (std::uint32_t i = 1; i < Engine.maxThreads && i < MaxThreads; ++i) {
    SecondaryStartWord[i].store(StartWordWaiting, std::memory_order_relaxed);
    StoreStartCopy(ThreadRecordTable[i], 0);
  }

  // 4. A thread without buffers, or one the system refuses, is simply missing.
  Engine.runThreadsWanted = Engine.runThreadsRequested;
  for (std::uint32_t i = 1; i < active && i < MaxThreads && !StopRequested(); ++i) {
    void* const argument = reinterpret_cast<void*>(static_cast<std::intptr_t>(i));
    const bool started = ThreadRecordTable[i].plyStack != nullptr &&
                         StartThread(SecondaryEntry, argument, SearchThreadStackBytes, SecondaryThreads[i]);
    SecondaryStartWord[i].store(started ? static_cast<std::int32_t>(i) : StartWordFinished,
                                std::memory_order_release);
    if (started) Engine.runThreads.fetch_add(1, std::memory_order_relaxed);
    YieldTimeSlice();
  }
  // Threads a stop left unstarted were not refused.
  if (StopRequested()) Engine.runThreadsWanted = Engine.runThreads.load(std::memory_order_relaxed);
}

void SecondaryThreadMain(int i) {
  SearchThread& record = ThreadRecordTable[i];
  // 1.-2.
  if (ThreadsBound) BindCurrentThreadToProcessor(i);
  SetCurrentThreadPriority(SecondaryPriority);

  // 3.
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
  // 1. Every handed-over thread leaves the idle loop on the stop; then it ends.
  for (int i = 1; i < MaxThreads; ++i) {
    for (;;) {
      const std::int32_t word = SecondaryStartWord[i].load(std::memory_order_acquire);
      if (word == StartWordWaiting || word == StartWordFinished) break;
      YieldTimeSlice();
    }
    JoinThread(SecondaryThreads[i]);
  }

  // A long-lived caller (the command line, the dialog) must not stay pinned.
  if (ThreadsBound) {
    RestoreThreadAffinity(MainAffinity);
    ThreadsBound = false;
  }
}

}  // namespace dravon
