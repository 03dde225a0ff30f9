/*
 * Checks the benchmark's printed and JSON figures, first by calling the formatting functions on
 * made-up runs, then by starting the command line program and reading its output. Completed and
 * FourThreadSetup supply the made-up input, mostly node counts over 60,000 ms that give round
 * rates. The command tests go through RunCli and often parse stdout as JSON; InterruptedBench
 * starts the program itself because it has to send a signal in mid-run. Two tests change what the
 * machine offers, through ProcessorLimit or spinning processes, and put that back before they end.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/cli_runner.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/bench_summary.h"
#include "frontend/signature.h"

namespace dravon {
namespace {

// The rate follows from the two arguments, since nodes divided by milliseconds are thousands of
// nodes a second: 30,000,000 over 60,000 gives 500. The depth of 12 is what the scaling tables
// show in their Depth column.
BenchRunFigures Completed(std::uint64_t nodes, std::uint32_t elapsed) {
  RunSnapshot s;
  s.outcome = RunOutcome::Completed;
  s.nodes = nodes;
  s.elapsedMs = elapsed;
  s.depth = 12;
  return FiguresOf(s);
}

BenchSetup FourThreadSetup() {
  BenchSetup setup;
  setup.threads = setup.threadsRequested = setup.usableProcessors = 4;
  setup.cpu = "Test CPU";
  setup.logicalProcessors = 4;
  return setup;
}

TEST(BenchSummary, TextEndsWithTheLinesHarnessesParse) {
  // 30,000,000 nodes in 60,150 ms are 498.753 thousand a second; the kilonode line cuts this to
  // 498, and the last line keeps 498753.
  const std::string text = FormatBenchText(FourThreadSetup(), {Completed(30'000'000, 60'150)});
  EXPECT_NE(text.find("Kilonodes/s     : 498\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Relative speed  : 1.04"), std::string::npos) << text;
  EXPECT_NE(text.find("Elapsed         : 60150 ms\n"), std::string::npos) << text;
  const std::string tail = "Nodes searched  : 30000000\nNodes/second    : 498753\n";
  // A shorter text would make the subtraction below wrap round and substr throw, so the length is
  // settled first.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("not comparable"), std::string::npos);
}

TEST(BenchSummary, TextLabelsShortRunsReducedThreadsAndStops) {
  BenchSetup setup = FourThreadSetup();
  setup.seconds = 5;
  setup.threadsRequested = 8;
  BenchRunFigures stopped = Completed(1000, 2000);
  stopped.outcome = RunOutcome::Stopped;
  const std::string text = FormatBenchText(setup, {stopped});
  EXPECT_NE(text.find("not comparable"), std::string::npos);
  EXPECT_NE(text.find("asked for 8; reduced to the 4 usable processors"), std::string::npos) << text;
  EXPECT_NE(text.find("Stopped after 2000 ms"), std::string::npos);
}

TEST(BenchSummary, SpreadOverRepeatedRuns) {
  const std::vector<BenchRunFigures> runs = {Completed(24'000'000, 60'000), Completed(6'000'000, 60'000),
                                             Completed(18'000'000, 60'000), Completed(12'000'000, 60'000)};
  // The rates are 400, 100, 300 and 200. The median of an even count is the mean of the middle
  // two, 250. The squared distances from the mean add up to 50,000; divided by 3, one less than
  // the count, and rooted, that is 129.099, or 51.64 percent of 250.
  const KnpsSpread spread = SpreadOf(runs);
  EXPECT_DOUBLE_EQ(spread.mean, 250);
  EXPECT_DOUBLE_EQ(spread.median, 250);
  EXPECT_NEAR(spread.deviation, 129.099, 1e-3);
  EXPECT_NEAR(spread.deviationPercent, 51.640, 1e-3);
  EXPECT_EQ(spread.min, 100);
  EXPECT_EQ(spread.max, 400);
  // MedianRun has to name a run that took place, so for an even count it takes the lower of the
  // middle two, 200, and not the 250 between them.
  EXPECT_EQ(MedianRun(runs).knps, 200);
  // One run has no spread. Dividing by the count less one would be dividing by zero here, so this
  // case must yield 0 by itself.
  EXPECT_DOUBLE_EQ(SpreadOf({runs[0]}).deviation, 0);

  const auto json = BenchJson(FourThreadSetup(), runs);
  ASSERT_EQ(json["runs"].size(), 4u);
  EXPECT_EQ(json["runs"][2]["knps"], 300);
  EXPECT_EQ(json["median_knps"], 250.0);
  // The headline figure is the median run's own rate, so it can differ from median_knps.
  EXPECT_EQ(json["knps"], 200);
}

TEST(BenchSummary, JsonCarriesTheDialogsFigures) {
  const auto json = BenchJson(FourThreadSetup(), {Completed(30'000'000, 60'000)});
  const char* keys[] = {"program", "version",  "threads", "seconds", "elapsed_ms",         "nodes",
                        "knps",    "relative", "depth",   "hash_mb", "logical_processors", "cpu"};
  for (const char* key : keys) EXPECT_TRUE(json.contains(key)) << key;
  // Keys keep the order in which they were added; sorted by name, cpu would come before program.
  EXPECT_EQ(json.begin().key(), "program");
  EXPECT_EQ(json["knps"], 500);
  EXPECT_EQ(json["relative"], 1.04);
  EXPECT_EQ(json["cpu"], "Test CPU");
}

// More than eight threads is an extended run, in both printed forms.
TEST(BenchSummary, RunsBeyondEightThreadsAreMarkedExtended) {
  for (const int threads : {1, 8, 9, 15, 64}) {
    SCOPED_TRACE(threads);
    BenchSetup setup = FourThreadSetup();
    setup.threads = setup.threadsRequested = setup.usableProcessors = setup.logicalProcessors = threads;
    const bool extended = threads > 8;
    const std::string text = FormatBenchText(setup, {Completed(30'000'000, 60'000)});
    // The note must appear exactly when the count exceeds 8, so the search result is compared with
    // the flag and a stray note fails as well as a lacking one.
    EXPECT_EQ(text.find("Threads         : " + std::to_string(threads) +
                        " (extended: the standard figure uses at most 8 threads)\n") != std::string::npos,
              extended)
        << text;
    EXPECT_EQ(BenchJson(setup, {Completed(30'000'000, 60'000)})["standard"], !extended);
  }
}

TEST(BenchSummary, ScalingMeasuresPowersOfTwoAndTheWholeMachine) {
  struct Case {
    int usable;
    std::vector<int> counts;
  };
  const Case cases[] = {{1, {1}},
                        {2, {1, 2}},
                        {6, {1, 2, 4, 6}},
                        {8, {1, 2, 4, 8}},
                        {15, {1, 2, 4, 8, 15}},
                        {16, {1, 2, 4, 8, 16}},
                        {96, {1, 2, 4, 8, 16, 32, 64, 96}}};
  // The doubling stops at the usable count, which is added when it is not itself a power of two: 6
  // gives 1, 2, 4, 6, while 8 is not listed twice.
  for (const Case& c : cases) EXPECT_EQ(ScalingThreadCounts(c.usable), c.counts) << c.usable;
}

TEST(BenchSummary, ScalingTableShowsSpeedUpAndEfficiency) {
  BenchSetup setup = FourThreadSetup();
  // The rates are 100, 700 and 1200. Speed-up divides by the first step's rate, and efficiency
  // divides the speed-up by the threads: 700 / 100 = 7.00 and 7 / 8 = 0.875, shown as 0.88; 1200 /
  // 100 = 12.00 and 12 / 15 = 0.80.
  const std::vector<ScalingStep> steps = {ScalingStepOf(1, {Completed(6'000'000, 60'000)}),
                                          ScalingStepOf(8, {Completed(42'000'000, 60'000)}),
                                          ScalingStepOf(15, {Completed(72'000'000, 60'000)})};
  const std::string text = FormatScalingText(setup, steps);
  EXPECT_NE(text.find("Threads      kN/s  Speed-up  Efficiency  Depth\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      8       700     7.00x       0.88     12\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     15      1200    12.00x       0.80     12  *\n"), std::string::npos) << text;
  EXPECT_NE(text.find("* extended: the standard figure uses at most 8 threads"), std::string::npos);
  const auto json = ScalingJson(setup, steps);
  EXPECT_EQ(json["scaling"][2]["efficiency"], 0.8);
  EXPECT_EQ(json["scaling"][2]["standard"], false);
  EXPECT_EQ(json["scaling"][1]["standard"], true);
  EXPECT_EQ(json["rounds"], 1);
  EXPECT_FALSE(json["scaling"][0].contains("runs_knps"));
}

// Rounds: each count's row is its median run, the speed-up is taken between
// medians, and the spread shows every run.
TEST(BenchSummary, ScalingRoundsReportTheMedianOfEachCount) {
  BenchSetup setup = FourThreadSetup();
  // The first count's rates are 110, 100 and 90; the second's are 666, 800 and 700, with 666.67
  // cut down. Their medians, 100 and 700, make the speed-up 7.00, and the lowest and highest rates
  // make the spread.
  const std::vector<ScalingStep> steps = {
      ScalingStepOf(
          1, {Completed(6'600'000, 60'000), Completed(6'000'000, 60'000), Completed(5'400'000, 60'000)}),
      ScalingStepOf(
          8, {Completed(40'000'000, 60'000), Completed(48'000'000, 60'000), Completed(42'000'000, 60'000)})};
  const std::string text = FormatScalingText(setup, steps);
  EXPECT_NE(text.find("Rounds          : 3 (the thread counts in turn; each row is the count's median run)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Threads      kN/s  Speed-up  Efficiency  Depth  Spread (kN/s)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("      1       100     1.00x       1.00     12  90-110\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      8       700     7.00x       0.88     12  666-800\n"), std::string::npos) << text;
  const auto json = ScalingJson(setup, steps);
  EXPECT_EQ(json["rounds"], 3);
  EXPECT_EQ(json["scaling"][1]["knps"], 700);
  EXPECT_EQ(json["scaling"][1]["runs_knps"], nlohmann::ordered_json::array({666, 800, 700}));
  EXPECT_EQ(json["scaling"][1]["speedup"], 7.0);
}

using CliResult = dravon::clitest::CliOutcome;
using dravon::clitest::RunCli;

// Confines this thread, and so the commands it starts, to the first `count`
// processors it may use (fewer if it has fewer): the usable processors such a
// command sees, whatever the machine.
class ProcessorLimit {
 public:
  // The limited mask is picked from processors the thread already has, since others may be off
  // limits to it. An affinity mask survives fork and exec, which is how a command started later
  // comes under the limit.
  explicit ProcessorLimit(int count) {
    CPU_ZERO(&saved_);
    if (sched_getaffinity(0, sizeof(saved_), &saved_) != 0) return;
    cpu_set_t limited;
    CPU_ZERO(&limited);
    for (int cpu = 0; cpu < CPU_SETSIZE && kept_ < count; ++cpu) {
      if (!CPU_ISSET(cpu, &saved_)) continue;
      CPU_SET(cpu, &limited);
      ++kept_;
    }
    if (sched_setaffinity(0, sizeof(limited), &limited) != 0) kept_ = 0;
  }
  // Restores only after a successful change; after a failed read, saved_ holds no mask worth
  // setting.
  ~ProcessorLimit() {
    if (kept_ > 0) sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  // A copy would restore the mask when it was destroyed, while the first object was still relied
  // on for the limit.
  ProcessorLimit(const ProcessorLimit&) = delete;
  ProcessorLimit& operator=(const ProcessorLimit&) = delete;
  // 0 when the mask could not be changed.
  int Kept() const { return kept_; }

 private:
  cpu_set_t saved_;
  int kept_ = 0;
};

// A short timed run records true facts: the signature check's figure, this
// kernel, this memory, these processors; and the chart shows its figure.
TEST(BenchCommand, ResultCarriesTheCheckAndTheMachinesFacts) {
  // The process number keeps test processes running side by side from sharing a chart file.
  const std::string chart = ::testing::TempDir() + "dravon_chart_" + std::to_string(getpid()) + ".svg";
  const CliResult result = RunCli("bench --seconds 1 --json --chart '" + chart + "'");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["format"], 1);
  EXPECT_EQ(json["signature"]["checked"], true);
  EXPECT_EQ(json["signature"]["nodes"], SignatureNodes);
  EXPECT_EQ(json["signature"]["valid"], true);
  EXPECT_EQ(json["valid"], true);
  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  EXPECT_EQ(json["system"]["kernel"], system.release);
  EXPECT_EQ(json["system"]["memory_bytes"], static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                                                static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
  // This is the count of processors online, whereas the top-level logical_processors follows the
  // processors the command may use, as the scaling test checks.
  EXPECT_EQ(json["system"]["processor"]["logical_processors"], sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_TRUE(json["load"]["measured"].get<bool>());
  const std::string svg = dravon::clitest::SlurpFile(chart);
  std::remove(chart.c_str());
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find(">" + std::to_string(json["knps"].get<long long>()) + "<"), std::string::npos) << svg;

  const CliResult unchecked = RunCli("bench --seconds 1 --json --no-check");
  ASSERT_EQ(unchecked.exitCode, 0) << unchecked.err;
  const auto skipped = nlohmann::json::parse(unchecked.out);
  EXPECT_EQ(skipped["signature"]["checked"], false);
  EXPECT_TRUE(skipped["signature"]["nodes"].is_null());
  // A skipped check leaves the result valid; the signature entry records that it was not done.
  EXPECT_EQ(skipped["valid"], true);
}

// Spinning processes on every processor: the result warns and flags it.
TEST(BenchCommand, BusyMachineIsFlagged) {
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  std::vector<pid_t> spinners;
  for (long i = 0; i < processors; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      // The volatile variable keeps the endless loop doing real work. The child never leaves the
      // loop, and so never returns into the test framework.
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    // A failed fork returns -1, which must stay out of the list: kill with -1 would signal every
    // process this one is permitted to signal.
    if (child > 0) spinners.push_back(child);
  }
  const CliResult json = RunCli("bench --depth 1 --json");
  const CliResult text = RunCli("bench --depth 1");
  // The spinners are stopped before the assertions, because a failed ASSERT returns from the test
  // at once and would leave them running. They are all killed first, then reaped.
  for (const pid_t child : spinners) kill(child, SIGKILL);
  for (const pid_t child : spinners) waitpid(child, nullptr, 0);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["load"]["busy"], true) << json.out;
  EXPECT_NE(text.out.find("Warning         : the machine was busy before the run"), std::string::npos)
      << text.out;
}

TEST(CompareCommand, ReadsSavedResultsAndRefusesOthers) {
  const std::string base = ::testing::TempDir() + "dravon_compare_" + std::to_string(getpid());
  const auto write = [&](const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // command reads it.
    std::ofstream(base + name) << text;
    return "'" + base + name + "'";
  };
  const std::string one = write(
      "1.json", R"({"program":"dravon","format":1,"version":"1.0.0","threads":1,"seconds":60,"knps":3000})");
  const std::string eight = write(
      "8.json", R"({"program":"dravon","format":1,"version":"1.0.0","threads":8,"seconds":60,"knps":21000})");
  const std::string broken = write("broken.json", "{\"program\": \"dravon\",");
  const std::string other = write("other.json", R"({"name":"something else"})");

  const CliResult both = RunCli("compare " + one + " " + eight);
  EXPECT_EQ(both.exitCode, 0) << both.err;
  EXPECT_NE(both.out.find("7.00"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("2 against 1: different thread counts (8 against 1)"), std::string::npos)
      << both.out;

  // Three ways to fail: text that breaks off, valid JSON without a result's fields, and no file at
  // all. Each must name the file on stderr and print nothing on stdout.
  for (const std::string& bad : {broken, other, "'" + base + "missing.json'"}) {
    std::string arguments = "compare " + one;
    arguments += " " + bad;
    const CliResult refused = RunCli(arguments);
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("dravon: " + base), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
  }
  EXPECT_EQ(RunCli("compare").exitCode, 2);
  for (const char* name : {"1.json", "8.json", "broken.json", "other.json"})
    std::remove((base + name).c_str());
}

TEST(BenchCommand, BadArgumentsExitWithUsageError) {
  // The word is case-sensitive: all is accepted in the next test, All is refused here. A scaling
  // run picks its own thread counts, so it refuses --threads, and a depth limit cannot be joined
  // with a time limit.
  for (const char* arguments :
       {"--threads 0", "--threads 257", "--threads x", "--threads All", "--seconds 0", "--runs 0",
        "--depth 68", "--depth 3 --seconds 4", "--bogus", "--scaling --threads 2", "--scaling --depth 3"}) {
    EXPECT_EQ(RunCli(std::string("bench ") + arguments).exitCode, 2) << arguments;
  }
}

// Every usable processor; a standard run when there are at most eight.
TEST(BenchCommand, ThreadsAllUsesEveryUsableProcessor) {
  const CliResult result = RunCli("bench --threads all --seconds 1 --json");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // With exceptions turned off, bad JSON yields a discarded value, and the assertion below can
  // then show the raw output.
  const auto json = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << result.out;
  EXPECT_EQ(json["threads"], json["logical_processors"]);
  EXPECT_EQ(json["standard"], json["threads"].get<int>() <= 8);
  EXPECT_EQ(json["outcome"], "completed");
}

TEST(BenchCommand, DepthSignatureIsRepeatable) {
  const CliResult first = RunCli("bench --depth 4 --json");
  const CliResult second = RunCli("bench --depth 4 --json --threads 1");
  ASSERT_EQ(first.exitCode, 0);
  ASSERT_EQ(second.exitCode, 0);
  const auto a = nlohmann::json::parse(first.out, nullptr, false);
  const auto b = nlohmann::json::parse(second.out, nullptr, false);
  ASSERT_FALSE(a.is_discarded()) << first.out;
  ASSERT_FALSE(b.is_discarded()) << second.out;
  EXPECT_EQ(a["threads"], 1);
  EXPECT_EQ(a["nodes"], b["nodes"]);
  EXPECT_EQ(a["knps"], a["nodes"].get<std::uint64_t>() / a["elapsed_ms"].get<std::uint64_t>());
}

// Two rounds over the thread counts 1, 2, 4, 8, 16, ... up to the machine's
// processors and the processor count itself, each run its full length; a
// count's row is one of its two runs, with speed-up and efficiency over the
// first count's. On three processors (1, 2 and 3 threads: a power of two and
// the count itself), so that the run is short on any machine.
TEST(BenchCommand, ScalingRunsEachThreadCountForTheRunLength) {
  const ProcessorLimit limit(3);
  ASSERT_GT(limit.Kept(), 0) << "the processor mask could not be narrowed";
  const CliResult result = RunCli("bench --scaling --runs 2 --seconds 1 --json");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << result.out;
  const int processors = json["logical_processors"].get<int>();
  EXPECT_EQ(processors, limit.Kept()) << "the command counts the processors it may use";
  std::vector<int> expected;
  for (int threads = 1; threads <= processors; threads *= 2) expected.push_back(threads);
  // For 3 processors the loop gives 1 and 2 and this adds 3; for 2 it gives 1 and 2 and nothing is
  // added.
  if (expected.back() != processors) expected.push_back(processors);

  const auto& table = json["scaling"];
  ASSERT_EQ(table.size(), expected.size()) << result.out;
  const double oneThreadRate = table[0]["nodes"].get<double>() / table[0]["elapsed_ms"].get<double>();
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].dump());
    EXPECT_EQ(table[i]["threads"], expected[i]);
    EXPECT_EQ(table[i]["outcome"], "completed");
    EXPECT_GE(table[i]["elapsed_ms"], 1000);
    EXPECT_GT(table[i]["nodes"], 0);
    ASSERT_EQ(table[i]["runs_knps"].size(), 2u);
    // With two runs the median run is the lower one, the same choice MedianRun makes for an even
    // count.
    EXPECT_EQ(table[i]["knps"], std::min(table[i]["runs_knps"][0], table[i]["runs_knps"][1]));
    EXPECT_EQ(table[i]["knps"],
              table[i]["nodes"].get<std::uint64_t>() / table[i]["elapsed_ms"].get<std::uint64_t>());
    const double rate = table[i]["nodes"].get<double>() / table[i]["elapsed_ms"].get<double>();
    // The tolerance leaves room for a figure rounded to two decimals, which can be off by 0.005.
    EXPECT_NEAR(table[i]["speedup"].get<double>(), rate / oneThreadRate, 0.006);
    EXPECT_NEAR(table[i]["efficiency"].get<double>(), rate / oneThreadRate / expected[i], 0.006);
    EXPECT_EQ(table[i]["standard"], expected[i] <= 8);
  }
  EXPECT_EQ(table[0]["speedup"], 1.0);
}

TEST(BenchCommand, TimedRunReportsTheDialogsFiguresAfterTheRunLength) {
  const CliResult result = RunCli("bench --seconds 1 --threads 1 --json");
  EXPECT_EQ(result.exitCode, 0);
  const auto json = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << result.out;
  EXPECT_EQ(json["outcome"], "completed");
  EXPECT_EQ(json["threads"], 1);
  EXPECT_EQ(json["seconds"], 1);
  EXPECT_GE(json["elapsed_ms"], 1000);
  EXPECT_GT(json["nodes"], 0);
  EXPECT_GT(json["depth"], 0);
  EXPECT_EQ(json["knps"], json["nodes"].get<std::uint64_t>() / json["elapsed_ms"].get<std::uint64_t>());
}

// Runs `dravon bench` with its stderr on a pipe, interrupts it once the run
// has begun (its first progress line), and collects stdout and the exit code.
CliResult InterruptedBench() {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {-1, "", ""};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    execl(DRAVON_CLI_PATH, DRAVON_CLI_PATH, "bench", "--threads", "1", static_cast<char*>(nullptr));
    // Reached only if execl fails. Unlike exit, _exit skips the exit handlers and the unflushed
    // output that fork copied from the parent.
    _exit(127);
  }
  // While the parent held a write end open, its own reads would never see the end of the stream.
  close(out[1]);
  close(err[1]);
  std::string errText;
  char c;
  // The signature check's line comes first; the run begins with its own.
  const auto begun = [&] {
    const std::size_t at = errText.find("Searching the benchmark position");
    return at != std::string::npos && errText.find('\n', at) != std::string::npos;
  };
  while (!begun() && read(err[0], &c, 1) == 1) errText += c;
  kill(child, SIGINT);
  CliResult result{-1, "", ""};
  std::array<char, 4096> buffer;
  ssize_t n;
  while ((n = read(out[0], buffer.data(), buffer.size())) > 0) result.out.append(buffer.data(), n);
  while (read(err[0], buffer.data(), buffer.size()) > 0) {
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by the signal gives -1 here, so a code of 130 means the program handled SIGINT
  // and exited by itself.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(BenchCommand, InterruptStopsTheRunAndPrintsThePartialFigures) {
  const CliResult result = InterruptedBench();
  // 128 plus SIGINT's number 2, the shell convention for an interrupted command.
  EXPECT_EQ(result.exitCode, 130);
  EXPECT_NE(result.out.find("Stopped after "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Nodes searched  : "), std::string::npos) << result.out;
}

}  // namespace
}  // namespace dravon
