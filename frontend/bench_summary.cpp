/*
 * Turns finished benchmark runs into printed text and JSON. A run's snapshot first becomes a set
 * of figures, a group of runs is then reduced to its spread and to one representative median run,
 * and the formatters print that run as the headline result. Scaling results take the same path
 * once per thread count, with speed-ups measured against the first step. Nothing here keeps state
 * between calls: the setup and the runs are passed in each time, and both output forms draw on the
 * same helpers, so their figures agree apart from rounding. Provenance, when the setup carries it,
 * is added last.
 */
#include "frontend/bench_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "frontend/score.h"

namespace dravon {

namespace {

// Uses std::to_chars rather than a printf-style call, so the decimal point stays a point whatever
// locale is set. A value too long for the buffer comes back as "0".
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

// Whole and remaining parts are scaled separately, so nodes * 1000 is never formed and cannot
// overflow for huge counts. For 2500007 nodes in 3000 ms: 833 * 1000 + 1007 * 1000 / 3000 = 833000
// + 335 = 833335, the same as the exact quotient rounded down.
std::uint64_t NodesPerSecond(const BenchRunFigures& run) {
  const std::uint64_t elapsed = run.elapsedMs == 0 ? 1 : run.elapsedMs;
  return run.nodes / elapsed * 1000 + run.nodes % elapsed * 1000 / elapsed;
}

// These words go into the JSON "outcome" field, so changing one changes the output format. A value
// outside the enumeration falls through to "idle".
const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed:
      return "completed";
    case RunOutcome::Stopped:
      return "stopped";
    case RunOutcome::EndedEarly:
      return "ended";
    case RunOutcome::Running:
      return "running";
    case RunOutcome::Idle:
      break;
  }
  return "idle";
}

std::string Line(const char* label, const std::string& value) {
  std::string line(label);
  // Pads the label to 16 columns so that the colons line up; a label longer than 16 characters
  // would be cut off here.
  line.resize(16, ' ');
  return line + ": " + value + "\n";
}

// Shared by the top level of a result and by each entry of its "runs" array, so a field added here
// appears in both. The ordered JSON type keeps the fields in the order written.
nlohmann::ordered_json RunJson(const BenchSetup& setup, const BenchRunFigures& run) {
  return {
      {"program", "dravon"},
      {"format", ResultFormat},
      {"version", DRAVON_VERSION},
      {"threads", setup.threads},
      {"standard", setup.threads <= StandardBenchThreads},
      {"seconds", setup.seconds},
      {"elapsed_ms", run.elapsedMs},
      {"nodes", run.nodes},
      {"knps", run.knps},
      // The dialog's two decimals, as a number.
      {"relative", std::round(run.relative * 100) / 100},
      {"depth", run.depth},
      {"hash_mb", setup.hashMegabytes},
      {"cpu", setup.cpu},
      {"logical_processors", setup.logicalProcessors},
      {"outcome", OutcomeName(run.outcome)},
  };
}

}  // namespace

BenchRunFigures FiguresOf(const RunSnapshot& snapshot) {
  BenchRunFigures figures;
  figures.outcome = snapshot.outcome;
  // A run that ended within the first millisecond counts as 1 ms, and the two rates below use this
  // raised value, so they agree with the elapsed time that is printed.
  figures.elapsedMs = snapshot.elapsedMs == 0 ? 1 : snapshot.elapsedMs;
  figures.nodes = snapshot.nodes;
  figures.knps = Knps(snapshot.nodes, figures.elapsedMs);
  figures.relative = RelativeSpeed(snapshot.nodes, figures.elapsedMs);
  figures.depth = snapshot.depth;
  return figures;
}

