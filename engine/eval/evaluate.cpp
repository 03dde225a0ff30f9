#include "engine/eval/evaluate.h"

#include <limits>

#include "engine/board/makemove.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

namespace {

constexpr std::int32_t LazySlack = 512;

// Floor division by 128: an arithmetic shift rounds towards minus infinity.
constexpr std::int32_t FloorDiv128(std::int32_t v) { return v >> 7; }
static_assert(FloorDiv128(-1) == -1 && FloorDiv128(-128) == -1 && FloorDiv128(-129) == -2);

// Scales a score by the multiplier of the side that is ahead: the side that
// just moved when the score is 0 or more, else the side to move.
std::int32_t Scaled(std::int32_t score, const EvalScratch& scratch, int sideToMove) {
  const int ahead = score >= 0 ? sideToMove ^ 1 : sideToMove;
  const int scale = ahead == White ? scratch.scaleWhiteAhead : scratch.scaleBlackAhead;
  return FloorDiv128(score * scale);
}

}  // namespace

std::int32_t Evaluate(PlyRecord* record) {
  PlyRecord& r = *record;
  const PlyRecord& previous = record[-1];
  EvalScratch& scratch = BeginEvalScratch(record);

  // 1. Phase weighting: material counts for more as pieces come off. The phase
  // is taken modulo 64, so a full set of pieces (74) counts as 10.
  const int p = r.materialSignature.phase() & 63;
  scratch.scaleWhiteAhead = static_cast<std::uint8_t>(113 + p / 2);
  scratch.scaleBlackAhead = scratch.scaleWhiteAhead;
  scratch.unscaledScore = FloorDiv128(r.incrementalScore * (180 - p));

  // 2. Material score.
  r.materialScore = Scaled(scratch.unscaledScore, scratch, r.sideToMove);

  // 3. Lazy margin: tight only near the leaves and away from the root.
  const std::int32_t margin =
      r.remainingDepth <= 8 && r.plyIndex > 6 ? LazyMargin(r.pliesSinceEval) : WideLazyMargin;

  // 4. First lazy test: the previous ply's positional part carried over, with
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

  // 5. Second lazy test, on the material and pawn part.
  r.pawnScore = Scaled(scratch.unscaledScore, scratch, r.sideToMove);
  estimate = r.pawnScore + previous.pawnScore - previous.evalScore;
  r.evalScore = estimate;
  if (estimate + margin <= previous.alpha) return r.evalResult = estimate + margin;
  if (estimate - margin >= previous.beta) return r.evalResult = estimate - margin;

  // 6. Full evaluation.
  r.pliesSinceEval = 0;
  r.evalScore = Scaled(scratch.unscaledScore, scratch, r.sideToMove);
  r.evalResult = r.evalScore;
  return r.evalResult;
}

std::int32_t EvaluateStandalone(PlyRecord* record) {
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
  return Evaluate(record);
}

}  // namespace dravon
