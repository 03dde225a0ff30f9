// One-thread search speed on the benchmark position: a fixed-depth search
// from freshly cleared tables; the counter reports searched nodes per second.
// The second argument switches the selective steps (null move, verification,
// pre-search, singular extension) off (0) or on (1), so their worth is
// measured on one build, with one evaluation.
#include <benchmark/benchmark.h>

#include "engine/board/fen.h"
#include "engine/board/thread_record.h"
#include "engine/interface/engine.h"
#include "engine/interface/hash_tables.h"
#include "engine/platform/clock.h"
#include "engine/search/engine_state.h"
#include "engine/search/iteration.h"
#include "engine/search/reports.h"
#include "engine/search/selective.h"

namespace dravon {
namespace {

constexpr const char* BenchmarkFen = "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13";

void BM_SearchBenchmarkPosition(benchmark::State& state) {
  PvReport pv{};
  if (EngineInit(nullptr, &pv, nullptr, nullptr, nullptr, nullptr, 256 * 1024) != EngineInitialised) {
    state.SkipWithError("engine initialisation failed");
    return;
  }
  Engine.activeThreads.store(1);
  const bool selective = state.range(1) != 0;
  const EngineParameters parameters = Engine.parameters;
  const SelectiveSettingsState settings = SelectiveSettings;
  if (!selective) {
    Engine.parameters.nullMoveParameter = 0;
    SelectiveSettings = {false, false, false};
  }
  const PositionRecord position = ReadFen(BenchmarkFen).position;
  const int depth = static_cast<int>(state.range(0));
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearLearnedTables();
    SetPosition(position);
    ResetRunReports();
    SearchControl.store(NoTimeLimit);
    Engine.runStartTick = TickCount();
    state.ResumeTiming();
    IterationLoop(350, 350, depth);
    nodes += NodeTotal();
  }
  SearchControl.store(0);
  Engine.parameters = parameters;
  SelectiveSettings = settings;
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["nodes"] = static_cast<double>(nodes) / static_cast<double>(state.iterations());
  EngineShutdown();
}

BENCHMARK(BM_SearchBenchmarkPosition)
    ->ArgNames({"depth", "selective"})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace dravon
