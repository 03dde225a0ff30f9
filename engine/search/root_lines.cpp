#include "engine/search/root_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/board/thread_record.h"
#include "engine/platform/clock.h"
#include "engine/search/engine_state.h"
#include "engine/search/reports.h"
#include "engine/search/search.h"
#include "engine/search/time_check.h"

namespace dravon {

RootLinesState RootLines;

namespace {

// A long iteration shows its new lines as they come, not only at its end.
constexpr std::uint32_t LinesDuringIterationAfterMs = 1000;

constexpr Move RootMoveBits = 0x00FFFFFF & ~(Move{DetachedBit} << 16);

int WantedLines() { return std::min<int>(Engine.lineCount, RootMoveList.rootMoveCount); }

RootLine& LineOf(Move move) {
  const Move key = move & RootMoveBits;
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i)
    if (RootLines.lines[i].move == key) return RootLines.lines[i];
  return RootLines.lines[0];  // not reached: every root move has its record
}

// Lines worth showing now: exact at this depth, or from the last depth for
// moves this iteration has not searched yet. Best first; at equal scores the
// deeper line, then the list order. Returns how many were found.
int RankedLines(const RootLine* ranked[], int limit) {
  const int depth = RootLines.depth;
  if (depth == 0) return 0;
  int count = 0;
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    const RootLine& line = RootLines.lines[i];
    if (line.exact && line.depth >= 1 && line.depth >= depth - 1) ranked[count++] = &line;
  }
  const auto better = [](const RootLine* a, const RootLine* b) {
    if (a->score != b->score) return a->score > b->score;
    return a->depth > b->depth;
  };
  std::stable_sort(ranked, ranked + count, better);
  return std::min(count, limit);
}

// The lowest score that still keeps a line among the wanted ones at this
// depth; ScoreMin while fewer have an exact score.
std::int32_t KeepScore(int depth, int wanted) {
  std::int32_t scores[MaxRootMoves];
  int count = 0;
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    const RootLine& line = RootLines.lines[i];
    if (line.exact && line.depth == depth) scores[count++] = line.score;
  }
  if (count < wanted) return ScoreMin;
  std::nth_element(scores, scores + wanted - 1, scores + count, std::greater<>());
  return scores[wanted - 1];
}

// The best line becomes the run's result: root score, variation, best move.
void PublishBestLine() {
  const RootLine* ranked[MaxRootMoves];
  if (RankedLines(ranked, 1) == 0) return;
  const RootLine& best = *ranked[0];
  RootState.rootScore = best.score;
  RunReports.boundNote = 0;
  std::memcpy(RootState.pvBuffer, best.pv, sizeof RootState.pvBuffer);
  MainRoot()->bestMove = best.made;
}

}  // namespace

void PrepareRootLines() {
  RootLines.depth = 0;
  const Move* const moves = RootMoves();
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    RootLine& line = RootLines.lines[i];
    line.move = moves[i] & RootMoveBits;
    line.made = 0;
    line.score = ScoreMin;
    line.depth = 0;
    line.exact = false;
    line.pv[0] = 0;
  }
}

void RootSearchLines(int depth) {
  PlyRecord* const root = MainRoot();
  const std::uint32_t target = SearchClock.searchTarget;
  const int wanted = WantedLines();
  root->remainingDepth = static_cast<std::int8_t>(depth);
  root->nodeFlags = 0;
  RootLines.depth = depth;

  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    RootState.rootMoveIndex = i;
    ReportCurrentMove();
    const std::int32_t keep = KeepScore(depth, wanted);
    Move move = SetupRootMove(i);
    std::int32_t s;
    if (keep == ScoreMin) {
      // Too few lines yet: the exact score, whatever it is.
      root->alpha = ScoreMin;
      root->beta = ScoreMax;
      s = SearchMove(root, move);
    } else {
      // Does it beat the weakest kept line? Only then its exact score.
      root->alpha = keep;
      root->beta = keep + 1;
      s = SearchMove(root, move);
      if (s != SearchAborted && s > keep) {
        move = SetupRootMove(i);
        root->alpha = keep;
        root->beta = ScoreMax;
        s = SearchMove(root, move);
      }
    }
    if (s == SearchAborted) return;

    RootLine& line = LineOf(move);
    line.depth = depth;
    line.score = s;
    line.exact = s > keep;
    if (line.exact) {
      rootScores[i] = s;
      line.made = ReadRootLine(move, line.pv);
      PublishBestLine();
      if (TicksSince(Engine.runStartTick) > LinesDuringIterationAfterMs) ReportRootLines();
    } else {
      // Refuted: ordered by its bound, later moves a little lower.
      rootScores[i] = depth != 1 ? s - LateMovePenaltyStep * i : s;
    }

    if (i >= LateRootMove && TimeCheck(2 * target) == 1) return;
  }
  ReportRootLines();
}

int ReportRootLines() {
  PvReport* const report = Engine.pvReport;
  const RootLine* ranked[MaxRootMoves];
  const int count = RankedLines(ranked, WantedLines());
  if (report == nullptr || count == 0) return 0;

  for (int k = 0; k < count; ++k) {
    const RootLine& line = *ranked[k];
    report->flags = PvFlagsBase;
    report->nodes = NodeTotal();
    report->reserved = 0;
    report->depth = static_cast<std::int16_t>(line.depth);
    report->selectiveDepth = static_cast<std::int16_t>(MeasureSelectiveDepth());
    report->extraLines = static_cast<std::int16_t>(k);
    int length = 0;
    while (length < MaxReportedPv && MoveFrom(line.pv[length]) != MoveTo(line.pv[length])) {
      report->pv[length] = MoveToReport(line.pv[length]);
      ++length;
    }
    report->pvLength = static_cast<std::int16_t>(length);
    const ReportedScore score = ScoreToReport(line.score);
    report->score = score.score;
    report->scoreKind = score.scoreKind;
    report->seconds = PvSeconds();

    // The best line is the one the final report falls back on.
    if (k == 0) KeepForFinalReport(*report, line.depth, 0);
    SendReport(ReportMessage::ReportPv, report->header);
  }
  RunReports.pvPending = 0;
  return count;
}

}  // namespace dravon
