// Cost of the pawn part of the evaluation: a full pawn-structure evaluation
// (what a pawn-hash miss pays) against a probe that hits.
#include <benchmark/benchmark.h>

#include "engine/board/fen.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/pawn_hash.h"
#include "engine/eval/pawn_structure.h"
#include "engine/eval/psqt.h"

namespace dravon {
namespace {

// Measures the pawn evaluation twice on one middlegame position: computed in full, and restored
// from a filled hash slot. Both benchmarks take the root from Prepared, which must build the
// tables before it sets the position.
constexpr const char* MiddlegameFen = "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9";

// The reference is to the shared main root, so a later SetPosition changes what it shows.
const PlyRecord& Prepared() {
  InitStaticTables();
  InitEvalTables();
  SetPosition(ReadFen(MiddlegameFen).position);
  return *MainRoot();
}

void BM_PawnStructureMiss(benchmark::State& state) {
  const PlyRecord& r = Prepared();
  const std::uint32_t key = PawnProbeKey(r);
  PawnHashSlot slot{};
  EvalScratch scratch{};
  for (auto _ : state) {
    // Reset on each pass because the evaluation is handed the scratch to modify.
    scratch.scaleWhiteAhead = scratch.scaleBlackAhead = 118;
    benchmark::DoNotOptimize(EvaluatePawnStructure(r, scratch, &slot, key));
  }
}

void BM_PawnHashHit(benchmark::State& state) {
  const PlyRecord& r = Prepared();
  const std::uint32_t key = PawnProbeKey(r);
  PawnHashSlot slot{};
  EvalScratch scratch{};
  // Fills the slot once outside the timed loop, so the probes below find their key.
  EvaluatePawnStructure(r, scratch, &slot, key);
  PawnHashEntry entry;
  for (auto _ : state) {
    const bool hit = ProbePawnHash(slot, key, entry);
    RestorePawnHashEntry(entry, scratch);
    benchmark::DoNotOptimize(hit);
    // Keeps the compiler from dropping the restore, whose result is not otherwise used.
    benchmark::DoNotOptimize(scratch);
  }
}

BENCHMARK(BM_PawnStructureMiss);
BENCHMARK(BM_PawnHashHit);

}  // namespace
}  // namespace dravon
