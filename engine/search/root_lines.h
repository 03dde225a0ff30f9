// The root search for more than one line (lineCount above 1), for analysis.
//
// One pass over the root moves per iteration: while fewer than N moves have
// an exact score at this depth, a move is searched with the window fully
// open; after that with a null window on the N-th best score, and again
// with the window open above that score when it beats it. So each root move
// is searched once per iteration (plus the re-search of a newcomer), and the
// N best come out with exact scores, ready to be reported in order. With one
// line the aspiration search of root_search.h runs instead, untouched.
#pragma once

#include <cstdint>

#include "engine/board/rootmoves.h"
#include "engine/search/root_search.h"

namespace dravon {

struct RootLine {
  Move move;           // the root move as in the root list (low 24 bits)
  Move made;           // the move as made, with its kind bits
  std::int32_t score;  // exact when `exact`; else an upper bound
  std::int32_t depth;  // iteration that gave the score; 0 none yet
  bool exact;
  Move pv[PvBufferSize];  // the line read back from the table, zero-ended
};

struct RootLinesState {
  std::int32_t depth = 0;  // the iteration now running
  RootLine lines[MaxRootMoves] = {};
};
extern RootLinesState RootLines;

// One line record per root move; after the root list is built.
void PrepareRootLines();

// Searches every root move to `depth` and, when the iteration completes,
// reports the best lines. Returns early on an abort or a stop of its own
// time test, like RootSearch.
void RootSearchLines(int depth);

// Sends 340 for each of the best min(lineCount, root moves) lines, best
// first: extraLines is the line's place (0 the best). Lines of the running
// iteration come with their depth, moves it has not reached yet with the
// previous one. Returns the number of lines sent.
int ReportRootLines();

}  // namespace dravon
