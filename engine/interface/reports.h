// The run's report state and the reports that bracket a run. The reports
// sent during the search come with the iteration loop.
#pragma once

#include <cstdint>

#include "engine/interface/engine.h"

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

struct RunReportState {
  std::int32_t iterationDepth;
  std::int32_t selectiveDepth;
  std::uint32_t pvPending;  // bit 0: a line waits to be sent; bit 1: send it regardless
  std::int32_t boundNote;   // 1 lower bound, -1 upper bound, 0 exact
  SentPv lastPv;
};

extern RunReportState RunReports;

// Zeroes the report state and every thread's node counter: a new run.
void ResetRunReports();

// Sum of the node counters of the threads in use; a snapshot while they count.
std::uint64_t NodeTotal();

// The closing report of a run: the last line again, or the node count when
// there never was one.
void ReportFinal();

}  // namespace dravon
