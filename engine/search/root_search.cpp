#include "engine/search/root_search.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/game.h"
#include "engine/board/makemove.h"
#include "engine/board/tables.h"
#include "engine/board/validate.h"
#include "engine/search/engine_state.h"
#include "engine/search/limits.h"
#include "engine/search/mate_search.h"
#include "engine/search/node.h"
#include "engine/search/parallel.h"
#include "engine/search/reports.h"
#include "engine/search/root_hints.h"
#include "engine/search/root_lines.h"
#include "engine/search/search.h"
#include "engine/search/splitpoint.h"
#include "engine/search/time_check.h"
#include "engine/search/transposition.h"

namespace dravon {

RootSearchState RootState;

namespace {

constexpr std::int32_t RootFieldsBelowOffset = 22;  // the record below the root: twice the tempo

// A marked trap move keeps its mark as an ordering penalty: the pattern's
// value comes off the score by which the first iteration orders the move.
// Only the order changes; the search itself judges the move as any other.
void ApplyHintPenalties() {
  Move* const moves = RootMoves();
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    const std::int32_t penalty = static_cast<std::int32_t>(MoveOrder(moves[i]));
    if (penalty == 0) continue;
    RootMoveScores[i] -= penalty;
    moves[i] &= 0x00FFFFFF;
  }
}

// Only the root moves the request names stay in the list, in their order. A
// list that names none of them is ignored: the run must not be left without a
// move to search.
void RestrictRootMoves() {
  const int wanted = Limits.searchMoveCount;
  if (wanted <= 0) return;
  Move* const moves = RootMoves();
  const auto named = [wanted](Move m) {
    const InterfaceMove r = MoveToReport(m);
    for (int k = 0; k < wanted; ++k) {
      const InterfaceMove& w = Limits.searchMoves[k];
      if (w.from == r.from && w.to == r.to && w.promotion == r.promotion) return true;
    }
    return false;
  };
  // Compacted in place: when nothing is named, nothing was moved either.
  int kept = 0;
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    if (!named(moves[i])) continue;
    moves[kept] = moves[i];
    RootMoveScores[kept] = RootMoveScores[i];
    ++kept;
  }
  if (kept > 0) RootMoveList.rootMoveCount = kept;
}

// The move rebuilt from a table entry: from, to and, for a pawn reaching the
// last rank, the promotion kept with it.
Move EntryMove(const PlyRecord& r, const HashProbeResult& probe) {
  const Square from = MoveFrom(probe.move);
  const Square to = MoveTo(probe.move);
  std::uint32_t promotion = 0;
  if (KindOf(r.board[from]) == WhitePawn && (RankOf[to] == 0 || RankOf[to] == 7))
    promotion = TypePromoQueen | (std::uint32_t{probe.promotion} << 5);
  return EncodeMove(from, to, promotion);
}

// A new best root move: its line read back from the table, then reported.
void ReportNewBest(std::int32_t score, Move move) {
  PlyRecord* const root = MainRoot();
  // 1. A score at or above beta is reported as a lower bound.
  RunReports.boundNote = score >= root->beta ? 1 : 0;
  RootState.rootScore = score;

  // 2.-4. Its line read back from the table, then sent.
  root->bestMove = ReadRootLine(move, RootState.pvBuffer);
  if (!HoldRootLine(score)) ReportPv();
}

}  // namespace

Move ReadRootLine(Move move, Move* line) {
  PlyRecord* const root = MainRoot();
  // The walk may make moves into plies this iteration's search has not
  // reached: their selective-depth markers are put back afterwards.
  bool marked[PvBufferSize + 1];
  for (int k = 1; k <= PvBufferSize; ++k) marked[k] = root[k].lastMove == SelectiveDepthMarker;

  // 2. The move as made carries its kind bits.
  MakeMove(*root, root[1], move & ~(Move{DetachedBit} << 16));
  const Move made = root[1].lastMove;
  line[0] = made & 0x00FFFFFF;

  // 3. Follow exact and fail-high entries while their moves stay legal.
  int k = 1;
  for (; k < PvBufferSize - 1; ++k) {
    PlyRecord& node = root[k];
    const HashProbeResult probe = HashProbe(node, SearchSettings.generation);
    Move candidate = 0;
    if (probe.usable && (probe.storedFlags & AlphaRaised))
      candidate = EntryMove(node, probe);
    else if (MateSearch.active || Limits.exactMates)
      candidate = MateLineMove(&node, k);
    if (candidate == 0) break;
    const int type = ValidateMove(node, candidate);
    if (type == MoveImpossible) break;
    MakeMove(node, root[k + 1], candidate | (static_cast<std::uint32_t>(type) << 16));
    if (IsMoverInCheck(root[k + 1])) break;
    line[k] = root[k + 1].lastMove & 0x00FFFFFF;
  }

  // 4. The end marker; the plies the walk passed get their markers back.
  line[k] = 0;
  for (int j = 1; j <= PvBufferSize; ++j)
    if (marked[j]) root[j].lastMove = SelectiveDepthMarker;
  return made;
}