// Works on a sorted copy, leaving the runs in their original order. For 900, 1000 and 1100 kN/s
// the mean and median are 1000, the deviation is sqrt(20000 / 2) = 100 and the percentage is 10.
// No runs at all give all zeros.
KnpsSpread SpreadOf(const std::vector<BenchRunFigures>& runs) {
  KnpsSpread spread;
  if (runs.empty()) return spread;
  std::vector<std::int64_t> knps;
  knps.reserve(runs.size());
  for (const BenchRunFigures& run : runs) knps.push_back(run.knps);
  std::sort(knps.begin(), knps.end());
  const std::size_t n = knps.size();
  spread.min = knps.front();
  spread.max = knps.back();
  // The 0.0 start value makes the sum run in double; an integer 0 would truncate it to int at each
  // step.
  spread.mean = std::accumulate(knps.begin(), knps.end(), 0.0) / static_cast<double>(n);
  spread.median = n % 2 ? static_cast<double>(knps[n / 2])
                        : (static_cast<double>(knps[n / 2 - 1]) + static_cast<double>(knps[n / 2])) / 2;
  // The divisor n - 1 is zero for a single run, so the deviation then keeps its default of 0.
  if (n > 1) {
    double squares = 0;
    for (std::int64_t k : knps)
      squares += (static_cast<double>(k) - spread.mean) * (static_cast<double>(k) - spread.mean);
    spread.deviation = std::sqrt(squares / static_cast<double>(n - 1));
  }
  spread.deviationPercent = spread.mean > 0 ? 100 * spread.deviation / spread.mean : 0;
  return spread;
}

// Needs at least one run, since an empty vector has no valid index to return; callers check first.
// The result refers into the caller's vector and lives only as long as that does. Sorting indices
// leaves the runs in place, and the stable sort keeps equal speeds in run order.
const BenchRunFigures& MedianRun(const std::vector<BenchRunFigures>& runs) {
  std::vector<std::size_t> order(runs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return runs[a].knps < runs[b].knps; });
  // Rounds down to the lower middle: index 1 of four runs, index 2 of five. An actual run is
  // wanted here, because its nodes, time and depth must belong together.
  return runs[order[(order.size() - 1) / 2]];
}

std::string FormatBenchText(const BenchSetup& setup, const std::vector<BenchRunFigures>& runs) {
  std::string text;
  if (runs.empty()) return text;
  text +=
      Line("Processor", setup.cpu + " (" + std::to_string(setup.logicalProcessors) + " logical processors)");
  std::string threads = std::to_string(setup.threads);
  if (setup.threadsRequested > setup.threads)
    threads += " (asked for " + std::to_string(setup.threadsRequested) + "; reduced to the " +
               std::to_string(setup.usableProcessors) + " usable processors)";
  if (setup.threads > StandardBenchThreads) threads += std::string(" (") + ExtendedRunNote + ")";
  text += Line("Threads", threads);
  text += Line("Hash", std::to_string(setup.hashMegabytes) + " MB");
  if (setup.depthLimit > 0) {
    text += Line("Run", "to depth " + std::to_string(setup.depthLimit) +
                            " from cleared tables (signature: same nodes on every machine)");
  } else {
    std::string length = std::to_string(setup.seconds) + " s";
    if (setup.seconds != 60) length += " (shortened: not comparable with the 60 s benchmark)";
    text += Line("Run length", length);
  }

  if (runs.size() > 1) {
    text += "\n";
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const BenchRunFigures& run = runs[i];
      text += "Run " + std::to_string(i + 1) + ": " + std::to_string(run.knps) + " kN/s, relative " +
              FormatRelative(run.relative) + ", " + std::to_string(run.nodes) + " nodes in " +
              std::to_string(run.elapsedMs) + " ms, depth " + std::to_string(run.depth) + "\n";
    }
    const KnpsSpread spread = SpreadOf(runs);
    text += "\n";
    text += Line("Mean", Fixed(spread.mean, 1) + " kN/s");
    text += Line("Median", Fixed(spread.median, 1) + " kN/s");
    text += Line("Std deviation",
                 Fixed(spread.deviation, 1) + " kN/s (" + Fixed(spread.deviationPercent, 2) + " %)");
    text += Line("Min / max", std::to_string(spread.min) + " / " + std::to_string(spread.max) + " kN/s");
  }

  // With an even number of runs this run's speed can differ from the "Median" line above: for 900,
  // 1000, 1100 and 1300 that line says 1050.0, while the figures below come from the 1000 run.
  const BenchRunFigures& run = runs.size() > 1 ? MedianRun(runs) : runs.front();
  text += "\n";
  if (run.outcome == RunOutcome::Stopped)
    text +=
        "Stopped after " + std::to_string(run.elapsedMs) + " ms: partial figures, not a benchmark result\n";
  if (runs.size() > 1) text += "Median run:\n";
  text += Line("Elapsed", std::to_string(run.elapsedMs) + " ms");
  text += Line("Depth reached", std::to_string(run.depth));
  text += Line("Kilonodes/s", std::to_string(run.knps));
  text += Line("Relative speed", FormatRelative(run.relative) + " (P3 1.0 GHz = 1.00)");
  text += Line("Nodes searched", std::to_string(run.nodes));
  text += Line("Nodes/second", std::to_string(NodesPerSecond(run)));
  if (setup.provenance) text += FormatProvenanceText(*setup.provenance);
  return text;
}

