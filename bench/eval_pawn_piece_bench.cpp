// Cost of the piece and king terms of one full evaluation (what every full
// evaluation pays after the pawn part), alone and with the pawn terms with
// pieces (levers, hanging pawns, blockaders, passed pawns), on the benchmark
// position and on a rook ending with passed pawns.
#include <benchmark/benchmark.h>

#include "engine/board/fen.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/passed_pawns.h"
#include "engine/eval/pawn_levers.h"
#include "engine/eval/pawn_structure.h"
#include "engine/eval/pawn_targets.h"
#include "engine/eval/piece_terms.h"
#include "engine/eval/psqt.h"
#include "engine/evaluate/evaluate.h"

namespace dravon {
namespace {

const char* const Positions[] = {
    "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13",
    "8/5pk1/1P4p1/P6p/7P/6P1/1r3PK1/1R6 w - - 0 45",
};

// Sets up position `index` and returns the scratch as the pawn part leaves it.
EvalScratch PawnPartOf(int index) {
  InitStaticTables();
  InitEvalTables();
  SetPosition(ReadFen(Positions[index]).position);
  EvalScratch base{};
  base.scaleWhiteAhead = base.scaleBlackAhead = 118;
  EvaluatePawnStructure(*MainRoot(), base, nullptr, 0);
  return base;
}

void BM_PieceTermsWithPawnTerms(benchmark::State& state) {
  const EvalScratch base = PawnPartOf(static_cast<int>(state.range(0)));
  const PlyRecord& r = *MainRoot();
  for (auto _ : state) {
    EvalScratch s = base;
    EvalAccumulators acc;
    ScoreFullTerms(r, s, acc);
    benchmark::DoNotOptimize(acc.Total());
  }
}

// The same without the pawn terms, for the difference.
void BM_PieceTermsAlone(benchmark::State& state) {
  const EvalScratch base = PawnPartOf(static_cast<int>(state.range(0)));
  const PlyRecord& r = *MainRoot();
  for (auto _ : state) {
    EvalScratch s = base;
    EvalAccumulators acc;
    PreparePieceTermSets(r, s);
    ScorePieceTerms(r, s, acc);
    ScoreKingPosition<White>(r, s, acc);
    ScoreKingPosition<Black>(r, s, acc);
    benchmark::DoNotOptimize(acc.Total());
  }
}

BENCHMARK(BM_PieceTermsWithPawnTerms)->Arg(0)->Arg(1);
BENCHMARK(BM_PieceTermsAlone)->Arg(0)->Arg(1);

}  // namespace
}  // namespace dravon
