// The search threads: their records and buffers, set up at initialisation,
// and the secondary threads of a run. Thread 0 is the thread that calls
// EngineRun and uses the static MainPlyStack; threads 1.. get their ply stacks
// from the platform's fixed blocks, are created with the engine and parked
// between runs, are handed a start word by every run, live in the parallel
// search's idle loop and are waited for when the search ends.
//
// Start handshake: thread 0 publishes a nonzero start word once the thread
// exists; the thread does nothing before it sees it. A finishing thread
// writes its record's startCopy, then the word -1.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/board/thread_record.h"

namespace dravon {

constexpr std::size_t PlyStackBytes = MaxPly * sizeof(PlyRecord);
constexpr std::size_t MoveBufferBytes = MoveBufferWords * sizeof(Move);

// Makes room for the records of `limit` threads (at most MaxThreads): the
// static eight, or a block obtained for more, record 0 carried over. False
// when the block cannot be had (the records stay as they were).
bool SizeThreadRecords(int limit);

// Sets up record i (0 .. ThreadRecordCapacity - 1) with its ply stack and move buffer.
// Returns the record, or nullptr when a buffer could not be had; the record
// then holds nothing. Calling it again keeps the buffers the record has.
SearchThread* InitThreadRecord(int i);

// Releases every thread's buffers, zeroes the records and returns to the
// static eight.
void ReleaseThreadRecords();

// Every search thread gets this much stack: the recursive search needs far
// more than a few pages, and sanitizer builds more again. It is address
// space only until used.
constexpr std::size_t SearchThreadStackBytes = std::size_t{4} << 20;

// SecondaryStartWord values beside the go value (the thread's number).
constexpr std::int32_t StartWordWaiting = 0;
constexpr std::int32_t StartWordFinished = -1;  // finished, or never started
extern std::atomic<std::int32_t> SecondaryStartWord[MaxThreads];

// At initialisation, after record 0: creates the secondary threads
// 1 .. limit - 1, one at a time, each of which first goes to its home node
// (HomePlacement), sets up its own record, ply stack and move buffer there
// (InitThreadRecord) and then parks until a run hands it a start word or a
// job. A thread the system refuses is missing from every run, its record set
// up by the caller. Returns the number of records set up (limit, or the first
// thread that found no memory for its buffers; that one and those after it
// are not started). At release: ends and joins them all.
int StartThreadPool(int limit);
void StopThreadPool();

// Work spread over the pooled threads between runs (never while a search
// runs): task(share, shares, context) for every share, share 0 on the
// calling thread (on thread 0's home node meanwhile), the others on pooled
// threads, each on its home node. At most `most` shares, at least one.
// Returns once every share is done, with the number of shares.
using PoolTask = void (*)(int share, int shares, void* context);
int RunOnPoolThreads(PoolTask task, void* context, int most);

// Pooled threads alive now (the shares RunOnPoolThreads can give, but one).
int PooledThreadCount();

// Thread 0, before the first iteration: starts threads 1 .. activeThreads - 1
// (fewer when a stop arrives meanwhile or a start fails) at thread 0's
// priority, binding thread 0 to its node when threads are bound.
void StartSecondaryThreads();

// Thread 0, after the last iteration and with StopRequest set: waits until
// every started thread has left the parallel search and ended, then gives
// thread 0 back the processors it had before the run.
void FinishSecondaryThreads();

// One run of secondary thread i, from its wake-up until it has finished.
void SecondaryThreadMain(int i);

}  // namespace dravon