nlohmann::ordered_json BenchJson(const BenchSetup& setup, const std::vector<BenchRunFigures>& runs) {
  if (runs.empty()) return nlohmann::ordered_json::object();
  nlohmann::ordered_json result = RunJson(setup, runs.size() > 1 ? MedianRun(runs) : runs.front());
  // The depth limit is tested first, so a depth run repeated several times is still of kind
  // "depth", although it also carries the "runs" array.
  result["kind"] = setup.depthLimit > 0 ? "depth" : runs.size() > 1 ? "runs" : "bench";
  if (setup.depthLimit > 0) result["depth_limit"] = setup.depthLimit;
  if (runs.size() > 1) {
    nlohmann::ordered_json each = nlohmann::ordered_json::array();
    for (const BenchRunFigures& run : runs) {
      nlohmann::ordered_json one = RunJson(setup, run);
      // The format number describes the whole document and stays at the top level only.
      one.erase("format");
      each.push_back(std::move(one));
    }
    result["runs"] = each;
    result["median_knps"] = SpreadOf(runs).median;
    const KnpsSpread spread = SpreadOf(runs);
    result["spread"] = {{"mean_knps", std::round(spread.mean * 10) / 10},
                        {"median_knps", spread.median},
                        {"deviation_knps", std::round(spread.deviation * 10) / 10},
                        {"deviation_percent", std::round(spread.deviationPercent * 100) / 100},
                        {"min_knps", spread.min},
                        {"max_knps", spread.max}};
  }
  if (setup.provenance) AddProvenanceJson(result, *setup.provenance);
  return result;
}

// For 12 this gives 1, 2, 4, 8, 12, and for 8 it gives 1, 2, 4, 8 without a second 8. Anything
// below 1 is treated as 1, which also guarantees that back() has an element to look at.
std::vector<int> ScalingThreadCounts(int maxThreads) {
  std::vector<int> counts;
  if (maxThreads < 1) maxThreads = 1;
  for (int threads = 1; threads <= maxThreads; threads *= 2) counts.push_back(threads);
  if (counts.back() != maxThreads) counts.push_back(maxThreads);
  return counts;
}

// Both rates are nodes per millisecond, so the unit cancels out: 6000000 nodes against 1000000 in
// equal times is 6.
double SpeedUp(const BenchRunFigures& run, const BenchRunFigures& oneThread) {
  const auto rate = [](const BenchRunFigures& r) {
    return static_cast<double>(r.nodes) / static_cast<double>(r.elapsedMs == 0 ? 1 : r.elapsedMs);
  };
  const double base = rate(oneThread);
  return base > 0 ? rate(run) / base : 0;
}

// A speed-up of 6 on 8 threads gives 0.75.
double Efficiency(const ScalingStep& step, const BenchRunFigures& oneThread) {
  return step.threads > 0 ? SpeedUp(step.figures, oneThread) / step.threads : 0;
}

ScalingStep ScalingStepOf(int threads, std::vector<BenchRunFigures> runs) {
  ScalingStep step;
  step.threads = threads;
  // Copies the median run out before the vector is moved on the next line; in the other order
  // there would be no runs left to choose from. Without runs the figures keep their defaults.
  if (!runs.empty()) step.figures = MedianRun(runs);
  step.runs = std::move(runs);
  return step;
}

