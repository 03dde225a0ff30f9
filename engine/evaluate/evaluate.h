// The static evaluation driver. Evaluate judges one PlyRecord, with the
// previous ply's record in front of it, and writes its results into it; every
// score is from the view of the side that made the last move, so the search
// compares it directly with the previous ply's window.
//
// Fields written: materialScore (scaled phase-weighted material), pawnScore
// (its estimate plus the pawn part), evalScore (the full evaluation, or after a
// lazy exit its estimate), evalResult (what the search uses: the full value, or
// after a lazy exit a bound), and pliesSinceEval = 0 after a full evaluation.
// Working values go to the EvalScratch in the next record (eval_scratch.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

struct EvalTermTrace;
struct EvalScratch;
struct EvalAccumulators;

constexpr std::int32_t WideLazyMargin = 4096;

// Margins of the lazy tests by plies since the last full evaluation: the longer
// a line has gone on estimates, the wider the margin. The search reads it too.
constexpr int LazyMarginEntries = 56;
constexpr std::array<std::int32_t, LazyMarginEntries> BuildLazyMarginTable() {
  std::array<std::int32_t, LazyMarginEntries> margins{};  // entry 0: right after a full evaluation
  margins[1] = 144;
  for (int i = 2; i < LazyMarginEntries; ++i) margins[i] = 80 + 48 * i;
  return margins;
}
inline constexpr std::array<std::int32_t, LazyMarginEntries> LazyMarginTable = BuildLazyMarginTable();
static_assert(LazyMarginTable[2] == 176 && LazyMarginTable[55] == 2720);

// Checks, null moves and lazy exits do not reset pliesSinceEval, so it can run
// past the table: every reader goes through here.
inline std::int32_t LazyMargin(int pliesSinceEval) {
  return LazyMarginTable[std::min(pliesSinceEval, LazyMarginEntries - 1)];
}

// Returns evalResult. Reads the record's incrementalScore, materialSignature,
// sideToMove, plyIndex, remainingDepth and pliesSinceEval, and the previous
// record's materialScore, pawnScore, evalScore, alpha and beta.
std::int32_t Evaluate(PlyRecord* record);
// The same, booking the piece and king terms in `trace` as well.
std::int32_t Evaluate(PlyRecord* record, EvalTermTrace* trace);

// The full evaluation's positional terms in their fixed order (levers, piece
// terms, hanging pawns, kings, blockaders, passed pawns), on a scratch that
// already holds the pawn part and the pawn attack sets.
void ScoreFullTerms(const PlyRecord& r, EvalScratch& scratch, EvalAccumulators& totals);

// Evaluates a record that no search led to (for example the root right after
// SetPosition): derives the state Evaluate relies on from the board, the
// incrementalScore included, and gives the previous record neutral evaluation
// fields and an unbounded window, so the result is always a full evaluation.
// Changes the previous record.
std::int32_t EvaluateStandalone(PlyRecord* record);
std::int32_t EvaluateStandalone(PlyRecord* record, EvalTermTrace* trace);

// A score from the view of the side that made the last move, seen by White.
inline std::int32_t ToWhiteView(const PlyRecord& record, std::int32_t score) {
  return record.sideToMove == White ? -score : score;
}
// A White's-side score seen by the side that made the last move.
inline std::int32_t FromWhiteView(const PlyRecord& record, std::int32_t score) {
  return record.sideToMove == White ? -score : score;
}

}  // namespace dravon
