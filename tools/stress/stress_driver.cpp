// `dravon_stress`: long runs of the engine interface that the test suite
// cannot afford.
//
//   cycles  benchmark analyses on 1-8 threads, each stopped at a random
//           moment; every run must end within the watchdog's limit and leave
//           the engine ready, with every secondary thread gone.
//   soak    one 8-thread analysis for minutes; it must keep searching, end on
//           the stop, and its resident memory must stay flat.
//
// Both finish with a depth run whose node count must equal the one taken
// before the stress: the runs may not have left anything behind that a new
// game does not clear.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <random>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "engine/interface/engine.h"
#include "engine/search/search_threads.h"
#include "engine/search/splitpoint.h"
#include "frontend/benchmark_opening.h"
#include "frontend/hash_size.h"
#include "tools/stress/process_probe.h"

namespace dravon::stress {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int cycles = 1000;
  int maxDelayMs = 500;
  int seconds = 600;
  int sampleSeconds = 10;
  int settleSeconds = 5;
  int marginKilobytes = 4096;
  int threads = 8;
  int maxThreads = StandardThreads;  // cycles draw 1 .. this many; the engine is sized for it
  int watchdogMs = 10000;
  int hashMegabytes = 0;  // 0: as the benchmark sizes it for this machine
  int checkDepth = 9;
  unsigned seed = 20240607;
};

// The report records the engine writes into, and what the callback saw.
PvReport Pv{};
CurrentMoveReport CurrentMove{};
DepthReport Depth{};
NodesReport Nodes{};
HashReport Hash{};
std::atomic<std::uint64_t> StartedReports{0};
std::atomic<std::uint64_t> PvReports{0};
std::atomic<std::uint64_t> LatestNodes{0};
std::atomic<int> LatestDepth{0};

std::int32_t OnReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  switch (message) {
    case ReportMessage::ReportStarted:
      StartedReports.fetch_add(1);
      break;
    case ReportMessage::ReportPv:
      PvReports.fetch_add(1);
      LatestNodes.store(ReportRecord<PvReport>(record).nodes);
      LatestDepth.store(ReportRecord<PvReport>(record).depth);
      break;
    case ReportMessage::ReportNodes:
      LatestNodes.store(ReportRecord<NodesReport>(record).nodes);
      break;
    case ReportMessage::ReportDepth:
      LatestDepth.store(ReportRecord<DepthReport>(record).depth);
      break;
    case ReportMessage::ReportCurrentMove:
      break;
  }
  return 0;
}

