// Cost of the piece and king terms of one full evaluation (what every full
// evaluation pays after the pawn part), on the benchmark position.
#include <benchmark/benchmark.h>

#include "engine/board/fen.h"
#include "engine/board/tables.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/pawn_levers.h"
#include "engine/eval/pawn_structure.h"
#include "engine/eval/piece_terms.h"
#include "engine/eval/psqt.h"
#include "engine/search/thread.h"

namespace dravon {
namespace {

constexpr const char* BenchmarkFen = "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13";

void BM_PieceAndKingTerms(benchmark::State& state) {
  InitStaticTables();
  InitEvalTables();
  SetPosition(ReadFen(BenchmarkFen).position);
  const PlyRecord& r = *MainRoot();
  // The scratch as the pawn part leaves it.
  EvalScratch base{};
  base.scaleWhiteAhead = base.scaleBlackAhead = 118;
  EvaluatePawnStructure(r, base, nullptr, 0);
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

BENCHMARK(BM_PieceAndKingTerms);

}  // namespace
}  // namespace dravon
