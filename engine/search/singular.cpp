// The singular extension: when a shallower search finds every other move far
// below the best one, the best move is searched again one ply deeper, since
// the node's value rests on it alone.
#include <algorithm>

#include "engine/board/movegen.h"
#include "engine/board/validate.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/selective.h"

namespace dravon {

namespace {

constexpr int SingularReduction = 2;

// Do all moves but the best stay at or below alpha - 128 at two plies less
// (at least one)? Returns 1 (singular: window and depth restored and
// SingularMove set), 0 or SearchAborted.
std::int32_t SingularTest(PlyRecord* node) {
  Move* const start = node[-1].moveListEnd;
  const std::int32_t alpha = node->alpha;
  const std::int32_t beta = node->beta;
  const std::int8_t depth = node->remainingDepth;
  node->alpha = alpha - SingularMargin;
  node->beta = node->alpha + 1;
  node->remainingDepth = static_cast<std::int8_t>(std::max(depth - SingularReduction, 1));

  // The generator leaves out the hash move: here the best move.
  node->hashMove = node->bestMove;
  node->moveListEnd = GenAll(*node, start);
  while (node->moveListEnd != start) {
    const std::int32_t s = SearchMove(node, SelectBest(start, node->moveListEnd) | DetachedFlag);
    if (s == SearchAborted) return SearchAborted;
    if (s > node->alpha) {
      node->remainingDepth = depth;
      return 0;  // the window stays at the test's: the node only exits now
    }
  }
  node->alpha = alpha;
  node->beta = beta;
  node->remainingDepth = depth;
  node->nodeFlags |= SingularMove;
  return 1;
}

// The singular move again, from the node's entry window, with both extension
// bits so that it gets one ply more.
std::int32_t SingularResearch(PlyRecord* node) {
  std::int32_t result;
  const std::int32_t before = node->bestScore;

  // 1.-2. Back to the entry window with both extension bits, and only a
  // move still possible on this board.
  node->alpha = node->entryAlpha;
  node->nodeFlags = static_cast<std::uint8_t>((node->nodeFlags | ExtensionBits) & ~(AlphaRaised | FailHigh));
  const Move best = node->bestMove;
  if (ValidateMove(*node, best) == MoveImpossible) return PollAndExit(node);

  // 3. The deeper search of the lone move.
  const Move move = best & 0x00FFFFFF;
  const std::int32_t s = SearchMove(node, move | DetachedFlag);
  if (s == SearchAborted) return SearchAborted;

  // 4. Still a refutation: the cut-off as FoldResult takes it (no second test,
  // the extension bits are set).
  if (s >= node->beta) {
    node->bestScore = s;
    node->bestMove = move;
    MarkRefuted(node, move);
    return NodeExit(node);
  }

  // 5. No worse than before: the deeper score stands.
  node->bestScore = s;
  if (s >= before) return PollAndExit(node);

  // 6. Worse: the other moves are searched again, by the ordinary rules.
  if (s > node->alpha) {
    node->bestMove = move;
    node->alpha = s;
    node->nodeFlags |= AlphaRaised | HasBestMove;
  }
  node->nodeFlags =
      static_cast<std::uint8_t>((node->nodeFlags & ~ExtensionBits) | (node->savedFlags & ExtensionBits));
  node->moveListEnd = GenAll(*node, node[-1].moveListEnd);
  if (SearchList(node, result)) return result;
  return PollAndExit(node);
}

}  // namespace

bool SingularStep(PlyRecord* node, std::int32_t& result) {
  if (!SelectiveSettings.singularExtension || !IsSingularCandidate(*node)) return false;
  const std::int32_t verdict = SingularTest(node);
  if (verdict == 0) return false;
  result = verdict == SearchAborted ? SearchAborted : SingularResearch(node);
  return true;
}

}  // namespace dravon