// The benchmark's task, written the way the front end writes it: under the
// request's lock, from a record zeroed once.
void FillBenchmarkRequest(EngineRequest& request, int threads, std::int16_t mode, int depth) {
  AcquireRequestLock(request);
  request.useStartPosition = 1;
  std::copy(BenchmarkOpening, BenchmarkOpening + BenchmarkOpeningMoves, request.moves);
  request.moveCount = BenchmarkOpeningMoves;
  request.lineCount = 1;
  request.threadCount = static_cast<std::int16_t>(threads);
  request.mode = mode;
  request.depth = static_cast<std::int16_t>(depth);
  ReleaseRequestLock(request);
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A run on a thread of its own, as the benchmark worker makes it.
class Run {
 public:
  explicit Run(EngineRequest& request) {
    std::promise<void> ended;
    ended_ = ended.get_future();
    thread_ = std::thread([&request, promise = std::move(ended)]() mutable {
      EngineRun(&request);
      promise.set_value();
    });
  }
  ~Run() {
    if (thread_.joinable()) thread_.join();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool Ended() const { return ended_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  // True once the run shows as busy (or has already ended), within `limitMs`.
  bool WaitUntilBusy(int limitMs) const {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (EngineIsRunning() == 0 && !Ended()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  bool WaitForEnd(int limitMs) {
    if (ended_.wait_for(std::chrono::milliseconds(limitMs)) != std::future_status::ready) return false;
    thread_.join();
    return true;
  }

 private:
  std::future<void> ended_;
  std::thread thread_;
};

// A hung run cannot be joined: say where it hangs and leave at once.
[[noreturn]] void Hung(const char* what, int cycle, int threads, double delayMs) {
  std::printf("FAIL %s: cycle %d, %d threads, stop after %.3f ms; running %d, start words", what, cycle,
              threads, delayMs, EngineIsRunning());
  for (int i = 1; i < static_cast<int>(EngineThreadLimit()); ++i)
    std::printf(" %d", SecondaryStartWord[i].load());
  std::printf(", idle %d\n", Parallel.idleCount.load());
  std::fflush(stdout);
  std::_Exit(3);
}

// The state every run must leave; prints what differs and returns false.
// ThreadSanitizer's runtime starts a background thread of its own whenever it
// first needs one, so under it the count may be one above the baseline.
#if defined(__SANITIZE_THREAD__)
constexpr int SanitizerRuntimeThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int SanitizerRuntimeThreads = 1;
#else
constexpr int SanitizerRuntimeThreads = 0;
#endif
#else
constexpr int SanitizerRuntimeThreads = 0;
#endif

bool AtRest(int baselineThreads, const char* when) {
  bool ok = true;
  auto fail = [&](const std::string& text) {
    std::printf("FAIL %s: %s\n", when, text.c_str());
    ok = false;
  };
  if (EngineIsRunning() != 0) fail("the engine still shows as running");
  if (EngineIsReady() != 1) fail("the engine is no longer ready");
  for (int i = 1; i < static_cast<int>(EngineThreadLimit()); ++i) {
    const std::int32_t word = SecondaryStartWord[i].load();
    if (word != StartWordWaiting && word != StartWordFinished)
      fail("thread " + std::to_string(i) + " start word " + std::to_string(word));
  }
  if (Parallel.idleCount.load() != 0) fail("idle count " + std::to_string(Parallel.idleCount.load()));
  if (AnySplitPointActive()) fail("split points still active");
  if (!AllSplitPointsFree()) fail("split points not returned");
  // A joined thread can linger in /proc for a moment while the kernel reaps it.
  const auto atBaseline = [baselineThreads](int alive) {
    return alive >= baselineThreads && alive <= baselineThreads + SanitizerRuntimeThreads;
  };
  int alive = ThreadCount();
  for (int tries = 0; !atBaseline(alive) && tries < 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    alive = ThreadCount();
  }
  if (!atBaseline(alive))
    fail(std::to_string(alive) + " threads alive, " + std::to_string(baselineThreads) + " before the run");
  std::fflush(stdout);
  return ok;
}

// Nodes of a one-thread depth run from a new game: the same on every call
// unless some state escaped the new game's clearing.
std::uint64_t SignatureNodes(EngineRequest& request, const Options& options) {
  EngineNewGame();
  FillBenchmarkRequest(request, 1, ModeDepth, options.checkDepth);
  Run run(request);
  if (!run.WaitForEnd(120000)) Hung("depth run did not end", -1, 1, 0);
  return LatestNodes.load();
}

int Cycles(EngineRequest& request, const Options& options, int baselineThreads) {
  std::mt19937 random(options.seed);
  std::uniform_int_distribution<int> threadCount(1, options.maxThreads);
  // Half the stops land in the first 5 ms, where the run sets up and starts
  // its threads; the rest anywhere in the first iterations.
  std::uniform_int_distribution<int> earlyUs(0, 5000);
  std::uniform_int_distribution<int> lateUs(0, options.maxDelayMs * 1000);
  double minCycle = 1e300, maxCycle = 0, maxStop = 0, sumCycle = 0;
  int runsPerThreads[MaxThreads + 1] = {};
  int withFinalReport = 0;
  const Clock::time_point begin = Clock::now();

  for (int cycle = 0; cycle < options.cycles; ++cycle) {
    const int threads = threadCount(random);
    const int delayUs = (cycle % 2 == 0) ? earlyUs(random) : lateUs(random);
    const std::uint64_t startedBefore = StartedReports.load();
    const std::uint64_t pvBefore = PvReports.load();

    const Clock::time_point cycleStart = Clock::now();
    EngineNewGame();
    FillBenchmarkRequest(request, threads, ModeAnalysis, 0);
    Run run(request);
    // A stop counts only once the run shows as busy, as in the front end.
    if (!run.WaitUntilBusy(options.watchdogMs)) Hung("run never became busy", cycle, threads, delayUs / 1e3);
    if (run.Ended()) {
      std::printf("FAIL cycle %d: an analysis ended before it was stopped\n", cycle);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    const Clock::time_point stopAt = Clock::now();
    EngineStop();
    if (!run.WaitForEnd(options.watchdogMs))
      Hung("run did not end after the stop", cycle, threads, delayUs / 1e3);
    const Clock::time_point end = Clock::now();

    if (!AtRest(baselineThreads, ("cycle " + std::to_string(cycle)).c_str())) return 1;
    if (StartedReports.load() != startedBefore + 1) {
      std::printf("FAIL cycle %d: %" PRIu64 " start reports\n", cycle, StartedReports.load() - startedBefore);
      return 1;
    }
    if (PvReports.load() > pvBefore) ++withFinalReport;

    const double cycleMs = Milliseconds(end - cycleStart);
    minCycle = std::min(minCycle, cycleMs);
    maxCycle = std::max(maxCycle, cycleMs);
    maxStop = std::max(maxStop, Milliseconds(end - stopAt));
    sumCycle += cycleMs;
    ++runsPerThreads[threads];
    if ((cycle + 1) % 100 == 0) {
      std::printf("%d cycles, %.1f s\n", cycle + 1, Milliseconds(Clock::now() - begin) / 1e3);
      std::fflush(stdout);
    }
  }

  std::printf(
      "cycles %d in %.1f s; cycle time min %.2f ms, mean %.2f ms, max %.2f ms; stop to return max %.2f ms\n",
      options.cycles, Milliseconds(Clock::now() - begin) / 1e3, minCycle, sumCycle / options.cycles, maxCycle,
      maxStop);
  std::printf("runs by thread count:");
  for (int t = 1; t <= options.maxThreads; ++t)
    if (runsPerThreads[t] != 0) std::printf(" %d:%d", t, runsPerThreads[t]);
  std::printf("; runs with a final best line %d\n", withFinalReport);
  return 0;
}

int Soak(EngineRequest& request, const Options& options, int baselineThreads) {
  EngineNewGame();
  FillBenchmarkRequest(request, options.threads, ModeAnalysis, 0);
  const Clock::time_point begin = Clock::now();
  Run run(request);
  if (!run.WaitUntilBusy(options.watchdogMs)) Hung("soak run never became busy", 0, options.threads, 0);

  auto sleepUntil = [&](int second) { std::this_thread::sleep_until(begin + std::chrono::seconds(second)); };
  std::int64_t baseline = -1, highest = 0, last = 0;
  std::uint64_t lastNodes = 0;
  int failures = 0;
  sleepUntil(options.settleSeconds);
  for (int second = options.settleSeconds;;
       second = std::min(second + options.sampleSeconds, options.seconds)) {
    sleepUntil(second);
    if (run.Ended()) {
      std::printf("FAIL the analysis ended by itself after %d s\n", second);
      return 1;
    }
    EngineReportNodes();
    const std::int64_t rss = ResidentKilobytes();
    const std::uint64_t nodes = LatestNodes.load();
    if (baseline < 0) baseline = rss;
    highest = std::max(highest, rss);
    last = rss;
    std::printf("t %4d s  rss %8" PRId64 " KiB  (%+6" PRId64 ")  nodes %14" PRIu64
                "  depth %2d  threads %d\n",
                second, rss, rss - baseline, nodes, LatestDepth.load(), ThreadCount());
    std::fflush(stdout);
    if (second > options.settleSeconds && nodes <= lastNodes) {
      std::printf("FAIL no nodes searched since the last sample\n");
      ++failures;
    }
    lastNodes = nodes;
    if (second >= options.seconds) break;
  }

  const Clock::time_point stopAt = Clock::now();
  EngineStop();
  if (!run.WaitForEnd(options.watchdogMs)) Hung("soak run did not end after the stop", 0, options.threads, 0);
  std::printf("stopped after %.1f s; stop to return %.2f ms\n", Milliseconds(stopAt - begin) / 1e3,
              Milliseconds(Clock::now() - stopAt));
  if (!AtRest(baselineThreads, "after the soak")) ++failures;

  const std::int64_t afterStop = ResidentKilobytes();
  std::printf("rss after %d s %" PRId64 " KiB, highest %" PRId64 " KiB, last %" PRId64
              " KiB, after the stop %" PRId64 " KiB; allowed growth %d KiB\n",
              options.settleSeconds, baseline, highest, last, afterStop, options.marginKilobytes);
  if (highest - baseline > options.marginKilobytes || afterStop - baseline > options.marginKilobytes) {
    std::printf("FAIL resident memory grew by %" PRId64 " KiB\n", std::max(highest, afterStop) - baseline);
    ++failures;
  }
  return failures ? 1 : 0;
}

int Main(int argc, char** argv) {
  Options options;
  CLI::App app{"Start/stop and soak stress of the engine interface"};
  app.require_subcommand(1);
  app.add_option("--hash", options.hashMegabytes, "Hash memory in MB (default: as the benchmark sizes it)")
      ->check(CLI::Range(8, 4096));
  app.add_option("--check-depth", options.checkDepth, "Depth of the before/after signature run")
      ->check(CLI::Range(1, 20));
  app.add_option("--watchdog-ms", options.watchdogMs, "Longest wait for a run to start or to end")
      ->check(CLI::Range(100, 600000));
  app.add_option("--max-threads", options.maxThreads,
                 "Widest run; the engine is sized for it, processors or not (default 8)")
      ->check(CLI::Range(1, MaxThreads));
  CLI::App* cycles =
      app.add_subcommand("cycles", "Runs on 1 to --max-threads threads stopped at random moments");
  cycles->add_option("--cycles", options.cycles, "Number of runs")->check(CLI::Range(1, 1000000));
  cycles->add_option("--max-delay-ms", options.maxDelayMs, "Latest stop moment")->check(CLI::Range(0, 60000));
  cycles->add_option("--seed", options.seed, "Seed of the thread counts and stop moments");
  CLI::App* soak = app.add_subcommand("soak", "One long analysis with its memory sampled");
  soak->add_option("--seconds", options.seconds, "Length of the analysis")->check(CLI::Range(2, 86400));
  soak->add_option("--threads", options.threads, "Search threads")->check(CLI::Range(1, MaxThreads));
  soak->add_option("--sample-seconds", options.sampleSeconds, "Sampling period")->check(CLI::Range(1, 3600));
  soak->add_option("--settle-seconds", options.settleSeconds, "When the reference sample is taken")
      ->check(CLI::Range(1, 3600));
  soak->add_option("--margin-kb", options.marginKilobytes, "Allowed growth over the reference, KiB")
      ->check(CLI::Range(0, 1 << 20));
  CLI11_PARSE(app, argc, argv);
  if (options.settleSeconds >= options.seconds) {
    std::fprintf(stderr, "dravon_stress: --settle-seconds must be below --seconds\n");
    return 2;
  }

  const int hashMegabytes = options.hashMegabytes ? options.hashMegabytes : MachineHashMegabytes();
  const std::int32_t init = EngineInit(
      OnReport, &Pv, &CurrentMove, &Depth, &Nodes, &Hash, static_cast<std::uint32_t>(hashMegabytes) * 1024u,
      static_cast<std::uint32_t>(std::max(options.maxThreads, options.threads)));
  if (init != EngineInitialised) {
    std::fprintf(stderr, "dravon_stress: the engine did not initialise (code %d)\n", init);
    return 2;
  }
  static EngineRequest request{};  // zeroed once, as the front end does

  const int baselineThreads = ThreadCount();
  const std::uint64_t before = SignatureNodes(request, options);
  std::printf("hash %d MB; depth %d signature before: %" PRIu64 " nodes\n", hashMegabytes, options.checkDepth,
              before);
  if (!AtRest(baselineThreads, "after the first depth run")) return 1;

  int result =
      cycles->parsed() ? Cycles(request, options, baselineThreads) : Soak(request, options, baselineThreads);

  const std::uint64_t after = SignatureNodes(request, options);
  std::printf("depth %d signature after: %" PRIu64 " nodes\n", options.checkDepth, after);
  if (after != before) {
    std::printf("FAIL the signature changed\n");
    result = 1;
  }
  if (!AtRest(baselineThreads, "after the last depth run")) result = 1;
  EngineShutdown();
  std::printf("%s\n", result == 0 ? "RESULT ok" : "RESULT FAIL");
  return result;
}

}  // namespace
}  // namespace dravon::stress

int main(int argc, char** argv) {
  try {
    return dravon::stress::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dravon_stress: %s\n", e.what());
    return 1;
  }
}
