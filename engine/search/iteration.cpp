#include "engine/search/iteration.h"

#include <algorithm>

#include "engine/board/thread_record.h"
#include "engine/platform/clock.h"
#include "engine/search/engine_state.h"
#include "engine/search/limits.h"
#include "engine/search/mate_search.h"
#include "engine/search/reports.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
#include "engine/search/search.h"
#include "engine/search/search_threads.h"
#include "engine/search/time_check.h"
#include "engine/search/transposition.h"

namespace dravon {

namespace {

bool ControlHas(std::uint32_t bits) { return (SearchControl.load(std::memory_order_relaxed) & bits) != 0; }

bool IsMateScore(std::int32_t score) { return score > MateFoundScore || score < -MateFoundScore; }

// Ends the hold on stops: a stop that arrived meanwhile becomes StopRequest.
void ReleaseHeldStops() {
  std::uint32_t control = SearchControl.load(std::memory_order_relaxed);
  std::uint32_t next;
  do {
    if (!(control & HoldStops)) return;
    next = control & ~(HoldStops | StopHeld);
    if (control & StopHeld) next |= StopRequest;
  } while (!SearchControl.compare_exchange_weak(control, next, std::memory_order_relaxed));
}

// A run that must end with a move but has no line yet (its first iteration
// was cut short, which a held stop prevents unless the search itself gave
// up): the table's move for the root if it is legal, else the first root move.
void ReportFallbackMove() {
  if (RootMoveList.rootMoveCount <= 0 || RunReports.lastPv.pvLength != 0 || RunReports.pvPending != 0) return;
  PlyRecord* const root = MainRoot();
  const Move* const moves = RootMoves();
  Move chosen = moves[0];
  const HashProbeResult probe = HashProbe(*root, SearchSettings.generation);
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    if (MoveFrom(moves[i]) == MoveFrom(probe.move) && MoveTo(moves[i]) == MoveTo(probe.move) &&
        MoveFrom(probe.move) != MoveTo(probe.move)) {
      chosen = moves[i];
      break;
    }
  }
  RootState.pvBuffer[0] = chosen & 0x00FFFFFF;
  RootState.pvBuffer[1] = 0;
  RunReports.pvPending = PvPendingLine | PvSendNow;
  ReportPv();
}

}  // namespace

void SortRootMoves() {
  // 1. Equal scores keep their order.
  Move* const moves = RootMoves();
  const int count = RootMoveList.rootMoveCount;
  for (int pass = count - 1; pass > 0; --pass) {
    for (int i = 0; i < pass; ++i) {
      if (rootScores[i + 1] > rootScores[i]) {
        std::swap(rootScores[i], rootScores[i + 1]);
        std::swap(moves[i], moves[i + 1]);
      }
    }
  }

  // 2. A root score well above the static one: the time tests expire sooner.
  const std::int32_t base = -MainRoot()->incrementalScore;
  std::uint32_t shift = 0;
  if (RootState.rootScore > base + TimeShiftStep) ++shift;
  if (RootState.rootScore > base + 2 * TimeShiftStep) ++shift;
  SearchClock.timeShift = shift;
}

int IterationLoop(std::uint32_t targetTime, std::uint32_t maxTime, std::int32_t maxDepth) {
  // 1.-2. The run's budgets and start tick; no line yet; the ordinary search.
  ResetMateSearch();
  SearchClock.searchMax = maxTime;
  SearchClock.searchTarget = targetTime;
  SearchClock.searchStartTick.store(TickCount(), std::memory_order_relaxed);
  SearchClock.timeShift = 0;
  SearchClock.nodeLimit = Engine.nodeLimit;
  SearchClock.finePolls = Engine.clockedRun;
  ResetSearchPolls();
  ClearPvBuffer();

  // 3. Mate or stalemate on the board: nothing to search.
  PrepareSearch();
  if (RootMoveList.rootMoveCount == 0 || StopRequested()) {
    ReleaseHeldStops();
    if (Engine.alwaysMove) ReportFallbackMove();
    return 1;
  }

  // 4. A mate asked for is searched by the mate search, which has proven
  // every mate in n moves once depth 2n - 1 is complete.
  if (Limits.exactMates && Limits.mateMoves > 0) {
    EnterMateSearch();
    maxDepth = std::min(maxDepth, 2 * Limits.mateMoves - 1);
  }

  // The first window is centred on the static score.
  int depth = 1;
  int lastMateDepth = -1;
  RootState.rootScore = -MainRoot()->incrementalScore;

  // 5. A stop during the threads' start-up skips the iterations.
  StartSecondaryThreads();

  // 6. The iterations; the depth compares unsigned, like the limit.
  while (!StopRequested() && static_cast<std::uint32_t>(depth) <= static_cast<std::uint32_t>(maxDepth)) {
    // a.-d. Best root moves first, every root score unknown, then one
    // aspiration search of the root between the depth reports. A mate the
    // mate search has proven is this depth's answer too, without a search.
    if (!MateSearch.proven) {
      SortRootMoves();
      std::fill(std::begin(rootScores), std::end(rootScores), ScoreMin);
    }
    ReportIterationStart(depth);
    if (MateSearch.proven)
      ReportProvenMate();
    else
      RootSearch(depth);
    // Depth 1 is complete: stops held back until now take effect (also on
    // the verification of a mate it found).
    if (depth == 1) ReleaseHeldStops();
    if (MateSearch.lineHeld) ReportHeldMate();
    ReportIterationEnd();

    // e. A stop or a spent budget ends the loop.
    if (ControlHas(AnyStop)) break;

    // f. A mate seen in two iterations in a row (or deep) is final, unless
    // the run goes on to its own limits; a mate as short as asked for is.
    if (IsMateScore(RootState.rootScore)) {
      // The mate search has searched the mate to its full length: it is the
      // shortest, whatever the depth (one line only: the others may be shorter).
      if (MateSearch.active && Engine.lineCount == 1 && MatePlies(RootState.rootScore) <= depth)
        MateSearch.proven = true;
      if (Limits.mateMoves > 0 && RootState.rootScore > 0 &&
          (ScoreMax - RootState.rootScore) / MateStep <= Limits.mateMoves)
        break;
      if (Limits.mateEndsRun && (lastMateDepth == depth - 1 || depth >= ConfirmedMateDepth)) break;
      lastMateDepth = depth;
    }

    // g. A single reply needs little thought, unless the search is open-ended.
    if (RootMoveList.rootMoveCount <= 1 &&
        (depth >= SingleReplyDepth || TimeCheck(SearchClock.searchTarget / 10) == 1) &&
        !ControlHas(PonderFlag | NoTimeLimit))
      break;

    // h.-i. Half the target gone: a further iteration would not finish in
    // time. Otherwise one ply deeper.
    if (TimeCheck(SearchClock.searchTarget / 2) == 1) break;
    ++depth;
    if (StopRequested()) break;
  }

  // 8. StopRequest is what sends secondary threads home; it is cleared once
  // they have gone.
  ReleaseHeldStops();
  SearchControl.fetch_or(StopRequest, std::memory_order_relaxed);
  FinishSecondaryThreads();
  SearchControl.fetch_and(~StopRequest, std::memory_order_relaxed);
  // The root and the make-move check leave the mate search's key space.
  LeaveMateSearch();
  if (Engine.alwaysMove) ReportFallbackMove();
  return 1;
}

}  // namespace dravon
