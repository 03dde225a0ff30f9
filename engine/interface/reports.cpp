/*
 * Keeps what a run last reported and ends the run with it. ResetRunReports comes before a new run
 * counts, because it zeroes the counters NodeTotal adds up; ReportFinal then repeats the stored
 * line, or sends the node count alone.
 */
#include "engine/interface/reports.h"

#include <atomic>
#include <cstring>

#include "engine/interface/engine_state.h"
#include "engine/search/thread.h"

namespace dravon {

RunReportState RunReports;

void ResetRunReports() {
  RunReports = RunReportState{};
  for (SearchThread& thread : ThreadRecordTable) StoreNodeCount(thread, 0);
}

std::uint64_t NodeTotal() {
  const std::uint32_t threads = Engine.activeThreads.load(std::memory_order_relaxed);
  std::uint64_t total = 0;
  // The second bound keeps the index inside ThreadRecordTable whatever activeThreads holds.
  for (std::uint32_t i = 0; i < threads && i < MaxThreads; ++i) total += LoadNodeCount(ThreadRecordTable[i]);
  return total;
}

void ReportFinal() {
  // A line still held back is sent by the principal-variation report once the
  // root search provides one; until then no line can be pending.
  const SentPv& last = RunReports.lastPv;
  if (last.pvLength == 0 || Engine.pvReport == nullptr) {
    EngineReportNodes();
    return;
  }
  PvReport& report = *Engine.pvReport;
  report.flags = PvFlagsBase;
  if (last.boundNote > 0) report.flags |= PvFlagLowerBound;
  if (last.boundNote < 0) report.flags |= PvFlagUpperBound;
  // Counted afresh, while depth, score and seconds stay those of the stored line, so the total can
  // exceed what that line first showed.
  report.nodes = NodeTotal();
  report.reserved = 0;
  report.depth = static_cast<std::int16_t>(last.depth);
  report.selectiveDepth = static_cast<std::int16_t>(RunReports.selectiveDepth);
  report.pvLength = static_cast<std::int16_t>(last.pvLength);
  report.extraLines = 0;
  report.seconds = last.seconds;
  std::memcpy(report.pv, last.moves, sizeof last.moves);
  report.score = last.score;
  report.scoreKind = last.scoreKind;
  SendReport(ReportMessage::ReportPv, report.header);
}

}  // namespace dravon
