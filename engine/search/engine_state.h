// The run state the search reads: what a run asks for (limits, lines, node
// limit, threads), the engine's parameters, where reports go, and the control
// word that stops a search. The interface fills it (EngineInit, EngineRun);
// its own lifecycle words are in engine/interface/lifecycle.h. Each other
// subsystem keeps its process-wide state in its own header (hash tables in
// interface/hash_tables.h, thread records in board/thread_record.h, the static
// tables in board/tables.h, ...); docs/ARCHITECTURE.md lists every such item
// with its owner and lifetime.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/records/engine_records.h"

namespace dravon {

// SearchControl bits. While search threads run, a stop bit only goes from 0
// to 1, so the pollers need no ordering beyond eventual visibility: every
// access is relaxed. Loads poll; fetch_or sets a bit (a stop, a time stop,
// the limit bits); compare-exchange moves a stop past HoldStops (below);
// fetch_and clears StopRequest once the secondary threads have gone, and
// PonderFlag at a ponder hit (release: the restarted search clock); store(0)
// clears the word before a run shows as busy, and at initialisation.
constexpr std::uint32_t NoTimeLimit = 1u << 3;   // every time test finds time remaining
constexpr std::uint32_t TimeStop = 1u << 7;      // a time test ended the search
constexpr std::uint32_t PonderFlag = 1u << 8;    // time tests never set TimeStop; a ponder hit clears it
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
  // Registered by EngineInit: the front end's handler and its records.
  EngineReportCallback onReport = nullptr;
  PvReport* pvReport = nullptr;
  CurrentMoveReport* currentMoveReport = nullptr;
  DepthReport* depthReport = nullptr;
  NodesReport* nodesReport = nullptr;
  HashReport* hashReport = nullptr;

  // Thread limit: usable processors unless asked otherwise, lowered by
  // threads that got no buffers.
  std::uint32_t maxThreads = 1;
  std::atomic<std::uint32_t> activeThreads{1};  // threads of the current run, 1..maxThreads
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
