// Internals shared by the node procedures (search.cpp, quiescence.cpp): how a
// node ends and how its score reaches the parent.
//
// A cut-off is passed back as the Refuted result: the child has folded its
// score into the parent and found it refuted, so the parent's move loop stops
// at once and the parent exits (CutExit), which folds the parent into the
// grandparent. The parent's caller thus sees the parent's own result, exactly
// as if the child had returned to the grandparent's move loop directly.
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/board/thread_record.h"
#include "engine/search/search.h"

namespace dravon {

constexpr std::int32_t Refuted = SearchAborted + 1;
static_assert(Refuted < ScoreMin);

constexpr Move DetachedFlag = Move{DetachedBit} << 16;

inline bool IsDetached(Move m) { return (m >> 16) & DetachedBit; }
inline bool IsNullMove(Move m) { return (m >> 16) & NullMoveBit; }
inline bool InCheck(const PlyRecord& r) { return r.checkSquare != NotInCheck; }

// Other threads read the counter while it grows: a relaxed load and store
// keep that well defined and cost no more than a plain increment.
inline void CountNode(PlyRecord& r) {
  std::atomic_ref<std::uint64_t> count(r.threadRecord->nodeCount);
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The child's bound for a bound of its parent, negated. A mated score gains
// a move on its way up (MateDistance), so where the bound is such a score the
// child's is that move lower; the mate search needs that to be exact, the
// ordinary search (step 0) has always gone without.
inline std::int32_t ChildBound(std::int32_t negated) {
  return negated - (negated <= MatedThreshold + MateStep ? SearchSettings.mateWindowStep : 0);
}

// Stand-pat and horizon fold: only the parent's best score may change.
inline std::int32_t FoldShort(PlyRecord* parent, std::int32_t value, Move move) {
  if (value > parent->bestScore && !IsDetached(move)) parent->bestScore = value;
  return value;
}

std::int32_t FoldResult(PlyRecord* parent, std::int32_t score, Move move);
// FoldResult's cut-off: the flags of a refuted node, and history for a quiet refutation.
void MarkRefuted(PlyRecord* parent, Move move);
std::int32_t NodeExit(PlyRecord* node);
// The main thread's time poll (a stop returns SearchAborted), then NodeExit.
std::int32_t PollAndExit(PlyRecord* node);
// Leaves the node with a stored score: no killer update and no store.
std::int32_t HashCutExit(PlyRecord* node, std::int32_t score);
// The node was refuted by a child: near the leaves a refutation that stands
// alone is first searched again a ply deeper (selective.h), then the node exits.
std::int32_t CutExit(PlyRecord* node);

// Searches one move of a node's move loop. Returns false to go on; true when
// the node is finished, with its result (abort or cut exit) in `result`.
inline bool SearchInLoop(PlyRecord* node, Move move, std::int32_t& result) {
  const std::int32_t s = SearchMove(node, move);
  if (s > Refuted) [[likely]]
    return false;
  result = s == SearchAborted ? SearchAborted : CutExit(node);
  return true;
}

// Takes the moves of the node's list best first until it is empty (the list
// starts where the parent's ended). Same result convention as above.
bool SearchList(PlyRecord* node, std::int32_t& result);

// Full-width node (remaining depth above zero, not in check) searched with the
// given window; every node but the null-move child takes it from its parent.
std::int32_t FullWidthNode(PlyRecord* node, std::int32_t alpha, std::int32_t beta);

// The node's hash move with the type bits ValidateMove gives it (a promotion
// becomes a queen), or 0 when there is none or the board does not allow it.
Move PlayableHashMove(const PlyRecord& node);

// Searches the hash move when the board allows it. Same result convention as above.
bool SearchHashMove(PlyRecord* node, std::int32_t& result);

// Quiescence node: remaining depth zero or below, not in check, and E (the
// mover's evaluation) above the parent's alpha.
std::int32_t QuiescenceNode(PlyRecord* node, std::int32_t eval);
// The depth-0 quiescence node with its window given (the null-move child's).
std::int32_t FirstQuiescenceNode(PlyRecord* node, std::int32_t eval, std::int32_t alpha, std::int32_t beta);

// Frontier futility at remaining depth 1: when even an optimistic margin
// cannot reach alpha, searches only captures, checks and seventh-rank pushes
// and exits; returns false (nothing done) otherwise.
bool FrontierFutility(PlyRecord* node, std::int32_t& result);

}  // namespace dravon