void PrepareSearch() {
  PlyRecord* const root = MainRoot();

  // 1. Root list, and the static score every root move starts from. The
  // table's generation is the game move count.
  SearchSettings.generation = static_cast<std::uint8_t>(GameMoveCount);
  NewSearchStamp();
  BuildRootMoves();
  RestrictRootMoves();
  RootState.rootBaseScore = RootMoveList.rootStaticScore;

  // 2. Null move allowed unless switched off by its parameter.
  root->flags &= ~NullMoveAllowed;
  const std::int32_t nullMove = Engine.parameters.nullMoveParameter;
  RootState.nullMoveReduction = nullMove != 0 ? nullMove + 1 : 0;
  if (nullMove != 0) root->flags |= NullMoveAllowed;

  // 3. Root-only knowledge: the zugzwang guard and the trap-move hints.
  RootMoveHints();
  ApplyHintPenalties();
  if (Engine.lineCount > 1) PrepareRootLines();

  // 4. Beyond the fifty-move limit every line is the same draw.
  if (root->halfmoveClock > 100) root->halfmoveClock = 100;

  // 5. Node counts.
  for (std::uint32_t t = 0; t < Engine.maxThreads && t < static_cast<std::uint32_t>(ThreadRecordCapacity);
       ++t)
    StoreNodeCount(ThreadRecordTable[t], 0);

  // 6. No split point in use; the root hangs from split point 0.
  const std::uint32_t threads = Engine.activeThreads.load(std::memory_order_relaxed);
  ResetSplitPoints(threads);

  // 7. No remembered moves from the last search.
  for (std::uint32_t t = 0; t < threads && t < static_cast<std::uint32_t>(ThreadRecordCapacity); ++t) {
    PlyRecord* const stack = ThreadRecordTable[t].plyStack;
    if (stack == nullptr) continue;
    for (int ply = 0; ply < MaxPly; ++ply) {
      stack[ply].bestMove = stack[ply].hashMove = stack[ply].killer1 = 0;
      stack[ply].killer2 = 0;
    }
  }
}

Move SetupRootMove(int i) {
  PlyRecord* const root = MainRoot();
  PlyRecord& below = root[-1];
  const std::int32_t base = (RootState.rootBaseScore - Engine.parameters.contempt) & ~7;
  root->incrementalScore = root->materialScore = root->pawnScore = root->evalScore = root->evalResult = base;
  const std::int32_t mirrored = -base - RootFieldsBelowOffset;
  below.incrementalScore = below.materialScore = below.pawnScore = below.evalScore = below.evalResult =
      mirrored;
  return RootMoves()[i] | (Move{DetachedBit} << 16);
}

