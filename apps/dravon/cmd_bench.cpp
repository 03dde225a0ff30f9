// `dravon bench`: the dialog's benchmark run on the command line, with
// repeated runs, JSON output and a deterministic depth signature.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/dravon/command.h"
#include "engine/interface/engine.h"
#include "engine/platform/console.h"
#include "frontend/bench_chart.h"
#include "frontend/bench_summary.h"
#include "frontend/benchmark_run.h"
#include "frontend/hash_size.h"
#include "frontend/processor.h"
#include "frontend/provenance.h"
#include "frontend/score.h"
#include "frontend/signature.h"
#include "frontend/signature_check.h"

namespace dravon::cli {

namespace {

// Runs the benchmark from the command line and reports the figures as text, JSON or an SVG chart.
// The registered subcommand fills the options and calls RunBench, which describes the machine,
// checks the build's signature, sets up the engine and then repeats the run itself or hands over
// to RunScaling. Both drive the search through a BenchmarkRun that reports progress to a
// ConsoleView. Results go to stdout, progress and errors to stderr. Ctrl-C sets a shared flag that
// the loops poll, so an interrupted measurement still prints the runs it has.
constexpr int InterruptedExit = 130;
// The figures were measured, but by a build that searches another tree.
constexpr int InvalidSignatureExit = 3;
// Long enough for the system's processor-time counters to tick on every processor.
constexpr std::uint32_t LoadSampleMs = 300;

// Not cleared once set: a single Ctrl-C stops the current run and also keeps the remaining ones
// from starting.
std::atomic<bool> Interrupted{false};

// Does no more than set the flag; WaitForRunEnd passes the stop on to the run from its own thread.
void OnInterrupt() { Interrupted.store(true); }

struct BenchOptions {
  std::string threads;  // empty: the standard run's default; "all": every usable processor
  int seconds = 60;
  int runs = 1;
  // 0 means a timed run; a positive value switches to a depth run and makes `seconds` irrelevant.
  int depth = 0;
  bool json = false;
  bool quiet = false;
  bool scaling = false;
  bool noCheck = false;
  std::string chart;
};

// Progress on stderr: a live bar on a terminal, a few plain lines elsewhere.
class ConsoleView final : public UndisplayedView {
 public:
  // A `runMs` of 0 stands for a depth run, which has no length to draw a bar against.
  ConsoleView(bool enabled, std::uint32_t runMs) : enabled_(enabled), runMs_(runMs) {
    live_ = enabled && ErrorStreamIsTerminal();
  }

  void ShowError(std::string_view text, std::string_view) override {
    std::cerr << text << "\n";
    errorShown = true;
  }
  // Stays set once ShowError has run; the run loops read it straight after StartStopPressed and
  // give up with exit code 1.
  std::atomic<bool> errorShown{false};

  // `index` counts from 0 and is shown from 1. The threshold for plain lines is reset because each
  // run is reported from its own start.
  void BeginRun(int index, int count) {
    nextPlainLine_ = 15000;
    if (!enabled_) return;
    std::string what = runMs_ ? std::to_string(runMs_ / 1000) + " s" : std::string("to the depth limit");
    if (count > 1) what += ", run " + std::to_string(index + 1) + " of " + std::to_string(count);
    std::cerr << "Searching the benchmark position (" << what << ")...\n";
  }

  void OnUpdate(const RunSnapshot& s) override {
    if (!enabled_) return;
    const std::int64_t knps = Knps(s.nodes, s.elapsedMs);
    char line[160];
    if (live_) {
      const int width = 30;
      // 15000 ms of a 60000 ms run give 15000 * 30 / 60000 = 7 filled cells. The minimum keeps a
      // run that overshoots its length at 30, and the test of runMs_ avoids a division by zero in
      // a depth run.
      const int filled =
          runMs_
              ? static_cast<int>(std::min<std::uint64_t>(width, std::uint64_t{s.elapsedMs} * width / runMs_))
              : 0;
      // The carriage return redraws the same line; the padded fields keep its length steady, so no
      // characters of the previous update remain.
      std::snprintf(line, sizeof(line), "\r[%-*s] %6.1f s  depth %2d  %8lld kN/s", width,
                    std::string(static_cast<std::size_t>(filled), '#').c_str(), s.elapsedMs / 1000.0, s.depth,
                    static_cast<long long>(knps));
      std::cerr << line << std::flush;
      barShown_ = true;
    } else if (s.elapsedMs >= nextPlainLine_) {
      // Steps from the last threshold, not from the elapsed time: an update at 15200 ms prints and
      // the next is due at 30000 ms, so late updates do not add up.
      nextPlainLine_ += 15000;
      std::snprintf(line, sizeof(line), "  %u s: depth %d, %lld kN/s\n", s.elapsedMs / 1000, s.depth,
                    static_cast<long long>(knps));
      std::cerr << line;
    }
  }

