#include "engine/evaluate/evaluate.h"

#include <limits>

#include "engine/board/makemove.h"
#include "engine/endgame/endgame.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/passed_pawns.h"
#include "engine/eval/pawn_hash.h"
#include "engine/eval/pawn_levers.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/pawn_structure.h"
#include "engine/eval/pawn_targets.h"
#include "engine/eval/piece_terms.h"
#include "engine/eval/score_math.h"

namespace dravon {

namespace {

constexpr std::int32_t LazySlack = 512;
// Phase weighting (phase p, 0..63): both scale bytes start at ScaleStart +
// p / 2, and material counts (PhaseWeightBase - p) / 128.
constexpr int ScaleStart = 113;
constexpr int PhaseWeightBase = 180;
// The lazy margin is tight only this near the leaves and this far from the root.
constexpr int TightMarginMaxDepth = 8;
constexpr int TightMarginMinPly = 6;
// The full evaluation's terms are in 8-point steps.
constexpr int TermStep = 8;

// Scales a score by the multiplier of the side that is ahead: the side that
// just moved when the score is 0 or more, else the side to move.
std::int32_t Scaled(std::int32_t score, const EvalScratch& scratch, int sideToMove) {
  const int ahead = score >= 0 ? sideToMove ^ 1 : sideToMove;
  const int scale = ahead == White ? scratch.scaleWhiteAhead : scratch.scaleBlackAhead;
  return FloorDiv128(score * scale);
}

}  // namespace

void ScoreFullTerms(const PlyRecord& r, EvalScratch& scratch, EvalAccumulators& totals) {
  // 2. The sets of this moment the piece terms aim at (weak stops, levers),
  // and the levers with the rooks on their files.
  ScorePawnLevers(r, scratch, totals);
  // 3.-4. Piece terms, building the complete attack sets; then the pawns
  // they leave hanging.
  ScorePieceTerms(r, scratch, totals);
  ScoreHangingPawns(r, scratch, totals);
  // 5. The kings, White first.
  ScoreKingPosition<White>(r, scratch, totals);
  ScoreKingPosition<Black>(r, scratch, totals);
  // 6. Pieces on the stop squares of weak pawns.
  ScoreBlockaders(r, scratch, totals);
  // 7. Each passed pawn, as far as the attack sets let it run.
  ScorePassedPawns(r, scratch, totals);
}

std::int32_t Evaluate(PlyRecord* record) { return Evaluate(record, nullptr); }

std::int32_t Evaluate(PlyRecord* record, EvalTermTrace* trace) {
  PlyRecord& r = *record;
  const PlyRecord& previous = record[-1];
  EvalScratch& scratch = BeginEvalScratch(record);
  // The pawn-hash slot is fetched now, so the probe below (step 6) meets it on its
  // way in rather than waiting for it there.
  const std::uint32_t key = PawnProbeKey(r);
  PawnHashSlot* slot = PawnHashSlotFor(key);
  if (slot != nullptr) __builtin_prefetch(slot);

  // 1. Phase weighting: material counts for more as pieces come off. The phase
  // is taken modulo 64, so a full set of pieces (74) counts as 10.
  const int p = r.materialSignature.phase() & 63;
  scratch.scaleWhiteAhead = static_cast<std::uint8_t>(ScaleStart + p / 2);
  scratch.scaleBlackAhead = scratch.scaleWhiteAhead;
  scratch.scaleReserved[0] = scratch.scaleReserved[1] = 0;
  scratch.unscaledScore = FloorDiv128(r.incrementalScore * (PhaseWeightBase - p));

  // 2. Endgame term: with little material the rule of the exact piece set,
  // which may end the evaluation itself.
  const EndgameOutcome endgame = EndgameTerm(record, scratch, ToWhiteView(r, scratch.unscaledScore));
  if (endgame.finished) return r.evalResult;
  scratch.unscaledScore += FromWhiteView(r, endgame.adjustment);

  // 3. Material score.
  r.materialScore = Scaled(scratch.unscaledScore, scratch, r.sideToMove);

  // 4. Lazy margin: tight only near the leaves and away from the root.
  const std::int32_t margin = r.remainingDepth <= TightMarginMaxDepth && r.plyIndex > TightMarginMinPly
                                  ? LazyMargin(r.pliesSinceEval)
                                  : WideLazyMargin;

  // 5. First lazy test: the previous ply's positional part carried over, with
  // extra slack because the pawn part is not known yet.
  std::int32_t estimate = r.materialScore + previous.materialScore - previous.evalScore;
  r.evalScore = estimate;
  const std::int32_t high = estimate + LazySlack + margin;
  const std::int32_t low = estimate - LazySlack - margin;
  if (high <= previous.alpha || low >= previous.beta) {
    r.evalResult = high <= previous.alpha ? high : low;
    r.pawnScore = r.materialScore + previous.materialScore - previous.pawnScore;
    return r.evalResult;
  }

  // 6. Pawn structure, from the pawn hash or computed and stored.
  PawnHashEntry entry;
  const bool hit = slot != nullptr && ProbePawnHash(*slot, key, entry);
  std::int32_t pawnStructure;
  if (hit) {
    RestorePawnHashEntry(entry, scratch);
    ApplyScaleChange(scratch, entry.scaleChange);
    pawnStructure = entry.score;
  } else {
    pawnStructure = EvaluatePawnStructure(r, scratch, slot, key);
  }
  scratch.unscaledScore += FromWhiteView(r, pawnStructure);

  // 7. Second lazy test, on the material and pawn part. A fresh entry also
  // brings the king-centre bytes (raw points, not 8-point steps); a hit does
  // not, so a position's pawnScore estimate may differ by them between the two.
  std::int32_t v = scratch.unscaledScore;
  if (!hit)
    v += FromWhiteView(r, scratch.pieceAdjust[WhiteKingCentre] - scratch.pieceAdjust[BlackKingCentre]);
  r.pawnScore = Scaled(v, scratch, r.sideToMove);
  estimate = r.pawnScore + previous.pawnScore - previous.evalScore;
  r.evalScore = estimate;
  if (estimate + margin <= previous.alpha) return r.evalResult = estimate + margin;
  if (estimate - margin >= previous.beta) return r.evalResult = estimate - margin;

  // 8. Full evaluation: first the sets a pawn-hash hit does not carry, then
  // every term with pieces.
  if (hit) {
    ComputePawnAttackSets(r, scratch);
    SetKingClasses(r, scratch);
  }
  EvalAccumulators totals;
  totals.trace = trace;
  ScoreFullTerms(r, scratch, totals);

  // 9. Combination.
  const std::int32_t t = FromWhiteView(r, totals.Total());
  r.pliesSinceEval = 0;
  r.evalScore = Scaled(TermStep * t + scratch.unscaledScore, scratch, r.sideToMove);
  r.evalResult = r.evalScore;
  return r.evalResult;
}

std::int32_t EvaluateStandalone(PlyRecord* record) { return EvaluateStandalone(record, nullptr); }

std::int32_t EvaluateStandalone(PlyRecord* record, EvalTermTrace* trace) {
  PlyRecord& r = *record;
  PlyRecord& previous = record[-1];
  ComputeSight(r);
  r.pawnKey = ComputePawnKey(r);
  r.incrementalScore = MaterialBalance(r) - TempoHalf;
  r.pliesSinceEval = 0;
  previous.materialScore = 0;
  previous.pawnScore = 0;
  previous.evalScore = 0;
  previous.alpha = std::numeric_limits<std::int32_t>::min();
  previous.beta = std::numeric_limits<std::int32_t>::max();
  return Evaluate(record, trace);
}

}  // namespace dravon
