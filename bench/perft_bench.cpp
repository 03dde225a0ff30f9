// Perft speed on two standard positions; the counter reports leaf nodes per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/board/fen.h"
#include "engine/board/perft.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"

namespace dravon {
namespace {

// ReadFen's position goes through SetPosition into the root record that MainRoot returns, so both
// steps come before the timed loop.
void PerftFrom(benchmark::State& state, const char* fen) {
  InitStaticTables();
  SetPosition(ReadFen(fen).position);
  // Allocated once outside the loop, so the timing holds no allocation.
  std::vector<Move> buffer(MoveBufferWords);
  const int depth = static_cast<int>(state.range(0));
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    nodes += Perft(MainRoot(), depth, buffer.data());
  }
  // The sum covers all iterations; kIsRate divides it by the elapsed time.
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_PerftStart(benchmark::State& state) { PerftFrom(state, StartFen); }
void BM_PerftKiwipete(benchmark::State& state) {
  PerftFrom(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
}

// Depth 5 here gives 4,865,609 leaves, close to Kiwipete's 4,085,603 at depth 4.
BENCHMARK(BM_PerftStart)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerftKiwipete)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravon
