// The principal search: a negamax alpha-beta search over one thread's stack of
// PlyRecords. The unit of recursion is SearchMove: it makes one move from the
// parent, searches the child, and folds the child's score into the parent
// itself (best score, alpha, best move, flags). When the child refutes the
// parent, the child finishes the parent's node too, so the parent's move loop
// never resumes: it only calls SearchMove for each move and passes an abort up.
//
// Node kinds by the child's state: FullWidthNode (depth above zero, not in
// check), InCheckNode (in check, any depth), the quiescence nodes (depth zero
// or below, quiescence.h).
#pragma once

#include <cstdint>
#include <limits>

#include "engine/board/position.h"

namespace dravon {

// Scores: one pawn is 208; mate in n moves is ScoreMax - 8n.
constexpr std::int32_t ScoreMin = -32768;  // a node's start, and an illegal move's result
constexpr std::int32_t ScoreMax = 32760;
constexpr std::int32_t MatedScore = -32760;      // the in-check node's start: mated until an evasion works
constexpr std::int32_t MatedThreshold = -30728;  // -32760 + 8 * 254: gets the mate-distance step
constexpr std::int32_t MateStep = 8;             // one full move of mate distance
constexpr std::int32_t SearchAborted = std::numeric_limits<std::int32_t>::min();

// Nodes at this ply or deeper are not searched: the evaluation and the
// exchange test use the next record as scratch, and the stack has 100.
constexpr int MaxSearchPly = 97;

// Makes `move` into parent[1] and searches it. Returns the child's value from
// the parent's view (already folded into the parent unless the move carries
// DetachedBit), ScoreMin for an illegal move (the parent untouched), or
// SearchAborted once the search has been stopped.
std::int32_t SearchMove(PlyRecord* parent, Move move);

// The main thread polls the stop bits and the clock once per this many
// completed full-width nodes (the first poll comes after 1000).
constexpr std::int32_t TimeCheckInterval = 200;
constexpr std::int32_t FirstTimeCheck = 1000;
constexpr std::int32_t FineTimeCheckInterval = 8;

// Restarts the polls' countdown for a new search; SearchClock.nodeLimit must
// be set first.
void ResetSearchPolls();

// Search-wide values set once per search by the root preparation.
struct SearchSettingsState {
  std::uint8_t generation = 0;  // transposition-table generation: low byte of the game move count
  // Added to frontier futility's optimistic estimate: 0 in every search but
  // the mate search, whose value no estimate stays below.
  std::int32_t frontierSlack = 0;
  // Taken off a child's bound where it is a mated score: 0 in every search
  // but the mate search, whose windows hold exactly (see ChildBound).
  std::int32_t mateWindowStep = 0;
};
extern SearchSettingsState SearchSettings;

}  // namespace dravon
