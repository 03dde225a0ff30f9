// The engine's public interface: the free operations on the request that
// describes a search and the five report records the front end owns (the
// records themselves are in engine/records/engine_records.h). There is one
// engine per process; every operation returns a small code and never throws.
//
// Reports reach the front end through the callback it registers with
// EngineInit. The callback runs on the thread that called EngineRun (every
// message) and on any thread that calls EngineReportNodes (ReportNodes only),
// so it must tolerate being entered from both.
#pragma once

#include <cstdint>

#include "engine/records/engine_records.h"

namespace dravon {

// Takes and releases the request's lock word the way EngineRun does: atomic
// exchange, giving up the time slice between tries.
void AcquireRequestLock(EngineRequest& request);
void ReleaseRequestLock(EngineRequest& request);

enum EngineInitResult : std::int32_t {
  EngineInitialised = 0,
  EngineAlreadyInitialised = 1,  // or being initialised by another thread; nothing changed
  EngineNoHashMemory = 2,        // everything released again; the engine stays uninitialised
};

// Sets up the engine once: static tables, hash tables of hashKilobytes KiB
// in total, thread records, the initial position. The records must stay valid
// until EngineShutdown; any of them may be null (that report is then not sent).
// The thread limit is fixed here: 0 asks for one thread per usable processor
// (the process's affinity set); a caller that wants more threads than
// processors (a UCI user, a test) names its limit. Either way at most
// MaxThreads (256); every thread's record and buffers and the split points are
// obtained now for that limit. A run asking for more threads gets the limit.
// The last argument is accepted for callers that pass it and is not used.
std::int32_t EngineInit(EngineReportCallback onReport, PvReport* pvReport,
                        CurrentMoveReport* currentMoveReport, DepthReport* depthReport,
                        NodesReport* nodesReport, HashReport* hashReport, std::uint32_t hashKilobytes,
                        std::uint32_t threadLimit = 0, std::uint32_t unused = 0);

// The thread limit of the initialised engine (0 when it is not initialised).
std::uint32_t EngineThreadLimit();

enum EngineResizeResult : std::int32_t {
  EngineHashResized = 0,
  EngineHashNotNow = 1,        // not initialised, or a run is busy; nothing changed
  EngineHashUnobtainable = 2,  // kept for callers that name it; a resize no longer returns it
  EngineHashSmaller = 3,       // resized, but smaller than asked: the memory would not give more
  EngineHashLost = 4,          // not even the smallest tables could be had: the engine was shut down
};

// Gives the initialised engine hash tables of hashKilobytes KiB in total
// (divided as EngineInit divides them, at most 64 GiB), cleared; the
// HashReport tells the size in use. The new tables are obtained beside the
// old ones when they fit there; when they do not, the old ones are given back
// first and the main table gets what the machine can give. Under an
// address-space limit the tables leave room for the threads. The clear runs
// on several threads when the table is large.
std::int32_t EngineResizeHash(std::uint32_t hashKilobytes);

enum EngineThreadsResult : std::int32_t {
  EngineThreadsSet = 0,
  EngineThreadsNotNow = 1,        // not initialised, or a run is busy; nothing changed
  EngineThreadsUnobtainable = 2,  // no memory for that many: the previous limit stays
  EngineThreadsLost = 3,          // not even the previous limit could be had again: shut down
};

// Changes the thread limit of the initialised engine as EngineInit would set
// it (0: one thread per usable processor): the search threads, their records
// and the split points are rebuilt; the hash tables and what they have
// learned stay.
std::int32_t EngineSetThreadLimit(std::uint32_t threadLimit);

// For a front end that is about to shut the engine down (a quit): a clear of
// the transposition table under way ends at once, and the clears after it do
// nothing, until EngineShutdown or the next EngineInit. The tables are then
// not clean.
void EngineAbandonTableWork();

// Runs the search that `request` describes on the calling thread and returns
// when it has ended; returns at once when the engine is not initialised.
void EngineRun(EngineRequest* request);

// Asks the running search to stop; returns at once.
void EngineStop();

// The move the engine was pondering on was played: a run started with ponder
// 2 goes on under the limits the same request without ponder would have had,
// its time budgets counted from now. Call it once the run has begun (after
// its ReportStarted); on a run that is not pondering it does nothing.
void EnginePonderHit();

// 1 while EngineRun executes.
std::int32_t EngineIsRunning();

// 1 once EngineInit has succeeded (and until EngineShutdown).
std::int32_t EngineIsReady();

// Clears the learned tables unless they are clean already.
void EngineNewGame();

// Sends ReportNodes with the current node total, on the calling thread.
void EngineReportNodes();

// Search threads the current (or last) run started, thread 0 included; fewer
// than it wanted (its thread count, at most the usable processors, written to
// `wanted` when given) when the system refused some or had no memory for them.
std::int32_t EngineRunThreads(std::int32_t* wanted = nullptr);

// Per mille of the main hash table's entries written by the current (or
// last) search, from a sample of its first buckets. Call it from the report
// callback or while no run is busy.
std::int32_t EngineHashFull();

// Releases everything EngineInit obtained; does nothing while a run is busy.
void EngineShutdown();

}  // namespace dravon
