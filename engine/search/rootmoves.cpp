#include "engine/search/rootmoves.h"

#include "engine/board/attacks.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/thread_record.h"
#include "engine/evaluate/evaluate.h"

namespace dravon {

RootMoveState RootMoveList;
std::int32_t RootMoveScores[MaxRootMoves];

namespace {

constexpr std::int32_t RootWindow = 32760;
// The root's children start from wide lazy margins.
constexpr std::uint8_t RootChildrenEvalAge = 50;

}  // namespace

void RootPrepare(PlyRecord* root) {
  PlyRecord& r = *root;
  PlyRecord& below = root[-1];

  // 1. Widest window; the root's own evaluation reads the record below.
  r.alpha = below.alpha = -RootWindow;
  r.beta = below.beta = RootWindow;

  // 2. The root counts as freshly evaluated, at ply 0.
  r.pliesSinceEval = 0;
  r.plyIndex = 0;

  // 3. The static score, and the root's incrementalScore with it.
  RootMoveList.rootStaticScore = MaterialBalance(r) - TempoHalf;
  r.incrementalScore = RootMoveList.rootStaticScore;

  // 4. and 5. Derived state from the board, check square included.
  below.flags = static_cast<std::uint8_t>((below.flags & ~0x0F) | RebuildDerivedState(r));
  r.hashMove = 0;

  // 6. Both lists start at the beginning of the move buffer.
  Move* const buffer = r.threadRecord->moveBuffer;
  r.moveListEnd = below.moveListEnd = buffer;
  RootMoveList.moves = buffer;
}

int BuildRootMoves() {
  PlyRecord* const root = MainRoot();
  PlyRecord& below = root[-1];

  // 1. The root evaluated against neutral fields below it, then every
  // pseudo-legal move.
  RootPrepare(root);
  below.materialScore = below.pawnScore = below.evalScore = 0;
  Evaluate(root);
  Move* const start = RootMoveList.moves;
  Move* const end = GenAll(*root, start);
  root->moveListEnd = end;
  root->pliesSinceEval = RootChildrenEvalAge;

  // 2. Keep the legal ones, in order, each with the evaluation after it.
  const bool inCheck = root->checkSquare != NotInCheck;
  int count = 0;
  for (Move* m = start; m != end && count < MaxRootMoves; ++m) {
    const Move move = *m & 0x00FFFFFF;
    if (inCheck && MoveType(move) == TypeCastling) continue;
    PlyRecord& child = root[1];
    MakeMove(*root, child, move);
    if (IsMoverInCheck(child)) continue;
    Evaluate(&child);
    start[count] = child.lastMove;
    RootMoveScores[count] = child.evalResult;
    ++count;
  }

  // 3. The list ends after the last legal move.
  RootMoveList.rootMoveCount = count;
  return count;
}

}  // namespace dravon