namespace {

// The largest number of runs in any step, and at least 1, so steps without recorded runs count as
// a single round.
std::size_t RoundsOf(const std::vector<ScalingStep>& steps) {
  std::size_t rounds = 1;
  for (const ScalingStep& step : steps) rounds = std::max(rounds, step.runs.size());
  return rounds;
}

}  // namespace

std::string FormatScalingText(const BenchSetup& setup, const std::vector<ScalingStep>& steps) {
  std::string text;
  if (steps.empty()) return text;
  text +=
      Line("Processor", setup.cpu + " (" + std::to_string(setup.logicalProcessors) + " logical processors)");
  text += Line("Hash", std::to_string(setup.hashMegabytes) + " MB");
  std::string length = std::to_string(setup.seconds) + " s per thread count";
  if (setup.seconds != 60) length += " (shortened: not comparable with the 60 s benchmark)";
  text += Line("Run length", length);
  const std::size_t rounds = RoundsOf(steps);
  const std::string provenance = setup.provenance ? FormatProvenanceText(*setup.provenance) : std::string();
  if (rounds > 1)
    text += Line("Rounds",
                 std::to_string(rounds) + " (the thread counts in turn; each row is the count's median run)");
  text += "\nThreads      kN/s  Speed-up  Efficiency  Depth";
  text += rounds > 1 ? "  Spread (kN/s)\n" : "\n";
  // The first step is the base for every ratio, so the caller must put the one-thread step first.
  const BenchRunFigures& one = steps.front().figures;
  bool extended = false;
  for (const ScalingStep& step : steps) {
    char row[128];
    // The column widths match the heading above, so change them together. The strings from Fixed
    // live until the call ends, which keeps their c_str() pointers valid.
    std::snprintf(row, sizeof row, "%7d %9lld %8sx %10s %6d", step.threads,
                  static_cast<long long>(step.figures.knps), Fixed(SpeedUp(step.figures, one), 2).c_str(),
                  Fixed(Efficiency(step, one), 2).c_str(), step.figures.depth);
    text += row;
    if (rounds > 1) {
      const KnpsSpread spread = SpreadOf(step.runs);
      text += "  " + std::to_string(spread.min) + "-" + std::to_string(spread.max);
    }
    text += step.threads > StandardBenchThreads ? "  *\n" : "\n";
    extended = extended || step.threads > StandardBenchThreads;
  }
  if (extended) text += std::string("\n* ") + ExtendedRunNote + "\n";
  return text + provenance;
}

// Accepts an empty list: the first step is only read inside the loop, so the result then has an
// empty "scaling" array and "rounds" of 1.
nlohmann::ordered_json ScalingJson(const BenchSetup& setup, const std::vector<ScalingStep>& steps) {
  nlohmann::ordered_json result = {
      {"program", "dravon"},       {"format", ResultFormat},
      {"version", DRAVON_VERSION}, {"kind", "scaling"},
      {"seconds", setup.seconds},  {"hash_mb", setup.hashMegabytes},
      {"cpu", setup.cpu},          {"logical_processors", setup.logicalProcessors},
  };
  nlohmann::ordered_json table = nlohmann::ordered_json::array();
  for (const ScalingStep& step : steps) {
    const BenchRunFigures& run = step.figures;
    table.push_back({
        {"threads", step.threads},
        {"elapsed_ms", run.elapsedMs},
        {"nodes", run.nodes},
        {"knps", run.knps},
        {"relative", std::round(run.relative * 100) / 100},
        {"speedup", std::round(SpeedUp(run, steps.front().figures) * 100) / 100},
        {"efficiency", std::round(Efficiency(step, steps.front().figures) * 100) / 100},
        {"standard", step.threads <= StandardBenchThreads},
        {"depth", run.depth},
        {"outcome", OutcomeName(run.outcome)},
    });
    if (step.runs.size() > 1) {
      nlohmann::ordered_json each = nlohmann::ordered_json::array();
      // Keeps the order of the runs, unsorted, so a drift from round to round stays visible.
      for (const BenchRunFigures& r : step.runs) each.push_back(r.knps);
      table.back()["runs_knps"] = each;
    }
  }
  result["rounds"] = RoundsOf(steps);
  result["scaling"] = table;
  if (setup.provenance) AddProvenanceJson(result, *setup.provenance);
  return result;
}

}  // namespace dravon
