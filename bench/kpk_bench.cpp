// Cost of solving both king-and-pawn endings and the wrong-bishop ending (the bulk of
// InitKingPawnTables) and of one probe.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/endgame/kpk.h"
#include "engine/endgame/kpk_solver.h"
#include "engine/endgame/wrong_bishop.h"

namespace dravon {
namespace {

void BM_SolveKingPawnEndings(benchmark::State& state) {
  const auto solution = std::make_unique<KingPawnSolution>();
  for (auto _ : state) {
    SolveKingPawnEndings(*solution);
    benchmark::DoNotOptimize(solution->kpkp.back());
  }
}
BENCHMARK(BM_SolveKingPawnEndings)->Unit(benchmark::kMillisecond);

// The wrong-bishop ending, solved after the king-and-pawn tables it reads.
void BM_BuildWrongBishopTable(benchmark::State& state) {
  InitKingPawnTables();
  for (auto _ : state) BuildWrongBishopTable();
}
BENCHMARK(BM_BuildWrongBishopTable)->Unit(benchmark::kMillisecond);

void BM_KpkProbe(benchmark::State& state) {
  InitKingPawnTables();
  Square pawn = 9, king = 0, other = 40;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KpkWhiteWins(pawn, king, other));
    king = (king + 5) & 63;
    other = (other + 11) & 63;
    pawn = pawn == 54 ? 9 : pawn + 1;
  }
}
BENCHMARK(BM_KpkProbe);

}  // namespace
}  // namespace dravon
