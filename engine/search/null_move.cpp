// The null move: the side to move passes, and when even that leaves the
// opponent below beta the node is cut. Where zugzwang is plausible (little
// material, deep nodes) a cut is confirmed by a shallower search of the real
// moves first.
#include <algorithm>
#include <cstring>

#include "engine/board/movegen.h"
#include "engine/board/thread_record.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/root_search.h"
#include "engine/search/selective.h"

namespace dravon {

SelectiveSettingsState SelectiveSettings;
NullMoveObserver NullMoveWatch = nullptr;

namespace {

constexpr std::uint32_t WhitePieceNibbles = 0x0F0F0F0F;  // knights, bishops, rooks, queens
constexpr std::uint32_t BlackPieceNibbles = 0xF0F0F0F0;
constexpr int UnverifiedBelowDepth = 3;
constexpr int VerifyReduction = 2;
constexpr std::uint8_t NullMoveFlags = DetachedBit | NullMoveBit;

void Notify(const PlyRecord& node, NullMoveEvent event) {
  if (NullMoveWatch != nullptr) [[unlikely]]
    NullMoveWatch(node, event);
}

// Deep enough or already ahead; allowed in this search; not twice in a row
// nor right after a passed-pawn push of the endgame; some piece on the board
// (with pawns alone zugzwang is the rule); not refuted here by verification.
bool MayTryNullMove(const PlyRecord& node) {
  return (node.remainingDepth - RootState.nullMoveReduction > 0 || -node.evalResult >= node.beta) &&
         (node.flags & NullMoveAllowed) && !(MoveTypeByte(node.lastMove) & (NullMoveBit | PassedPushBit)) &&
         node.materialSignature.high != 0 && !(node.nodeFlags & NoNullMove);
}

// Near the leaves, or with plenty of material on both sides, a zugzwang is
// too unlikely to pay for a verification.
bool CutNeedsNoVerification(const PlyRecord& node) {
  if (node.remainingDepth < UnverifiedBelowDepth || !SelectiveSettings.nullMoveVerification) return true;
  const MaterialSignature& sig = node.materialSignature;
  const int men = sig.menCount();
  return men > 10 && (sig.high & WhitePieceNibbles) && (sig.high & BlackPieceNibbles) &&
         men - sig.whitePawns() - sig.blackPawns() > 6;
}

// Builds the child in which the side to move has passed, and searches it
// under the null window just below the node's beta. Returns the score from
// the node's view, or SearchAborted.
std::int32_t NullMoveSearch(PlyRecord* node) {
  PlyRecord* const child = node + 1;
  const std::int32_t beta = node->beta;

  // 1. The same block make-move copies, list end and split point included, so
  // the child's moves follow the node's and it answers to the node's split point.
  std::memcpy(reinterpret_cast<char*>(child) + CopyBlockBegin,
              reinterpret_cast<const char*>(node) + CopyBlockBegin, CopyBlockEnd - CopyBlockBegin);
  child->threadRecord = node->threadRecord;
  child->threadIndex = node->threadIndex;

  // 2. The men have not moved: same key (the table's lock tells the side apart).
  child->key = node->key;
  *child->threadRecord->historyAt(node->plyIndex + 1) = *node->threadRecord->historyAt(node->plyIndex);

  // 3. The other side to move, and no en-passant capture after a pass.
  child->flags = node->flags & ~EpPossible;
  child->sideToMove = node->sideToMove ^ 1;
  child->nodeFlags = 0;
  child->checkSquare = NotInCheck;

  // 4. The pass is a ply of the reduction and is never extended; one ply less
  // again when the node's own static view is already below its entry beta (8.).
  child->plyIndex = node->plyIndex + 1;
  child->pliesSinceEval = node->pliesSinceEval;
  child->halfmoveClock = node->halfmoveClock + (node->halfmoveClock < 255);  // held at 255, as in make-move
  const int depth =
      node->remainingDepth - RootState.nullMoveReduction - (node->evalResult > node[-1].alpha ? 1 : 0);

  // 5.-6. The board is unchanged: the child copies what a move would have
  // updated, and its last move is the null move (from = to = the king).
  child->pawnKey = node->pawnKey;
  child->materialSignature = node->materialSignature;
  child->kingSquare[0] = node->kingSquare[0];
  child->kingSquare[1] = node->kingSquare[1];
  const Square king = node->kingSquare[node->sideToMove];
  child->lastMove = EncodeMove(king, king, NullMoveFlags);

  // 7. Nothing changed on the board, so neither did the evaluation.
  child->incrementalScore = -node->incrementalScore;
  child->materialScore = -node->materialScore;
  child->pawnScore = -node->pawnScore;
  child->evalScore = -node->evalScore;
  child->evalResult = -node->evalResult;

  // 9.-10. The child keeps this window; the node procedures would otherwise
  // take it from the node's. Not counted as a node.
  if (depth > 0) {
    child->remainingDepth = static_cast<std::int8_t>(depth);
    return FullWidthNode(child, -beta, 1 - beta);
  }
  // At the horizon the child is a first quiescence node whose stand pat is the
  // node's evaluation, entered without the stand-pat test: even a stand pat at
  // or above the child's beta has its captures, checks and pushes searched.
  // Such a stand pat (after the extra reduction) would leave the child with
  // its alpha above its beta; its children would then fold replies by their
  // stand pat unsearched, and the child would store its stand pat as exact
  // where a capture wins more. Its beta goes just above the stand pat instead:
  // the child keeps its alpha and its moves, and what it stores holds.
  child->remainingDepth = 0;
  return FirstQuiescenceNode(child, -node->evalResult, -beta, std::max(1 - beta, node->evalResult + 1));
}

// Confirms a null-move cut by a search of the real moves two plies shallower:
// some move must come within the margin of alpha. Returns 1 (confirmed), 0, or
// SearchAborted. On 0 the node's window is back and its list is empty.
std::int32_t NullMoveVerify(PlyRecord* node) {
  Move* const start = node[-1].moveListEnd;
  const std::int32_t alpha = node->alpha;
  const std::int32_t beta = node->beta;
  node->alpha = alpha - NullVerifyMargin;
  node->beta = node->alpha + 1;
  node->remainingDepth = static_cast<std::int8_t>(node->remainingDepth - VerifyReduction);

  std::int32_t verdict = 0;
  if (const Move hashMove = PlayableHashMove(*node); hashMove != 0) {
    const std::int32_t s = SearchMove(node, hashMove | DetachedFlag);
    verdict = s == SearchAborted ? SearchAborted : (s > node->alpha ? 1 : 0);
  }
  if (verdict == 0) {
    node->moveListEnd = GenAll(*node, start);
    while (node->moveListEnd != start) {
      const std::int32_t s = SearchMove(node, SelectBest(start, node->moveListEnd) | DetachedFlag);
      if (s == SearchAborted || s > node->alpha) {
        verdict = s == SearchAborted ? SearchAborted : 1;
        break;
      }
    }
  }
  node->remainingDepth = static_cast<std::int8_t>(node->remainingDepth + VerifyReduction);
  if (verdict != 0) return verdict;  // a confirmed cut exits: no later step reads the window

  // Zugzwang: the pass was an illusion here, and stays forbidden for this
  // position through its table entry.
  node->alpha = alpha;
  node->beta = beta;
  node->moveListEnd = start;
  node->nodeFlags |= NoNullMove;
  return 0;
}

}  // namespace

bool NullMoveStep(PlyRecord* node, std::int32_t& result) {
  if (!MayTryNullMove(*node)) return false;
  Notify(*node, NullMoveEvent::Tried);
  const std::int32_t s = NullMoveSearch(node);
  if (s == SearchAborted) {
    result = SearchAborted;
    return true;
  }
  if (s < node->beta) return false;

  if (!CutNeedsNoVerification(*node)) {
    const std::int32_t verdict = NullMoveVerify(node);
    if (verdict == SearchAborted) {
      result = SearchAborted;
      return true;
    }
    if (verdict == 0) {
      Notify(*node, NullMoveEvent::VerificationFailed);
      return false;
    }
  }

  // The cut: a lower bound with the hash move kept, no killer.
  Notify(*node, NullMoveEvent::CutOff);
  node->bestScore = s;
  node->nodeFlags |= FailHigh | AlphaRaised;
  result = NodeExit(node);
  return true;
}

}  // namespace dravon