namespace {

// What the root search does after a root move's result.
enum class RootStep { Again, Next, Done };

// Steps 3 to 10 for root move i, searched to score s: the score it orders by,
// a new best line, the window's widening and the next move's window.
RootStep TakeRootResult(int i, std::int32_t s, Move move, int depth, std::uint32_t target) {
  PlyRecord* const root = MainRoot();
  // 3. Its score orders the root moves of the next iteration.
  if (s > rootScores[i]) rootScores[i] = s;

  bool research = false;
  if (s > root->alpha || (i == 0 && !(root->nodeFlags & FailHighResearch) && s + 1 == root->beta)) {
    // 7. New best.
    root->alpha = s;
    ReportNewBest(s, move);
    if (s >= root->beta) {
      // 9. Fail high: the window opens upwards, faster each time.
      if (!(root->nodeFlags & FailLowResearch) && TimeCheck((3 * target) >> 1) == 1) return RootStep::Done;
      root->beta = RootState.aspirationDelta > AspirationFullWidth ? ScoreMax : s + RootState.aspirationDelta;
      RootState.aspirationDelta *= 2;
      root->nodeFlags |= FailHighResearch;
      research = true;
    }
  } else if (i == 0 && !(root->nodeFlags & FailHighResearch)) {
    // 5. The first move failed low: report it as an upper bound and search it again, fully open below.
    root->beta = s + 1;
    root->alpha = ScoreMin;
    rootScores[0] = ScoreMin;
    root->nodeFlags |= FailLowResearch;
    RunReports.boundNote = -1;
    RootState.rootScore = s;
    RootState.pvBuffer[0] = RootMoves()[0];
    RootState.pvBuffer[1] = 0;
    if (!HoldRootLine(s)) ReportPv();
    research = true;
  } else if (i > 0 && depth != 1 && root->alpha != ScoreMin && !(root->nodeFlags & FailHighResearch)) {
    // 6. A refuted later move: ordered by its bound, later moves a little lower.
    rootScores[i] = s - LateMovePenaltyStep * i;
  } else if (root->nodeFlags & FailHighResearch) {
    // 8. The search again above the bound the move reached failed low: that
    // bound is its score, so the line goes out again as exact.
    RunReports.boundNote = 0;
    if (!HoldRootLine(root->alpha)) ReportPv();
  }
  if (research) return RootStep::Again;

  // 10. Next move, under a null window on the best score.
  RootState.aspirationDelta = AspirationAfterMove;
  root->beta = root->alpha + 1;
  root->nodeFlags &= ~FailHighResearch;
  if (!(root->nodeFlags & FailLowResearch) && i >= LateRootMove && TimeCheck(2 * target) == 1)
    return RootStep::Done;
  return RootStep::Next;
}

// Root move i by thread 0 alone, searched again until its window holds it.
// Returns false when the root search ends.
bool SearchRootMove(int i, int depth, std::uint32_t target) {
  for (;;) {
    // 2. Search root move i (reported as the current move).
    RootState.rootMoveIndex = i;
    ReportCurrentMove();
    const Move move = SetupRootMove(i);
    const std::int32_t s = SearchMove(MainRoot(), move);
    if (s == SearchAborted) return false;
    const RootStep step = TakeRootResult(i, s, move, depth, target);
    if (step != RootStep::Again) return step == RootStep::Next;
  }
}

// Wide runs, once the first move has its score: the later moves are searched
// by all threads at once under the null window (SplitRoot). Those that fail
// low are taken as they are; one that fails high stops the others, and thread
// 0 searches it again in the open window as the one-thread search would,
// then the moves not yet finished are shared again under the new window.
void SearchLaterMovesTogether(int from, int depth, std::uint32_t target) {
  int pending[MaxRootMoves];
  int count = 0;
  for (int i = from; i < RootMoveList.rootMoveCount; ++i) pending[count++] = i;
  std::int32_t scores[MaxRootMoves];
  while (count > 1) {
    SetupRootMove(pending[0]);
    const RootSplitResult split = SplitRoot(pending, count, scores);
    if (split.aborted) return;
    // The moves that failed low, in list order, under the window they were searched in.
    int left = 0;
    for (int k = 0; k < count; ++k) {
      const int i = pending[k];
      if (i == split.failHigh) continue;
      if (scores[i] == SearchAborted) {
        pending[left++] = i;
        continue;
      }
      if (TakeRootResult(i, scores[i], RootMoves()[i] | DetachedFlag, depth, target) == RootStep::Done)
        return;
    }
    count = left;
    if (split.failHigh < 0) continue;
    const int i = split.failHigh;
    RootStep step = TakeRootResult(i, split.score, RootMoves()[i] | DetachedFlag, depth, target);
    if (step == RootStep::Done) return;
    if (step == RootStep::Again && !SearchRootMove(i, depth, target)) return;
  }
  if (count == 1) SearchRootMove(pending[0], depth, target);
}

}  // namespace

void RootSearch(int depth) {
  if (Engine.lineCount > 1) {
    RootSearchLines(depth);
    return;
  }
  PlyRecord* const root = MainRoot();
  const std::uint32_t target = SearchClock.searchTarget;

  // 1. Aspiration window around the last root score.
  root->remainingDepth = static_cast<std::int8_t>(depth);
  root->nodeFlags = 0;
  root->alpha = std::max(RootState.rootScore - AspirationStart, ScoreMin);
  root->beta = std::min(RootState.rootScore + AspirationStart, ScoreMax);
  RootState.aspirationDelta = AspirationStart;

  // 2.-10. Each move in turn; on wide runs all threads share the later ones.
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i) {
    if (i > 0 && SplitsAtRoot(depth, RootMoveList.rootMoveCount - i)) {
      SearchLaterMovesTogether(i, depth, target);
      return;
    }
    if (!SearchRootMove(i, depth, target)) return;
  }
}

}  // namespace dravon
