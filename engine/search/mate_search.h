// The mate search: the ordinary search without the selective steps that can
// hide a mate (the null move and frontier futility; the extensions and the
// pre-search only add to what is searched), on a key space of its own so that
// no bound the ordinary search stored can cut it. Iterated to depth 2n - 1 it
// finds every mate in n moves, so the first mate it finds at a depth that
// long is the shortest. Only requests with exactMates (the UCI adapter's
// analysis) use it; clock games and the benchmark never do.
#pragma once

#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

struct MateSearchState {
  bool active = false;            // the selective steps are off and the keys salted, for the rest of the run
  bool lineHeld = false;          // the ordinary search found a mate: its line waits for the verification
  bool quiet = false;             // a verification runs: its lines are not the run's yet
  std::uint8_t rootNullMove = 0;  // the root's NullMoveAllowed bit before the mate search took it
  bool proven = false;            // the root's mate is searched to its length: no deeper iteration changes it
};
extern MateSearchState MateSearch;

// Back to the ordinary search: at the start of every run.
void ResetMateSearch();

// Switches the rest of the run to the mate search. Thread 0 only, while no
// other thread searches (before the first iteration or between two).
void EnterMateSearch();

// Back to the ordinary search for the rest of the run, under the same rules.
void LeaveMateSearch();

// Plies a mate score needs: 2n - 1 for a mate in n, 2n for mated in n; 0 for
// any other score.
int MatePlies(std::int32_t score);

// The root search's new best line with score `score`: true when it is held
// back instead of reported (a verification runs, or the ordinary search of an
// exactMates run found a mate that the mate search must first confirm).
bool HoldRootLine(std::int32_t score);

// After an iteration whose mate line was held: unless the run was stopped,
// the mate search iterates from depth 1 until it proves a mate (its line and
// score replace the held ones), shows the held one the shortest, or spends
// its nodes (a shorter mate it found meanwhile replaces the held one, and the
// ordinary search goes on); then the line is reported.
void ReportHeldMate();

// The next move, at `ply` from the root, of the line through the root's mate
// where the table names none: a move that mates at once, else the one whose
// entry mates the opponent soonest, else (for the side being mated) the reply
// whose entry promises the longest mate; near the end of the line, where the
// search stored nothing, the moves are solved. 0 when no move qualifies.
// Uses the records above `node` as scratch. Only between root moves.
Move MateLineMove(PlyRecord* node, int ply);

// An iteration after the proof: the proven line again, exact, at its depth.
void ReportProvenMate();

}  // namespace dravon
