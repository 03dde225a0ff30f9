// The command-line benchmark's results: one record per run, the spread over
// repeated runs, and the two printed forms (text for people and harnesses,
// JSON for tools). Figures come from frontend/score.h, as in the dialog.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "frontend/benchmark_view.h"
#include "frontend/provenance.h"

namespace dravon {

struct BenchRunFigures {
  RunOutcome outcome = RunOutcome::Idle;
  std::uint32_t elapsedMs = 0;
  std::uint64_t nodes = 0;
  std::int64_t knps = 0;
  double relative = 0;
  int depth = 0;
};

BenchRunFigures FiguresOf(const RunSnapshot& snapshot);

// The standard benchmark uses at most this many threads; wider runs are
// extended runs, whose figures are not the standard one.
constexpr int StandardBenchThreads = 8;
inline constexpr const char* ExtendedRunNote = "extended: the standard figure uses at most 8 threads";

struct BenchSetup {
  int threads = 1;           // as the engine uses them
  int threadsRequested = 1;  // as asked for
  int usableProcessors = 1;
  std::uint32_t seconds = 60;  // run length; 0 for a depth run
  int depthLimit = 0;          // nonzero for a depth (signature) run
  int hashMegabytes = 256;
  std::string cpu;
  int logicalProcessors = 1;
  // Where the figures came from; printed after them when present.
  std::optional<Provenance> provenance;
};

struct KnpsSpread {
  double mean = 0, median = 0, deviation = 0, deviationPercent = 0;
  std::int64_t min = 0, max = 0;
};

// Sample standard deviation; 0 for a single run.
KnpsSpread SpreadOf(const std::vector<BenchRunFigures>& runs);

// The run whose kN/s is the median (the lower of the two middle ones).
const BenchRunFigures& MedianRun(const std::vector<BenchRunFigures>& runs);

// Human-readable summary, whose figures end with the lines benchmark harnesses
// parse: "Nodes searched  : N" and "Nodes/second    : N"; the provenance
// lines follow them.
std::string FormatBenchText(const BenchSetup& setup, const std::vector<BenchRunFigures>& runs);

nlohmann::ordered_json BenchJson(const BenchSetup& setup, const std::vector<BenchRunFigures>& runs);

// The scaling run: the same timed run once per thread count, or in rounds
// over all thread counts, so that a drift of the machine's speed hits every
// count alike.
struct ScalingStep {
  int threads = 1;
  BenchRunFigures figures;            // the median run when there are several
  std::vector<BenchRunFigures> runs;  // every run of this count, in round order
};

// A step of one or more runs: `figures` is their median run (MedianRun).
ScalingStep ScalingStepOf(int threads, std::vector<BenchRunFigures> runs);

// 1, 2, 4, 8, 16, ... threads, none above `maxThreads`; `maxThreads` itself
// is measured too, so the machine's full width always appears.
std::vector<int> ScalingThreadCounts(int maxThreads);

// kN/s of `run` over that of `oneThread` (from the exact node rates); 0 when
// the one-thread run searched nothing.
double SpeedUp(const BenchRunFigures& run, const BenchRunFigures& oneThread);

// Speed-up per thread: 1.00 when every thread adds a whole one-thread speed.
double Efficiency(const ScalingStep& step, const BenchRunFigures& oneThread);

// A table of threads, kN/s, speed-up over the first (one-thread) step and efficiency.
std::string FormatScalingText(const BenchSetup& setup, const std::vector<ScalingStep>& steps);
nlohmann::ordered_json ScalingJson(const BenchSetup& setup, const std::vector<ScalingStep>& steps);

}  // namespace dravon