  // The bar leaves the cursor on its own line, so a newline is owed before other output, but only
  // if a bar was drawn.
  void OnRunEnded(const RunSnapshot&) override {
    if (barShown_) std::cerr << "\n";
    barShown_ = false;
  }

 private:
  bool enabled_;
  bool live_ = false;
  bool barShown_ = false;
  std::uint32_t runMs_;
  std::uint32_t nextPlainLine_ = 15000;
};

// Waits for the run to end, turning Ctrl-C into the run's own stop.
void WaitForRunEnd(BenchmarkRun& run) {
  // Ctrl-C is noticed at the next 20 ms poll, and StopPressed is repeated on each poll until the
  // run is no longer active.
  while (run.Active()) {
    if (Interrupted.load()) run.StopPressed();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.WaitForRun();
}

// A run with fewer search threads than asked for measured something else:
// no figures, and the threads that could not be started are named.
bool ThreadsMissing(const RunSnapshot& s) {
  // With 5 of 8 threads started the message names "threads 6-8 of 8"; with 7 of 8 it names "thread
  // 8 of 8".
  if (s.threadsStarted <= 0 || s.threadsStarted >= s.threadsWanted) return false;
  std::cerr << "Memory problems\n"
            << "dravon: could not start search thread"
            << (s.threadsWanted - s.threadsStarted > 1 ? "s " : " ") << s.threadsStarted + 1;
  if (s.threadsWanted - s.threadsStarted > 1) std::cerr << "-" << s.threadsWanted;
  std::cerr << " of " << s.threadsWanted << "; no result\n";
  return true;
}

bool WriteChart(const std::string& path, const std::string& svg) {
  // An open that fails leaves the stream in a failed state, so the one test after close covers
  // opening, writing and the final flush.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << svg;
  file.close();
  if (file) return true;
  std::cerr << "dravon: could not write the chart to '" << path << "'\n";
  return false;
}

// A run that otherwise succeeded still fails when the build's signature was wrong.
int FinalExit(int code, const BenchSetup& setup) {
  // Only a code of 0 is replaced, so an earlier failure keeps its own exit code.
  if (code == 0 && setup.provenance && setup.provenance->Invalid()) {
    std::cerr << "dravon: the signature check failed (" << setup.provenance->signature.nodes
              << " nodes, expected " << setup.provenance->signature.expected
              << "): the figures are not a benchmark result\n";
    return InvalidSignatureExit;
  }
  return code;
}

// One timed run per thread count of ScalingThreadCounts, each from cleared
// tables; with --runs K, K rounds over all counts in turn.
int RunScaling(const BenchOptions& options, const BenchSetup& setup, int machineThreads, ConsoleView& view,
               BenchmarkRun& run) {
  const std::vector<int> counts = ScalingThreadCounts(machineThreads);
  std::vector<std::vector<BenchRunFigures>> runs(counts.size());
  const int total = static_cast<int>(counts.size()) * options.runs;
  BenchRunFigures last;  // the run that ended the measurement decides the exit status
  bool ended = false;
  for (int k = 0; k < total && !ended && !Interrupted.load(); ++k) {
    // Counts 1, 2, 4 with two rounds run as 1, 2, 4, 1, 2, 4, so a slow spell of the machine is
    // spread over the counts instead of falling on one.
    const std::size_t i = static_cast<std::size_t>(k) % counts.size();
    view.BeginRun(k, total);
    run.StartStopPressed(counts[i]);
    if (view.errorShown.load()) return 1;
    WaitForRunEnd(run);
    // Tested before the figures are stored, so a run short of threads does not enter the table.
    if (ThreadsMissing(run.Snapshot())) {
      run.Close();
      return 1;
    }
    last = FiguresOf(run.Snapshot());
    runs[i].push_back(last);
    // The run that did not complete is already stored at this point; it is shown with the others
    // but ends the measurement.
    ended = last.outcome != RunOutcome::Completed;
  }
  std::vector<ScalingStep> steps;
  // Counts not reached before an early end have no runs and are left out of the steps.
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (!runs[i].empty()) steps.push_back(ScalingStepOf(counts[i], std::move(runs[i])));
  run.Close();

  // Without any step, Ctrl-C came before the first run began.
  if (steps.empty()) return InterruptedExit;
  if (options.json)
    std::cout << ScalingJson(setup, steps).dump(2) << "\n";
  else
    std::cout << FormatScalingText(setup, steps);
  if (!options.chart.empty() && !WriteChart(options.chart, ScalingChartSvg(setup, steps))) return 1;

  // Ctrl-C is tested first, so a stopped run gives 130 and not the message about an engine that
  // ended early.
  if (last.outcome == RunOutcome::Stopped || Interrupted.load()) return InterruptedExit;
  if (last.outcome != RunOutcome::Completed) {
    std::cerr << "dravon: the engine ended its search after " << last.elapsedMs
              << " ms, before the run length; the figures are not a benchmark result\n";
    return 1;
  }
  return FinalExit(0, setup);
}

int RunBench(const BenchOptions& options) {
  // At least one thread is assumed even if the processor count comes back as 0.
  const int usable = std::max(1, ProcessorCount());
  const int standardThreads = std::min(usable, StandardBenchThreads);
  BenchSetup setup;
  // std::stoi gets only text the option's validator accepted. A depth run defaults to one thread
  // to stay deterministic.
  if (options.threads == "all")
    setup.threadsRequested = usable;
  else if (!options.threads.empty())
    setup.threadsRequested = std::stoi(options.threads);
  else
    setup.threadsRequested = options.depth ? 1 : standardThreads;
  // 32 threads requested on 16 usable processors give 16 here, while threadsRequested keeps 32 and
  // is what the run is started with.
  setup.threads = std::min(setup.threadsRequested, usable);
  setup.usableProcessors = usable;
  setup.depthLimit = options.depth;
  // 0 seconds marks a depth run; it carries through to runMilliseconds and the progress text.
  setup.seconds = options.depth ? 0 : static_cast<std::uint32_t>(options.seconds);
  // A depth run is a signature: its table size must not depend on the machine.
  setup.hashMegabytes = options.depth ? SignatureHashMegabytes : MachineHashMegabytes();
  setup.cpu = ProcessorModel();
  setup.logicalProcessors = usable;

  // Provenance: the machine's load first, while nothing of ours runs, then
  // the signature check, both before the timed run and outside its length.
  Provenance provenance = CollectProvenance();
  provenance.signatureApplies = options.depth == 0;
  // Scaling goes up to all usable processors, so the load is sampled for that many.
  provenance.load = SampleLoad(LoadSampleMs, options.scaling ? usable : setup.threads);
  // Installed before the signature check, so a Ctrl-C during the check is seen as soon as it
  // returns.
  CallOnInterrupt(OnInterrupt);
  if (!options.depth && !options.noCheck) {
    if (!options.quiet && !options.json)
      std::cerr << "Checking the build's signature (depth " << SignatureDepth << ", one thread)...\n";
    provenance.signature = RunSignatureCheck();
    if (Interrupted.load()) return InterruptedExit;
  }
  setup.provenance = std::move(provenance);

  RunSettings settings;
  // At most 3600 * 1000 = 3600000, well within 32 bits.
  settings.runMilliseconds = setup.seconds * 1000;
  if (options.depth) {
    settings.mode = ModeDepth;
    settings.depth = static_cast<std::int16_t>(options.depth);
  }

  // Declared before `run` and so destroyed after it: the run reports to this view.
  ConsoleView view(!options.quiet && !options.json, settings.runMilliseconds);
  BenchmarkRun run(view, Language::English, settings);
  if (run.InitEngine(setup.hashMegabytes) != EngineInitialised) {
    std::cerr << "Memory problems\n";
    return 1;
  }
  // Short of memory the main table shrinks: the figures go with the size had.
  setup.hashMegabytes = static_cast<int>(run.HashKilobytes() / 1024);

  if (options.scaling) return RunScaling(options, setup, usable, view, run);

  std::vector<BenchRunFigures> results;
  for (int i = 0; i < options.runs && !Interrupted.load(); ++i) {
    view.BeginRun(i, options.runs);
    run.StartStopPressed(setup.threadsRequested);
    if (view.errorShown.load()) return 1;  // the engine could not be set up
    WaitForRunEnd(run);
    if (ThreadsMissing(run.Snapshot())) {
      run.Close();
      return 1;
    }
    results.push_back(FiguresOf(run.Snapshot()));
    // The stopped run's figures are kept and printed; the exit code then tells that they were
    // interrupted.
    if (results.back().outcome == RunOutcome::Stopped) break;
  }
  run.Close();

  // `--runs` is at least 1, so an empty list means Ctrl-C came before the first run.
  if (results.empty()) return InterruptedExit;
  if (options.json)
    std::cout << BenchJson(setup, results).dump(2) << "\n";
  else
    std::cout << FormatBenchText(setup, results);
  // The figures are already on stdout, so a chart that cannot be written costs only the exit code.
  if (!options.chart.empty() && !WriteChart(options.chart, RunsChartSvg(setup, results))) return 1;

  if (results.back().outcome == RunOutcome::Stopped || Interrupted.load()) return InterruptedExit;
  // A timed run must reach its length; an engine that gives up earlier has no score.
  if (!options.depth && results.back().outcome != RunOutcome::Completed) {
    std::cerr << "dravon: the engine ended its search after " << results.back().elapsedMs
              << " ms, before the run length; the figures are not a benchmark result\n";
    return 1;
  }
  return FinalExit(0, setup);
}

// Constructed before main() runs, which puts the subcommand in the registry in time. The options
// are shared because the parser writes to them after this function has returned; the callback's
// copy keeps them alive.
const RegisterCommand Registration([](CLI::App& app, int& exitCode) {
  auto options = std::make_shared<BenchOptions>();
  CLI::App* bench =
      app.add_subcommand("bench", "Run the benchmark: 60 s of analysis of the benchmark position");
  bench
      ->add_option("--threads", options->threads,
                   "Search threads, 1 to the usable processors, or 'all' (default: usable processors, "
                   "at most 8, the standard run; more threads make an extended run)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // The number must use up the whole text: "8x" stops at the x and is refused, as is a
            // value too large for int.
            int n = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (text == "all" ||
                (error == std::errc() && end == text.data() + text.size() && n >= 1 && n <= MaxThreads))
              return {};
            return "must be a thread count from 1 to " + std::to_string(MaxThreads) + " or 'all', not '" +
                   text + "'";
          },
          "N|all"));
  // Kept so that --depth can exclude it: a depth run has no time length.
  auto* seconds = bench
                      ->add_option("--seconds", options->seconds,
                                   "Run length in seconds (default 60; other lengths are not comparable)")
                      ->check(CLI::Range(1, 3600));
  auto* threads = bench->get_option("--threads");
  bench->add_option("--runs", options->runs, "Repeat the run K times and show the spread")
      ->check(CLI::Range(1, 100));
  bench
      ->add_option("--depth", options->depth,
                   "Deterministic signature run to depth N instead of the timed run")
      ->check(CLI::Range(1, 67))
      ->excludes(seconds);
  bench->add_flag("--json", options->json, "Print the result as one JSON object");
  bench->add_flag("--quiet", options->quiet, "No progress output");
  // Excludes --threads because scaling chooses the thread counts itself.
  bench
      ->add_flag("--scaling", options->scaling,
                 "Run for 1, 2, 4, 8, 16, ... threads and the usable processor count, --seconds each, "
                 "and show kN/s, the speed-up over one thread and the efficiency; with --runs K, K "
                 "rounds over the thread counts in turn and the median of each")
      ->excludes(threads)
      ->excludes(bench->get_option("--depth"));
  bench->add_flag("--no-check", options->noCheck,
                  "Skip the signature check (a depth-8 one-thread search before the timed run)");
  bench
      ->add_option("--chart", options->chart,
                   "Write an SVG chart of the runs (--runs) or of the scaling (--scaling) to FILE")
      ->type_name("FILE.svg")
      ->excludes(bench->get_option("--depth"));
  // Runs inside the parse, so an exception from RunBench reaches the handlers around app.parse in
  // main.cpp.
  bench->callback([options, &exitCode] { exitCode = RunBench(*options); });
});

}  // namespace

}  // namespace dravon::cli
