#include "engine/board/game.h"

#include <cstring>

#include "engine/board/attacks.h"
#include "engine/board/makemove.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/board/validate.h"

namespace dravon {

std::uint32_t GameMoveCount = 0;

namespace {

void PrepareRoot(PlyRecord& root) {
  ComputeSight(root);
  root.checkSquare = NotInCheck;
  ComputeCheckSquare(root);
  root.pliesSinceEval = 0;
  root.plyIndex = 0;
}

// The child becomes the root and the old root the record below it; the key
// history moves down one slot so the new root's full key sits in the root slot.
void ShiftGame() {
  std::memcpy(&MainPlyStack[0], &MainPlyStack[1], sizeof(PlyRecord));
  std::memcpy(&MainPlyStack[1], &MainPlyStack[2], sizeof(PlyRecord));
  MainRoot()->plyIndex = 0;
  std::uint64_t* history = ThreadRecordTable[0].keyHistory;
  std::memmove(history, history + 1, (KeyHistorySize - 1) * sizeof(history[0]));
  ++GameMoveCount;
}

}  // namespace

int PlayGameMove(Move move) {
  PlyRecord& root = *MainRoot();
  // 1. The root's sight and check status from scratch.
  PrepareRoot(root);
  const Square f = MoveFrom(move);
  const Square t = MoveTo(move);
  if (f > 63 || t > 63) return 0;
  // 2. Only a pawn reaching the last rank keeps the promotion choice, and only
  // a type that names a piece is one: any other type byte (castling, say, from a
  // malformed request) would make make-move act out that other move as well.
  const bool promotes = KindOf(root.board[f]) == WhitePawn && (RankOf[t] == 0 || RankOf[t] == 7);
  const std::uint32_t choice = MoveTypeByte(move) & MoveTypeMask;
  const std::uint32_t promotion = promotes && choice >= TypePromoQueen ? choice : 0;
  // 3. Is the move possible here?
  const int type = ValidateMove(root, move);
  if (type == MoveImpossible) return 0;
  const Move m = EncodeMove(f, t, static_cast<std::uint32_t>(type) | promotion);
  // 4. Make it; refuse it when it leaves the mover's king attacked.
  PlyRecord& child = MainPlyStack[2];
  MakeMove(root, child, m);
  if (IsMoverInCheck(child)) return 0;
  // 5. In the game a rook taken on its corner takes its right along.
  SanitizeCastling(child);
  // 6.-7. Count the move and make the child the root.
  ShiftGame();
  return 1;
}

void PlayNullMove() {
  PlyRecord& root = *MainRoot();
  PrepareRoot(root);
  PlyRecord& child = MainPlyStack[2];
  std::memcpy(&child, &root, sizeof(PlyRecord));
  child.lastMove = 0;
  child.checkSquare = NotInCheck;
  child.sideToMove ^= 1;
  // A pass ends the chance to take en passant; keeping the bit would mark the key falsely.
  child.flags &= ~EpPossible;
  ShiftGame();
  ComputeCheckSquare(*MainRoot());
  *ThreadRecordTable[0].historyAt(0) = FullKey(*MainRoot());
}

}  // namespace dravon
