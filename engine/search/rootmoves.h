// The root of a search: its derived state rebuilt from the board, and the
// list of legal root moves, each with the static evaluation after it.
#pragma once

#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

// More than any legal position has.
constexpr int MaxRootMoves = 256;

struct RootMoveState {
  Move* moves = nullptr;  // RootMoves: the start of thread 0's move buffer
  std::int32_t rootMoveCount = 0;
  // Material and piece-square balance of the root, tempo included, from the
  // view of the side not to move (the incrementalScore convention).
  std::int32_t rootStaticScore = 0;
};
extern RootMoveState RootMoveList;

// One score per root move, parallel to the list: the evaluation after the
// move when the list is built; the root search then keeps its own results here.
extern std::int32_t RootMoveScores[MaxRootMoves];

inline Move* RootMoves() { return RootMoveList.moves; }

// Rebuilds the root's derived state and window from its board (thread 0's
// root and the record below it). The root's incrementalScore becomes
// rootStaticScore, so nothing left by an earlier run leaks into the search.
void RootPrepare(PlyRecord* root);

// RootPrepare, the root's evaluation, then the legal moves in generation
// order with ordering byte 0 and the kind bits make-move gives them. Returns
// rootMoveCount (0: mate or stalemate).
int BuildRootMoves();

}  // namespace dravon
