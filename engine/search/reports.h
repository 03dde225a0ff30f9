// Progress reports of a run: what is sent when, and how scores and moves are
// converted for the front end. All of them run on the thread that runs the
// search (thread 0); only the node report may also come from another thread
// (EngineReportNodes), and is then sent on that thread.
//
// A run sends 341 first; then per iteration 344 (from the run's 201st
// millisecond on) and 340 for every new line, held back while the run is
// young and shallow; from iteration 7 and after 950 ms a 342/343 pair before
// each root move; and at the end 340 with the last line, or 343 without one.
#pragma once

#include <cstdint>

#include "engine/board/interface_move.h"
#include "engine/board/types.h"
#include "engine/records/engine_records.h"

namespace dravon {

// The last principal variation sent, so the final report can repeat it.
struct SentPv {
  InterfaceMove moves[MaxReportedPv];
  std::int32_t pvLength;
  std::uint32_t seconds;
  std::int32_t depth;
  std::int32_t boundNote;
  std::int16_t score;
  std::int16_t scoreKind;
};

constexpr std::uint32_t PvPendingLine = 1;  // a line waits to be sent
constexpr std::uint32_t PvSendNow = 2;      // send it regardless of age and depth

struct RunReportState {
  std::int32_t iterationDepth;
  std::int32_t selectiveDepth;
  std::uint32_t pvPending;
  std::int32_t boundNote;  // set by the root search: 1 lower bound, -1 upper bound, 0 exact
  SentPv lastPv;
  bool finalSent;  // ReportFinal has run: the search thread reports nothing more
};

extern RunReportState RunReports;

// Written into the lastMove of thread 0's plies at each iteration start; the
// first ply that still holds it shows how deep the iteration has gone, at no
// cost to the search.
constexpr Move SelectiveDepthMarker = 0xAAAAAAAA;

// Sends ReportNodes with the current node total, on the calling thread. The
// run's thread (marked by EngineRun) waits for a node report under way on
// another thread; any other thread's request is dropped meanwhile.
void SendNodesReport();
void MarkRunThread(bool onRunThread);

// Zeroes the report state and every thread's node counter: a new run.
void ResetRunReports();

// Sum of the node counters of the threads in use; a snapshot while they count.
std::uint64_t NodeTotal();

struct ReportedScore {
  std::int16_t score;
  std::int16_t scoreKind;  // ScoreKindCentipawns or ScoreKindMate
};
// Internal units to the report's score; beyond +-20480 a mate distance in moves.
ReportedScore ScoreToReport(std::int32_t score);

void ClearPvBuffer();
// 344 for the iteration starting (after the run's first 200 ms), and the
// selective-depth markers.
void ReportIterationStart(int depth);
// Sends a held-back line once the run is old or deep enough.
void ReportIterationEnd();
// 340 with the root search's current line, score and bound.
void ReportPv();
// A line's elapsed seconds, rounded.
std::uint32_t PvSeconds();
// The line just filled in, kept so that the final report can repeat it.
void KeepForFinalReport(const PvReport& report, std::int32_t depth, std::int32_t boundNote);
// 342 and 343 before a root move (from iteration 7, after 950 ms), and 344
// when the selective depth has grown.
void ReportCurrentMove();
// The deepest ply reached in this iteration, as far as the markers show.
int MeasureSelectiveDepth();
void ReportSelectiveDepth();

// The closing report of a run: a held-back line, the last line again, or the
// node count when there never was one.
void ReportFinal();

}  // namespace dravon
