#include "engine/search/reports.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/board/thread_record.h"
#include "engine/platform/assert.h"
#include "engine/platform/clock.h"
#include "engine/platform/interlocked.h"
#include "engine/search/engine_state.h"
#include "engine/search/root_lines.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
#include "engine/search/search.h"

namespace dravon {

RunReportState RunReports;

namespace {

// Quiet gates: during the first fraction of a second iterations end in
// microseconds, and the front end need not hear of each.
constexpr std::uint32_t DepthReportAfterMs = 200;
constexpr std::uint32_t PvHoldMs = 350;
constexpr std::uint32_t PvReleaseMs = 250;
constexpr std::uint32_t CurrentMoveAfterMs = 950;
constexpr int EarlyDepth = 7;  // from this iteration on nothing is held back
constexpr std::int32_t MateReportThreshold = 20480;

// Serialises node reports: the run's thread and the front end's timer may
// both ask for one, and they share the one NodesReport record.
std::uint32_t NodesReportLock = 0;

// True on the thread inside EngineRun. Its node reports wait for the lock;
// any other thread's skip while a report is under way, because the callback
// of the run's thread may itself be waiting for that other thread.
thread_local bool OnRunThread = false;

std::uint32_t RunMilliseconds() { return TicksSince(Engine.runStartTick); }

// The first ply of thread 0 that this iteration has not reached (100: all).
int FirstUnreachedPly() {
  PlyRecord* const root = MainRoot();
  for (int k = 1; k < MaxPly; ++k) {
    if (root[k].lastMove == SelectiveDepthMarker) return k;
  }
  return MaxPly;
}

std::uint32_t PvFlags(std::int32_t boundNote) {
  std::uint32_t flags = PvFlagsBase;
  if (boundNote > 0) flags |= PvFlagLowerBound;
  if (boundNote < 0) flags |= PvFlagUpperBound;
  return flags;
}

}  // namespace

void SendReport(ReportMessage message, const ReportHeader& header) {
  if (const EngineReportCallback callback = Engine.onReport)
    callback(message, header.word[4], header.word[2], &header);
}

void MarkRunThread(bool onRunThread) { OnRunThread = onRunThread; }

void SendNodesReport() {
  if (StopRequested() || Engine.nodesReport == nullptr) return;
  while (InterlockedExchange(NodesReportLock, 1u) != 0) {
    if (!OnRunThread) return;
    PauseHint();
  }
  NodesReport& report = *Engine.nodesReport;
  report.nodes = NodeTotal();
  report.reserved = 0;
  SendReport(ReportMessage::ReportNodes, report.header);
  InterlockedExchange(NodesReportLock, 0u);
}

void ResetRunReports() {
  RunReports = RunReportState{};
  RootLines.depth = 0;
  const auto records = std::min(Engine.maxThreads, static_cast<std::uint32_t>(ThreadRecordCapacity));
  for (std::uint32_t i = 0; i < records; ++i) StoreNodeCount(ThreadRecordTable[i], 0);
}

std::uint64_t NodeTotal() {
  const std::uint32_t threads = Engine.activeThreads.load(std::memory_order_relaxed);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < threads && i < static_cast<std::uint32_t>(ThreadRecordCapacity); ++i)
    total += LoadNodeCount(ThreadRecordTable[i]);
  return total;
}

ReportedScore ScoreToReport(std::int32_t s) {
  if (s > MateReportThreshold) return {static_cast<std::int16_t>((ScoreMax - s) / 8), ScoreKindMate};
  if (s < -MateReportThreshold) return {static_cast<std::int16_t>((-ScoreMax - s) / 8), ScoreKindMate};
  if (s == 0) return {0, ScoreKindCentipawns};
  const std::int32_t contempt = Engine.parameters.contempt;
  auto score = static_cast<std::int16_t>(((s - contempt) * 100 + 128) >> 8);
  if (score == 0 && s != contempt) score = s > contempt ? 1 : -1;
  return {score, ScoreKindCentipawns};
}

void ClearPvBuffer() {
  for (Move& m : RootState.pvBuffer) m = 0;
}

void ReportIterationStart(int depth) {
  // 1.-2. Nothing after a stop; the new depth is the selective depth so far.
  if (StopRequested()) return;
  DRAVON_ASSERT_MSG(!RunReports.finalSent, "no report follows the final one");
  DRAVON_ASSERT_MSG(depth > RunReports.iterationDepth, "each iteration is deeper than the last");
  RunReports.iterationDepth = depth;
  RunReports.selectiveDepth = depth;

  // 3. The depth report, once the run is old enough to be worth one.
  if (DepthReport* report = Engine.depthReport; report != nullptr && RunMilliseconds() > DepthReportAfterMs) {
    report->depth = static_cast<std::int16_t>(depth);
    report->selectiveDepth = static_cast<std::int16_t>(depth);
    SendReport(ReportMessage::ReportDepth, report->header);
  }

  // 4. Every ply the search makes a move into loses its marker.
  PlyRecord* const root = MainRoot();
  for (int k = 1; k < MaxPly; ++k) root[k].lastMove = SelectiveDepthMarker;
}

int MeasureSelectiveDepth() {
  const int k = FirstUnreachedPly();
  if (k > RunReports.selectiveDepth + 1) RunReports.selectiveDepth = k - 1;
  return RunReports.selectiveDepth;
}

