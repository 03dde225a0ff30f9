/*
 * Counts legal move trees depth first: generate, drop illegal moves, make each one into the next
 * record and recurse. A parent record is never changed by its children, so nothing is taken back,
 * and all plies share one move buffer, stacked end to end.
 */
#include "engine/board/perft.h"

#include "engine/board/attacks.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/tables.h"

namespace dravon {

namespace {

inline Move* Generate(const PlyRecord& r, Move* list) {
  return r.checkSquare == NotInCheck ? GenAllUnordered(r, list) : GenEvasionsUnordered(r, list);
}

// Needs depth of at least 1, since the recursion ends only at exactly 1; callers deal with 0
// themselves.
std::uint64_t Count(PlyRecord* r, int depth, Move* list) {
  Move* const end = Generate(*r, list);
  std::uint64_t nodes = 0;
  if (depth == 1) {
    // The last ply is counted, not made; only moves of the king, of a pinned
    // man or en passant can be illegal.
    const Bitboard careful = PinnedToKing(*r) | SquareBit[r->kingSquare[r->sideToMove]];
    // En passant gets the full test from any square because it lifts two pawns at once, which can
    // open a line to the king though neither pawn was pinned alone.
    for (Move* m = list; m != end; ++m)
      nodes += (careful & SquareBit[MoveFrom(*m)]) || MoveType(*m) == TypeEnPassant ? IsLegalMove(*r, *m) : 1;
    return nodes;
  }
  for (Move* m = list; m != end; ++m) {
    if (!IsLegalMove(*r, *m)) continue;
    MakeMove(r, *m);
    // The child's list starts at this list's end, so the moves still to be tried here survive;
    // siblings overwrite each other's space.
    nodes += Count(r + 1, depth - 1, end);
  }
  return nodes;
}

// Subtrees this shallow are counted without looking at the stop flag: a few
// milliseconds at most.
constexpr int UncheckedDepth = 4;

std::uint64_t CountStoppable(PlyRecord* r, int depth, Move* list, const std::atomic<bool>& stop,
                             bool& stopped) {
  // With depth 7 at the root, the flag is read at depths 6 and 5, and each depth 4 subtree then
  // runs to its end.
  if (depth <= UncheckedDepth) return Count(r, depth, list);
  Move* const end = Generate(*r, list);
  std::uint64_t nodes = 0;
  for (Move* m = list; m != end; ++m) {
    if (stop.load(std::memory_order_relaxed)) {
      stopped = true;
      return nodes;
    }
    if (!IsLegalMove(*r, *m)) continue;
    MakeMove(r, *m);
    nodes += CountStoppable(r + 1, depth - 1, end, stop, stopped);
    // The count is partial here; each level returns at once and the root drops it unreported.
    if (stopped) return nodes;
  }
  return nodes;
}

}  // namespace

bool PerftDivideStoppable(PlyRecord* root, int depth, Move* buffer,
                          const std::function<void(Move, std::uint64_t)>& report,
                          const std::atomic<bool>& stop, std::uint64_t& total) {
  total = 0;
  if (depth <= 0) {
    total = 1;
    return true;
  }
  Move* const end = Generate(*root, buffer);
  bool stopped = false;
  for (Move* m = buffer; m != end; ++m) {
    if (!IsLegalMove(*root, *m)) continue;
    MakeMove(root, *m);
    // At depth 1 the root move is itself the leaf, so no call is made with depth 0.
    const std::uint64_t nodes = depth == 1 ? 1 : CountStoppable(root + 1, depth - 1, end, stop, stopped);
    if (stopped) return false;
    report(*m, nodes);
    total += nodes;
  }
  return true;
}

std::uint64_t Perft(PlyRecord* root, int depth, Move* buffer) {
  if (depth <= 0) return 1;
  return Count(root, depth, buffer);
}

std::uint64_t PerftDivide(PlyRecord* root, int depth, Move* buffer,
                          const std::function<void(Move, std::uint64_t)>& report) {
  if (depth <= 0) return 1;
  Move* const end = Generate(*root, buffer);
  std::uint64_t total = 0;
  for (Move* m = buffer; m != end; ++m) {
    if (!IsLegalMove(*root, *m)) continue;
    MakeMove(root, *m);
    const std::uint64_t nodes = depth == 1 ? 1 : Count(root + 1, depth - 1, end);
    report(*m, nodes);
    total += nodes;
  }
  return total;
}

}  // namespace dravon
