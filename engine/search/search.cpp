#include "engine/search/search.h"

#include "engine/board/attacks.h"
#include "engine/board/history.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/tables.h"
#include "engine/board/validate.h"
#include "engine/evaluate/evaluate.h"
#include "engine/platform/assert.h"
#include "engine/search/engine_state.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/parallel.h"
#include "engine/search/selective.h"
#include "engine/search/time_check.h"
#include "engine/search/transposition.h"

namespace dravon {

SearchSettingsState SearchSettings;

namespace {

// Reset for every search (ResetSearchPolls), so that the polls, and with them
// a node limit, fall on the same nodes whenever one thread searches the same
// position; the first poll comes after 1000 nodes.
std::int32_t TimeCheckCountdown = FirstTimeCheck;

// Mated scores shrink by one move per ply on the way up; a node that found no
// move at all (still ScoreMin) is stalemate.
constexpr std::int32_t MateDistance(std::int32_t score) {
  if (score <= MatedThreshold) {
    score += MateStep;
    if (score <= MatedScore) score = 0;
  }
  return score;
}
static_assert(MateDistance(ScoreMin) == 0 && MateDistance(MatedScore) == MatedScore + MateStep);
static_assert(MateDistance(MatedThreshold) == MatedThreshold + 8 &&
              MateDistance(MatedThreshold + 1) == -30727);

// Main thread only: the stop bits, and every 200th node the hard budget.
bool MainThreadShouldStop() {
  if (SearchStopped()) return true;
  if (--TimeCheckCountdown >= 0) return false;
  TimeCheckCountdown = SearchClock.pollInterval;
  return NodeCheck() == 1 || TimeCheck(SearchClock.searchMax) == 1;
}

std::int32_t InCheckNode(PlyRecord* node);

// The child's table key when the move is an ordinary move or capture.
std::uint64_t ChildKeyGuess(const PlyRecord& parent, Move move) {
  const Square from = MoveFrom(move);
  const Square to = MoveTo(move);
  const int man = parent.board[from];
  return parent.key ^ PieceKey[man][from] ^ PieceKey[man][to] ^ PieceKey[parent.board[to]][to];
}

}  // namespace

void ResetSearchPolls() {
  // A node limit is tested at every completed full-width node: between two
  // of them lie only a few hundred quiescence nodes. Millisecond budgets
  // cannot wait for 200 of them either.
  if (SearchClock.nodeLimit != 0) {
    SearchClock.pollInterval = TimeCheckCountdown = 0;
  } else if (SearchClock.finePolls) {
    SearchClock.pollInterval = TimeCheckCountdown = FineTimeCheckInterval;
  } else {
    SearchClock.pollInterval = TimeCheckInterval;
    TimeCheckCountdown = FirstTimeCheck;
  }
}

std::int32_t FullWidthNode(PlyRecord* node, std::int32_t alpha, std::int32_t beta) {
  std::int32_t result;

  // 1. Nothing searched yet; the window as the parent hands it down.
  node->bestScore = ScoreMin;
  node->alpha = alpha;
  node->beta = beta;
  node->entryAlpha = alpha;

  // 2. Draw rules and the table: a deep enough entry cuts or narrows the window.
  const HashProbeResult probe = HashProbe(*node, SearchSettings.generation);
  node->hashMove = probe.move;
  if (probe.usable && probe.storedDepth >= node->remainingDepth &&
      ApplyHashBound(*node, probe.score, probe.storedFlags))
    return HashCutExit(node, probe.score);

  // 3. The extension bits are restored from here after the hash move.
  node->savedFlags = node->nodeFlags;

  // 4. Null move: a pass that still holds the opponent below beta cuts.
  if (NullMoveStep(node, result)) return result;

  // 5. Hash move; a singular one gets a ply more near the leaves.
  if ((node->nodeFlags & SingularMove) && node->remainingDepth < 6) node->nodeFlags |= ExtensionBits;
  if (SearchHashMove(node, result)) return result;
  node->nodeFlags =
      static_cast<std::uint8_t>((node->nodeFlags & ~ExtensionBits) | (node->savedFlags & ExtensionBits));

  // 6. At the frontier a hopeless node looks only at forcing moves; a deep
  // node that looks good enough finds its first move by a shallower search.
  if (node->remainingDepth == 1) {
    if (FrontierFutility(node, result)) return result;
    node->moveListEnd = GenAll(*node, node->moveListEnd);
  } else if (node->remainingDepth >= 3 && -node->evalScore > node->alpha && SelectiveSettings.preSearch) {
    if (!PreSearch(node)) return SearchAborted;
  } else {
    node->moveListEnd = GenAll(*node, node->moveListEnd);
  }

  // 7. Move loop; in the middle of the tree idle threads may share it.
  if (SplitsAtDepth(node->remainingDepth) ? SplitLoop(node, result) : SearchList(node, result)) return result;

  // 8. A best move that stands alone is searched again a ply deeper.
  if (SingularStep(node, result)) return result;

  // 9. Poll the clock, then store and fold into the parent (PollAndExit).
  return PollAndExit(node);
}

namespace {

std::int32_t InCheckNode(PlyRecord* node) {
  PlyRecord& parent = node[-1];
  std::int32_t result;

  // 1. A stopped split point ends every node under it.
  if (SplitStopped(node->splitPoint)) return SearchAborted;
  CountNode(*node);

  // 2. Horizon: no evaluation in check.
  if (node->plyIndex >= MaxSearchPly) return FoldShort(&parent, node->incrementalScore, node->lastMove);

  // 3. The evaluation fields follow the material change, without evaluating.
  const std::int32_t d = node->incrementalScore + parent.incrementalScore;
  node->materialScore = d - parent.materialScore;
  node->pawnScore = d - parent.pawnScore;
  node->evalScore = d - parent.evalScore;

  // 4. Evasions get a ply more, except the capture of the checker on arrival.
  node->nodeFlags |= ExtendOthers;

  // 5. Mated unless an evasion works.
  node->bestScore = MatedScore;
  node->alpha = ChildBound(-parent.beta);
  node->beta = ChildBound(-parent.alpha);

  // 6. The fifty-move draw is decided below, once mate is ruled out.
  const HashProbeResult probe = HashProbe(*node, SearchSettings.generation, ProbeForm::InCheck);
  node->hashMove = probe.move;
  if (probe.usable && (node->remainingDepth < 0 || probe.storedDepth >= node->remainingDepth) &&
      ApplyHashBound(*node, probe.score, probe.storedFlags))
    return HashCutExit(node, probe.score);

  // 7.-8. Hash move, then every evasion.
  if (SearchHashMove(node, result)) return result;
  node->moveListEnd = GenEvasions(*node, node->moveListEnd);
  if (SearchList(node, result)) return result;

  // 9. Fifty moves: a draw, unless this is mate.
  if (node->halfmoveClock >= 100 && node->bestScore > MatedScore) {
    node->bestScore = 0;
    node->nodeFlags |= AlphaRaised;
  }

  // 10. Store, and fold into the parent.
  return NodeExit(node);
}

}  // namespace

bool SearchList(PlyRecord* node, std::int32_t& result) {
  Move* const start = node[-1].moveListEnd;
  while (node->moveListEnd != start) {
    if (SearchInLoop(node, SelectBest(start, node->moveListEnd), result)) return true;
  }
  return false;
}

std::int32_t PollAndExit(PlyRecord* node) {
  // 1. Time polling, main thread only; the other threads learn of the stop
  // through the split points.
  if (node->threadIndex == 0 && MainThreadShouldStop()) {
    StopAllSplitPoints();
    return SearchAborted;
  }
  // 2. Store, and fold into the parent.
  return NodeExit(node);
}

Move PlayableHashMove(const PlyRecord& node) {
  const Move hashMove = node.hashMove;
  if (MoveFrom(hashMove) == MoveTo(hashMove)) return 0;
  const int type = ValidateMove(node, hashMove);
  if (type == MoveImpossible) return 0;
  return EncodeMove(MoveFrom(hashMove), MoveTo(hashMove), static_cast<std::uint32_t>(type));
}

bool SearchHashMove(PlyRecord* node, std::int32_t& result) {
  const Move hashMove = PlayableHashMove(*node);
  return hashMove != 0 && SearchInLoop(node, hashMove, result);
}

std::int32_t FoldResult(PlyRecord* parent, std::int32_t score, Move move) {
  DRAVON_ASSERT_MSG(score >= -ScoreMax && score <= ScoreMax, "a folded score lies within the score range");
  // 1.-4. Detached moves report only; else best score, alpha, best move.
  if (IsDetached(move) || score <= parent->bestScore) return score;
  parent->bestScore = score;
  if (score <= parent->alpha) return score;
  parent->bestMove = move;
  if (score < parent->beta) {
    parent->nodeFlags |= AlphaRaised | HasBestMove;
    parent->alpha = score;
    return score;
  }

  // 5. At or above beta: a cut-off (MarkRefuted).
  MarkRefuted(parent, move);

  // 6. The parent's move loop ends; it exits through CutExit.
  return Refuted;
}

void MarkRefuted(PlyRecord* parent, Move move) {
  // 1. Cut-off: the parent is refuted.
  parent->nodeFlags |= AlphaRaised | FailHigh | HasBestMove;

  // 2. A quiet refutation earns history, unless it answered a check.
  if (parent->board[MoveTo(move)] == Empty && !InCheck(*parent)) HistoryCut(MoveFrom(move), MoveTo(move));
}

std::int32_t CutExit(PlyRecord* node) {
  // A refutation near the leaves may stand alone: then it is searched again a ply deeper.
  std::int32_t result;
  if (SingularStep(node, result)) return result;
  return NodeExit(node);
}

std::int32_t NodeExit(PlyRecord* node) {
  DRAVON_ASSERT_MSG(node->bestScore >= ScoreMin && node->bestScore <= ScoreMax,
                    "a node's best score lies within the score range");
  // 1. Killers: quiet best moves, or any best move after a null move.
  if ((node->nodeFlags & HasBestMove) &&
      (IsNullMove(node->lastMove) || node->board[MoveTo(node->bestMove)] == Empty))
    UpdateKillers(*node, node->bestMove);

  // 2. Store, unless this is a capture-only quiescence node.
  if (node->remainingDepth >= 0) {
    const Move stored = (node->nodeFlags & HasBestMove) ? node->bestMove : node->hashMove;
    HashStore(*node, node->bestScore, node->nodeFlags, stored, SearchSettings.generation);
  }

  // 3.-4. Mate distance, then into the parent's view.
  return FoldResult(node - 1, -MateDistance(node->bestScore), node->lastMove);
}

std::int32_t HashCutExit(PlyRecord* node, std::int32_t score) {
  return FoldResult(node - 1, -MateDistance(score), node->lastMove);
}

std::int32_t SearchMove(PlyRecord* parent, Move move) {
  PlyRecord* const child = parent + 1;

  // 1.-2. Make it; an illegal move counts for nothing. A child that probes the
  // table has its bucket on the way before the move is made, from the key of
  // an ordinary move or capture; the special moves fetch again once the key is
  // known. A capture-only child (below depth 0, out of check) never probes.
  const std::uint64_t guess = ChildKeyGuess(*parent, move);
  const bool earlyFetch = parent->remainingDepth > 0;
  if (earlyFetch) PrefetchBucket(guess);
  MakeMove(*parent, *child, move);
  DRAVON_ASSERT_MSG(child->plyIndex <= MaxSearchPly && child - parent->threadRecord->plyStack >= 1 &&
                        child - parent->threadRecord->plyStack <= MaxSearchPly,
                    "a searched ply lies within its thread's stack");
  DRAVON_ASSERT_MSG(parent->moveListEnd >= parent->threadRecord->moveBuffer &&
                        parent->moveListEnd <= parent->threadRecord->moveBuffer + MoveBufferWords,
                    "a move list lies within its thread's buffer");
  if (IsMoverInCheck(*child)) return ScoreMin;
  if ((child->remainingDepth >= 0 || InCheck(*child)) && (!earlyFetch || child->key != guess))
    PrefetchBucket(child->key);

  // 3. In check: every evasion, at any depth.
  if (InCheck(*child)) return InCheckNode(child);

  // 4.-5. Evaluate; at the deepest plies that is the answer.
  const std::int32_t eval = Evaluate(child);
  if (child->plyIndex >= MaxSearchPly) return FoldShort(parent, eval, child->lastMove);

  // 6. A stopped split point ends every node under it.
  if (SplitStopped(child->splitPoint)) return SearchAborted;

  // 7.-8. Counted; with depth left, a full-width node.
  CountNode(*child);
  if (child->remainingDepth > 0)
    return FullWidthNode(child, ChildBound(-parent->beta), ChildBound(-parent->alpha));

  // 9. Stand pat: a quiet position not above alpha needs no search.
  if (eval <= parent->alpha) return FoldShort(parent, eval, child->lastMove);
  return QuiescenceNode(child, eval);
}

}  // namespace dravon
