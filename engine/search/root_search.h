// The root search: preparation once per run, then one aspiration search of
// the root moves per iteration. Every new best line is read back from the
// transposition table and published through the reports.
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/search/rootmoves.h"

namespace dravon {

constexpr int PvBufferSize = 21;  // up to 20 moves and a zero move after the last
constexpr std::int32_t AspirationStart = 72;
constexpr std::int32_t AspirationAfterMove = 40;
constexpr std::int32_t AspirationFullWidth = 160;  // a step above this opens the window fully
constexpr int LateRootMove = 10;                   // from the eleventh root move on, time is tested
constexpr std::int32_t LateMovePenaltyStep = 8;    // a refuted later move orders this much lower per place

struct RootSearchState {
  std::int32_t rootMoveIndex = 0;  // root move being searched
  std::int32_t rootScore = 0;      // last root score: the next window's centre
  std::int32_t aspirationDelta = AspirationStart;
  std::int32_t rootBaseScore = 0;  // the root's static score, from which every root move starts
  std::int32_t nullMoveReduction = 0;
  Move pvBuffer[PvBufferSize] = {};
};
extern RootSearchState RootState;

// The root search keeps its results in the scores the list was built with.
inline constexpr auto& rootScores = RootMoveScores;

// Builds the root list and resets the per-search state; before any other
// thread searches.
void PrepareSearch();

// The move to search for root move i, with the root's evaluation fields set
// from rootBaseScore (shifted by the contempt).
Move SetupRootMove(int i);

// Searches every root move to `depth`. Returns early on an abort or when a
// time test of its own stops the search. With more than one line wanted the
// search of root_lines.h runs instead.
void RootSearch(int depth);

// Makes root move `move` on thread 0's stack and reads the line that follows
// it back from the table into `line` (at most PvBufferSize - 1 moves, then a
// zero move). Returns the move as made, with its kind bits. Only between
// root moves, when no search uses the plies above the root.
Move ReadRootLine(Move move, Move* line);

}  // namespace dravon
