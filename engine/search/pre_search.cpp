// The pre-search: before the full move loop of a deep node, a search two
// plies shallower under a narrow window above alpha looks for a move that
// clearly improves on it, so that the real search starts with that move.
#include "engine/board/movegen.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/selective.h"

namespace dravon {

namespace {

constexpr int PreSearchReduction = 2;
constexpr Move TopOrder = Move{0xFF} << 24;

}  // namespace

bool PreSearch(PlyRecord* node) {
  Move* const start = node[-1].moveListEnd;

  // 1.-2. The whole list is generated; the moves tried come from a region at
  // its front that shrinks as each tried move is parked just past its end.
  const std::int32_t beta = node->beta;
  node->remainingDepth = static_cast<std::int8_t>(node->remainingDepth - PreSearchReduction);
  node->beta = node->alpha + PreSearchWindow;
  node->moveListEnd = GenAll(*node, node->moveListEnd);
  node->preSearchEnd = node->moveListEnd;

  // 3. Best first until one reaches the window's top; it is then ordered first.
  bool aborted = false;
  while (node->preSearchEnd != start) {
    Move* const parked = node->preSearchEnd - 1;
    const Move move = SelectBest(start, node->preSearchEnd);
    *parked = move;
    const std::int32_t s = SearchMove(node, move | DetachedFlag);
    if (s == SearchAborted) {
      aborted = true;
      break;
    }
    if (s >= node->beta) {
      *parked = (move & ~TopOrder) | TopOrder;
      break;
    }
  }

  // 4. The move loop then searches the whole list, tried moves included.
  node->remainingDepth = static_cast<std::int8_t>(node->remainingDepth + PreSearchReduction);
  node->beta = beta;
  return !aborted;
}

}  // namespace dravon
