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

// A new pooled thread sets up its own record and buffers and then says so.
constexpr std::uint32_t RecordPending = 0;
constexpr std::uint32_t RecordReady = 1;
constexpr std::uint32_t RecordMissing = 2;  // no buffers: the thread has ended
WaitWord RecordWord[MaxThreads];

// Work between runs (RunOnPoolThreads): written before the threads' job flags
// are raised (release), read after they see them (acquire).
struct PoolJob {
  PoolTask task = nullptr;
  void* context = nullptr;
  int shares = 0;
};
PoolJob Job;
int JobShare[MaxThreads];
std::atomic<bool> JobFor[MaxThreads];
WaitWord JobsLeft{0};

void PoolThreadMain(void* argument) {
  const int i = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
  // 1. On its home node first, so that what it writes first lies there: its
  // record, its ply stack and move buffer, its share of the tables.
  const ThreadPlacement home = HomePlacement(SystemTopology(), i);
  BindCurrentThread(SystemTopology(), home);
  ThreadIsBound = home.bound();
  SearchThread& record = ThreadRecordTable[i];
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  const bool ready = InitThreadRecord(i) != nullptr;
  RecordWord[i].store(ready ? RecordReady : RecordMissing, std::memory_order_release);
  WakeOne(RecordWord[i]);
  if (!ready) return;

  // 2. Parked until a run or a job wakes it.
  std::uint32_t seen = 0;
  for (;;) {
    WaitWhileEquals(WakeWord[i], seen);
    seen = WakeWord[i].load(std::memory_order_acquire);
    if (PoolQuit.load(std::memory_order_acquire)) return;
    if (JobFor[i].exchange(false, std::memory_order_acquire)) {
      Job.task(JobShare[i], Job.shares, Job.context);
      if (JobsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) WakeOne(JobsLeft);
      continue;
    }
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
  void* const block = AllocateBlock(bytes, ThreadRecordBytes);
  if (block == nullptr) return false;
  // Record 0 comes along; every other record is first written by its own
  // thread (StartThreadPool), or by us for a thread that is missing.
  auto* const records = static_cast<SearchThread*>(block);
  std::memcpy(static_cast<void*>(records), ThreadRecordTable, sizeof(SearchThread));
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
    // On pages of its own where it can be, like the move buffer below.
    record.plyStackBlock = AllocateBlock(PlyStackBytes, ThreadRecordBytes);
    if (record.plyStackBlock == nullptr) {
      ReleaseRecordBuffers(record);
      return nullptr;
    }
    std::memset(record.plyStackBlock, 0, PlyStackBytes);
    record.plyStack = static_cast<PlyRecord*>(record.plyStackBlock);
  }

  // 2. Move buffer; the root's list starts at its beginning.
  if (record.moveBuffer == nullptr) {
    record.moveBuffer = static_cast<Move*>(AllocateBlock(MoveBufferBytes, ThreadRecordBytes));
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

  // 1.-2. Secondary threads run at our priority; bound (to its node, on a
  // machine of several), we take our place.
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

int StartThreadPool(int limit) {
  PoolQuit.store(false, std::memory_order_relaxed);
  limit = std::clamp(limit, 1, ThreadRecordCapacity);
  int withRecords = limit;
  for (int i = 1; i < limit; ++i) {
    SecondaryStartWord[i].store(StartWordWaiting, std::memory_order_relaxed);
    WakeWord[i].store(0, std::memory_order_relaxed);
    JobFor[i].store(false, std::memory_order_relaxed);
    RecordWord[i].store(RecordPending, std::memory_order_relaxed);
    // One at a time: a thread that finds no memory for its buffers ends the
    // pool there, as it would have ended the records.
    void* const argument = reinterpret_cast<void*>(static_cast<std::intptr_t>(i));
    bool ready = false;
    ThreadAlive[i] = StartThread(PoolThreadMain, argument, SearchThreadStackBytes, SecondaryThreads[i]);
    if (ThreadAlive[i]) {
      WaitWhileEquals(RecordWord[i], RecordPending);
      ready = RecordWord[i].load(std::memory_order_acquire) == RecordReady;
      if (!ready) {
        JoinThread(SecondaryThreads[i]);
        ThreadAlive[i] = false;
      }
    } else {
      // A thread the system refused is missing from every run; its record
      // still gets its buffers, here.
      std::memset(static_cast<void*>(&ThreadRecordTable[i]), 0, sizeof(SearchThread));
      ready = InitThreadRecord(i) != nullptr;
    }
    if (!ready) {
      withRecords = i;
      break;
    }
  }
  // The records past the last one set up hold nothing.
  for (int i = withRecords; i < ThreadRecordCapacity; ++i)
    std::memset(static_cast<void*>(&ThreadRecordTable[i]), 0, sizeof(SearchThread));
  return withRecords;
}

int PooledThreadCount() {
  return static_cast<int>(std::count(ThreadAlive + 1, ThreadAlive + MaxThreads, true));
}

int RunOnPoolThreads(PoolTask task, void* context, int most) {
  // 1. The pooled threads that take a share, one each.
  int helpers[MaxThreads];
  int count = 0;
  for (int i = 1; i < MaxThreads && count + 1 < most; ++i)
    if (ThreadAlive[i]) helpers[count++] = i;
  const int shares = count + 1;
  Job = {task, context, shares};
  JobsLeft.store(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
  for (int k = 0; k < count; ++k) {
    JobShare[helpers[k]] = k + 1;
    JobFor[helpers[k]].store(true, std::memory_order_release);
    Wake(helpers[k]);
  }

  // 2. Share 0 here, on thread 0's home node.
  const ProcessorTopology& topology = SystemTopology();
  const ThreadPlacement home = HomePlacement(topology, 0);
  ThreadAffinity before;
  if (home.bound()) {
    before = CurrentThreadAffinity();
    BindCurrentThread(topology, home);
  }
  task(0, shares, context);
  if (home.bound()) RestoreThreadAffinity(before);

  // 3. Every share done; the last one wakes us.
  for (std::uint32_t left; (left = JobsLeft.load(std::memory_order_acquire)) != 0;)
    WaitWhileEquals(JobsLeft, left);
  return shares;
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
  // 1.-2. Its own node when bound, or unbound again when this pooled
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
