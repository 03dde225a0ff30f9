// Engine-wide state of the interface: what the operations of engine.h share.
// Each other subsystem keeps its process-wide state in its own header (hash
// tables in hash_tables.h, thread records in board/thread_record.h, the static
// tables in board/tables.h, ...); docs/ARCHITECTURE.md lists every such item
// with its owner and lifetime.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/interface/engine.h"

namespace dravon {

// SearchControl bits. Stops only ever go from 0 to 1 during a search, so the
// pollers need no ordering beyond eventual visibility: relaxed loads and
// fetch_or from whichever thread sets a bit.
constexpr std::uint32_t NoTimeLimit = 1u << 3;   // every time test finds time remaining
constexpr std::uint32_t TimeStop = 1u << 7;      // a time test ended the search
constexpr std::uint32_t PonderFlag = 1u << 8;    // time tests never set TimeStop
constexpr std::uint32_t StopRequest = 1u << 15;  // EngineStop
constexpr std::uint32_t AnyStop = TimeStop | StopRequest;
// While HoldStops is set (a request with alwaysMove, until its depth 1 is
// complete) EngineStop records StopHeld instead of StopRequest and the time
// and node tests find time remaining; both words change by compare-exchange,
// so a stop is never lost between the two.
constexpr std::uint32_t HoldStops = 1u << 16;
constexpr std::uint32_t StopHeld = 1u << 17;

extern std::atomic<std::uint32_t> SearchControl;

inline bool StopRequested() { return (SearchControl.load(std::memory_order_relaxed) & StopRequest) != 0; }
inline bool SearchStopped() { return (SearchControl.load(std::memory_order_relaxed) & AnyStop) != 0; }

// The engine parameters that shape search and reports. No request changes
// them; these are the values the engine always plays with. Parameters whose
// fixed value has no effect (no endgame database, no frontier cut, no threat
// rule, no material adjustment) are not kept; the thread count is
// activeThreads.
struct EngineParameters {
  std::int32_t contempt = 0;           // subtracted from scores before they are reported
  std::int32_t nullMoveParameter = 2;  // null-move reduction is this + 1; 0 would switch it off
};

struct ResultLimits {
  std::int32_t maxDepth;
  std::uint32_t targetTime;  // milliseconds
  std::uint32_t maxTime;     // milliseconds
};

struct EngineState {
  // 1 from the start of EngineInit until EngineShutdown; taken by exchange so
  // that only one initialisation can run.
  std::atomic<std::uint32_t> initLock{0};
  // 1 once initialisation has completed: the engine may be used.
  std::atomic<std::uint32_t> ready{0};
  std::atomic<std::uint32_t> busy{0};  // 1 while EngineRun executes

  EngineReportCallback onReport = nullptr;
  PvReport* pvReport = nullptr;
  CurrentMoveReport* currentMoveReport = nullptr;
  DepthReport* depthReport = nullptr;
  NodesReport* nodesReport = nullptr;
  HashReport* hashReport = nullptr;

  std::uint32_t maxThreads = 1;  // thread limit: usable processors unless asked otherwise
  // The limit as asked at initialisation, before threads without buffers
  // lowered maxThreads.
  std::uint32_t threadLimit = 1;
  std::atomic<std::uint32_t> activeThreads{1};  // threads of the current run, 1..maxThreads
  std::uint32_t tablesClean = 0;                // learned tables cleared and unused since
  bool firstInitDone = false;                   // the evaluation tables are transformed once per process
  std::int32_t lineCount = 1;
  ResultLimits limits{};
  std::uint32_t runStartTick = 0;
  std::uint64_t nodeLimit = 0;               // of the current request; 0 none
  bool alwaysMove = false;                   // of the current request
  bool clockedRun = false;                   // ModeTimed with a millisecond clock
  std::atomic<std::uint32_t> runThreads{0};  // threads the current run started
  // ... and wanted: the request's count as far as the processors allow, once
  // the threads are started (a run that never gets there wants only one).
  std::uint32_t runThreadsWanted = 1;
  std::uint32_t runThreadsRequested = 1;
  EngineParameters parameters;
};

extern EngineState Engine;

// Calls the front end's handler, if one is registered, with the record's
// header words 4 and 2.
void SendReport(ReportMessage message, const ReportHeader& header);

}  // namespace dravon