void ReportSelectiveDepth() {
  DepthReport* const report = Engine.depthReport;
  if (StopRequested() || report == nullptr) return;
  const int k = FirstUnreachedPly();
  if (k <= RunReports.selectiveDepth + 1) return;
  RunReports.selectiveDepth = k - 1;
  report->depth = static_cast<std::int16_t>(RunReports.iterationDepth);
  report->selectiveDepth = static_cast<std::int16_t>(k - 1);
  SendReport(ReportMessage::ReportDepth, report->header);
}

void ReportCurrentMove() {
  // 1.-2. Nothing after a stop, nor early in the run or at shallow depths.
  if (StopRequested()) return;
  if (RunMilliseconds() <= CurrentMoveAfterMs || RunReports.iterationDepth < EarlyDepth) return;
  DRAVON_ASSERT_MSG(!RunReports.finalSent, "no report follows the final one");

  // 3. The root move now searched, then the node count and selective depth.
  if (CurrentMoveReport* report = Engine.currentMoveReport; report != nullptr) {
    report->moveNumber = static_cast<std::int16_t>(RootState.rootMoveIndex + 1);
    report->moveCount = static_cast<std::int16_t>(RootMoveList.rootMoveCount & 0xFFFF);
    report->move = MoveToReport(RootMoves()[RootState.rootMoveIndex]);
    SendReport(ReportMessage::ReportCurrentMove, report->header);
  }
  SendNodesReport();
  ReportSelectiveDepth();
}

std::uint32_t PvSeconds() { return (RunMilliseconds() + 500) / 1000; }

void KeepForFinalReport(const PvReport& report, std::int32_t depth, std::int32_t boundNote) {
  SentPv& last = RunReports.lastPv;
  last.boundNote = boundNote;
  last.scoreKind = report.scoreKind;
  last.score = report.score;
  last.depth = depth;
  last.seconds = report.seconds;
  last.pvLength = report.pvLength;
  std::memcpy(last.moves, report.pv, sizeof last.moves);
}

void ReportPv() {
  // 1. Nowhere to report to: nothing to do.
  PvReport* const report = Engine.pvReport;
  if (report == nullptr) return;

  // 2. Hold early lines back.
  if (RunMilliseconds() <= PvHoldMs && RunReports.iterationDepth < EarlyDepth &&
      !(RunReports.pvPending & PvSendNow)) {
    RunReports.pvPending = PvPendingLine;
    return;
  }

  // 3. The header fields of the line; no line is shallower than the one before.
  DRAVON_ASSERT_MSG(!RunReports.finalSent, "no report follows the final one");
  DRAVON_ASSERT_MSG(RunReports.iterationDepth >= RunReports.lastPv.depth,
                    "lines are reported at growing depths");
  RunReports.pvPending = 0;
  report->flags = PvFlagsBase;
  report->nodes = NodeTotal();
  report->reserved = 0;
  report->depth = static_cast<std::int16_t>(RunReports.iterationDepth);
  report->selectiveDepth = static_cast<std::int16_t>(MeasureSelectiveDepth());
  report->extraLines = 0;

  // 4.-5. The line up to its end marker (from equals to).
  int length = 0;
  while (length < MaxReportedPv) {
    const Move m = RootState.pvBuffer[length];
    if (MoveFrom(m) == MoveTo(m)) break;
    report->pv[length++] = MoveToReport(m);
  }
  report->pvLength = static_cast<std::int16_t>(length);
  if (length == 0) return;

  // 6.-8. Score, elapsed seconds (rounded) and the bound flags.
  const ReportedScore score = ScoreToReport(RootState.rootScore);
  report->score = score.score;
  report->scoreKind = score.scoreKind;
  report->seconds = PvSeconds();
  report->flags = PvFlags(RunReports.boundNote);

  // 9. Kept for the final report.
  KeepForFinalReport(*report, RunReports.iterationDepth, RunReports.boundNote);

  // 10. Out to the front end.
  SendReport(ReportMessage::ReportPv, report->header);
}

void ReportIterationEnd() {
  if (RunReports.pvPending == 0) return;
  if (RunReports.iterationDepth >= EarlyDepth || RunMilliseconds() > PvReleaseMs) {
    RunReports.pvPending |= PvSendNow;
    ReportPv();
  }
}

namespace {

void SendFinalReport() {
  // Several lines: the best of them again, in order.
  if (Engine.lineCount > 1 && RunReports.pvPending == 0 && ReportRootLines() > 0) return;

  // 1. A held-back line goes out now.
  if (RunReports.pvPending != 0) {
    RunReports.pvPending |= PvSendNow;
    ReportPv();
    return;
  }
  // 2. No line was ever sent: the node count is the final report.
  const SentPv& last = RunReports.lastPv;
  if (last.pvLength == 0 || Engine.pvReport == nullptr) {
    SendNodesReport();
    return;
  }
  // 3. The last line again, with the final node count.
  PvReport& report = *Engine.pvReport;
  report.flags = PvFlags(last.boundNote);
  report.nodes = NodeTotal();
  report.reserved = 0;
  report.depth = static_cast<std::int16_t>(last.depth);
  report.selectiveDepth = static_cast<std::int16_t>(MeasureSelectiveDepth());
  report.pvLength = static_cast<std::int16_t>(last.pvLength);
  report.extraLines = 0;
  report.seconds = last.seconds;
  std::memcpy(report.pv, last.moves, sizeof last.moves);
  report.score = last.score;
  report.scoreKind = last.scoreKind;
  SendReport(ReportMessage::ReportPv, report.header);
}

}  // namespace

void ReportFinal() {
  DRAVON_ASSERT_MSG(!RunReports.finalSent, "a run has one final report");
  SendFinalReport();
  RunReports.finalSent = true;
}

}  // namespace dravon
