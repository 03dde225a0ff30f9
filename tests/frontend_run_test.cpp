#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "frontend/benchmark_opening.h"
#include "frontend/benchmark_run.h"
#include "frontend/score.h"

namespace dravon {
namespace {

using namespace std::chrono_literals;

// The texts start as a dash, so an empty string in a check means that the run cleared the text and
// not that it never set it.
struct RecordingView final : BenchmarkView {
  std::string status = "-", heading = "-", relative = "-", kps = "-", caption = "-", error;
  int progress = -1;
  int progressCalls = 0;
  int runsEnded = 0;
  RunSnapshot ended;
  void SetStatus(std::string_view t) override { status = t; }
  void SetHeading(std::string_view t) override { heading = t; }
  void SetRelative(std::string_view t) override { relative = t; }
  void SetKps(std::string_view t) override { kps = t; }
  void SetProgress(int p) override {
    progress = p;
    ++progressCalls;
  }
  void SetButtonCaption(std::string_view t) override { caption = t; }
  void ShowError(std::string_view text, std::string_view caption) override {
    // Text and caption are joined by a bar so that one comparison covers both.
    error = std::string(text) + "|" + std::string(caption);
  }
  void OnRunEnded(const RunSnapshot& s) override {
    ended = s;
    ++runsEnded;
  }
};

// An engine whose search runs until it is told to stop; the test sends the
// reports. A gate can hold the worker in EngineNewGame, before the search.
class FakeEngine {
 public:
  // The callbacks hold a pointer to this object, so it has to outlive a run built from them. The
  // fixture's engine does, because the runs are locals of the test bodies.
  EngineOperations Operations() {
    EngineOperations ops;
    ops.init = [this](auto...) {
      ready = true;
      return EngineInitialised;
    };
    ops.run = [this](EngineRequest* r) {
      std::unique_lock lock(m_);
      // The request is copied before running is announced, so a test that has waited for the
      // search can read the copy.
      copy = *r;
      ++runs;
      running = true;
      cv_.notify_all();
      // With holdAfterStop set, a stop alone does not end the wait; Release has to follow.
      if (!endOnItsOwn) cv_.wait(lock, [this] { return stopRequested && !holdAfterStop; });
      running = false;
      // The stop is used up here, otherwise the next search on the same engine would end at once.
      stopRequested = false;
    };
    ops.stop = [this] {
      std::lock_guard lock(m_);
      ++stops;
      // A stop that arrives before the search is counted but not remembered. BenchmarkRun has to
      // carry such a stop itself, and two tests below depend on that.
      if (running) stopRequested = true;
      cv_.notify_all();
    };
    ops.isRunning = [this] {
      std::lock_guard lock(m_);
      return running ? 1 : 0;
    };
    ops.isReady = [this] { return ready ? 1 : 0; };
    ops.newGame = [this] {
      std::unique_lock lock(m_);
      ++newGames;
      // Waiting gives up the mutex, so stop and isRunning can still be called while the gate is
      // closed.
      cv_.wait(lock, [this] { return !gateClosed; });
    };
    ops.reportNodes = [this] { ++nodeReports; };
    ops.shutdown = [this] {
      std::lock_guard lock(m_);
      // Records whether the search was still active at shutdown, so that Close can be checked for
      // its order of steps.
      shutdownWhileRunning = running;
      ++shutdowns;
      ready = false;
    };
    return ops;
  }

  void WaitUntilSearching() {
    std::unique_lock lock(m_);
    // The time limit turns a worker that never reaches the search into a failed test instead of an
    // endless wait.
    ASSERT_TRUE(cv_.wait_for(lock, 10s, [this] { return running; }));
  }
  void OpenGate() {
    std::lock_guard lock(m_);
    gateClosed = false;
    cv_.notify_all();
  }
  // Lets a held search return once it has been told to stop.
  void Release() {
    std::lock_guard lock(m_);
    holdAfterStop = false;
    cv_.notify_all();
  }
  int Stops() {
    std::lock_guard lock(m_);
    return stops;
  }

  bool ready = true;
  bool endOnItsOwn = false;
  bool holdAfterStop = false;  // keeps searching after a stop until Release
  bool gateClosed = false;
  bool running = false;
  bool stopRequested = false;
  bool shutdownWhileRunning = false;
  int runs = 0, stops = 0, newGames = 0, shutdowns = 0;
  // Atomic because this callback, unlike its neighbours that count, does not take the mutex.
  std::atomic<int> nodeReports{0};
  EngineRequest copy{};

 private:
  std::mutex m_;
  std::condition_variable cv_;
};

// A start other than 0 makes code that uses the tick itself as the elapsed time give wrong
// figures.
constexpr std::uint32_t T0 = 1000;

class BenchmarkRunTest : public testing::Test {
 protected:
  explicit BenchmarkRunTest(std::uint32_t startTick = T0) : now(startTick) {}

  std::unique_ptr<BenchmarkRun> MakeRun(std::uint32_t runMs = BenchmarkRunMilliseconds) {
    RunSettings settings;
    settings.runMilliseconds = runMs;
    // No timer period is set, so ticks and reports come from the test alone and their exact counts
    // can be checked.
    settings.timerMilliseconds = 0;
    auto run = std::make_unique<BenchmarkRun>(view, Language::German, settings, engine.Operations(),
                                              [this] { return now.load(); });
    run->InitEngine(256);
    return run;
  }

  void Start(BenchmarkRun& run, int threads = 2) {
    // The start tick is taken before the press, and the clock stands still until Nodes moves it,
    // so report times are exact offsets from the start.
    start = now.load();
    run.StartStopPressed(threads);
    // Without this wait a report could arrive before the worker has reached the search.
    engine.WaitUntilSearching();
  }

  // A node report `ms` after the start.
  void Nodes(BenchmarkRun& run, std::uint32_t ms, std::uint64_t nodes) {
    // The clock is moved first because the report carries no time; the run reads it through its
    // clock callback. The sum is unsigned and may wrap.
    now = start + ms;
    NodesReport report{};
    report.nodes = nodes;
    run.HandleReport(ReportMessage::ReportNodes, &report.header);
  }

  RecordingView view;
  FakeEngine engine;
  std::atomic<std::uint32_t> now;
  std::uint32_t start = 0;
};

TEST_F(BenchmarkRunTest, WorkerPosesTheBenchmarkTask) {
  auto run = MakeRun();
  Start(*run, 3);
  EXPECT_EQ(view.status, "Test läuft...");
  EXPECT_EQ(view.caption, "Stopp");
  EXPECT_EQ(view.progress, 0);
  EXPECT_EQ(engine.newGames, 1);
  const EngineRequest& r = engine.copy;
  EXPECT_EQ(r.useStartPosition, 1);
  EXPECT_EQ(r.moveCount, 24);
  EXPECT_EQ(r.lineCount, 1);
  EXPECT_EQ(r.mode, ModeAnalysis);
  EXPECT_EQ(r.threadCount, 3);
  EXPECT_EQ(std::memcmp(r.moves, BenchmarkOpening, sizeof(BenchmarkOpening)), 0);
  // The entry after the last move is zero in both squares.
  EXPECT_EQ(r.moves[24].from | r.moves[24].to, 0);
  EXPECT_EQ(r.lock, 0u);
  // The opening ends 12...c5, after White castled and played Re1.
  EXPECT_EQ(r.moves[16].from, 32);
  // Squares are numbered by file, then rank: file times 8 plus rank, both from 0. So e1 is 4 * 8 +
  // 0 = 32, g1 is 48, c7 is 2 * 8 + 6 = 22 and c5 is 20.
  EXPECT_EQ(r.moves[16].to, 48);
  EXPECT_EQ(r.moves[23].from, 22);
  EXPECT_EQ(r.moves[23].to, 20);
  // The fake search ends only on a stop, so WaitForRun would block without this press.
  run->StartStopPressed(3);
  run->WaitForRun();
  EXPECT_EQ(view.caption, "Start");
}

// Each step: time since start, node count, the progress shown afterwards.
struct DisplayStep {
  std::uint32_t ms;
  std::uint64_t nodes;
  int progress;
};

TEST_F(BenchmarkRunTest, DisplayMovesOnlyOnNewNodesAfter300Ms) {
  auto run = MakeRun();
  Start(*run);
  // An update needs both a changed node count and more than 300 ms since the last one. The 59969
  // ms step is the last that still rounds to 999: (59969 + 30) / 60 = 999, while one millisecond
  // more would give 1000.
  for (const DisplayStep& step : {
           DisplayStep{300, 100, 0},      // within 300 ms of the start: stored, not shown
           DisplayStep{900, 100, 0},      // the same count again: nothing moves
           DisplayStep{901, 200, 15},     // (901 + 30) / 60
           DisplayStep{1100, 300, 15},    // within 300 ms of the last update
           DisplayStep{30000, 400, 500},  // half way
           DisplayStep{59969, 500, 999}, DisplayStep{59999, 500, 999},  // unchanged count
       }) {
    Nodes(*run, step.ms, step.nodes);
    EXPECT_EQ(view.progress, step.progress) << "at " << step.ms << " ms";
  }
  EXPECT_EQ(view.kps, "");
  EXPECT_EQ(engine.Stops(), 0);
  run->StartStopPressed(2);
}

// The progress is the elapsed share of the run in thousandths, rounded to
// the nearest: halves go up.
TEST_F(BenchmarkRunTest, ProgressRoundsToTheNearestThousandth) {
  auto run = MakeRun();
  Start(*run);
  for (const DisplayStep& step : {
           DisplayStep{330, 100, 6},       // 5.5
           DisplayStep{659, 200, 11},      // 10.98
           DisplayStep{1019, 300, 17},     // 16.98
           DisplayStep{1349, 400, 22},     // 22.48
           DisplayStep{59970, 500, 1000},  // 999.5: full, though the run goes on
       }) {
    Nodes(*run, step.ms, step.nodes);
    EXPECT_EQ(view.progress, step.progress) << "at " << step.ms << " ms";
  }
  EXPECT_EQ(view.kps, "");
  run->StartStopPressed(2);
}

struct ResultCase {
  std::uint32_t ms;
  std::uint64_t nodes;
  const char* kps;
  const char* relative;
};

TEST_F(BenchmarkRunTest, ResultsAtTheFirstUpdateAfterTheRunLength) {
  // Speed is nodes per millisecond with the fraction cut: 30,000,000 / 60150 = 498.75 is shown as
  // 498. The relative figure is rounded to two places: 500 / 480 = 1.0417 gives 1.04.
  for (const ResultCase& c :
       {ResultCase{60000, 30'000'000, "500", "1.04"}, ResultCase{60000, 28'800'000, "480", "1.00"},
        ResultCase{60150, 30'000'000, "498", "1.04"}}) {
    RecordingView fresh;
    // The view is shared by the rounds, so it is reset to keep one round's texts from satisfying
    // the next.
    view = fresh;
    auto run = MakeRun();
    // The engine's stop counter runs on through the rounds, so only the difference belongs to this
    // one.
    const int stopsBefore = engine.Stops();
    Start(*run);
    Nodes(*run, 59000, 1000);
    EXPECT_EQ(view.kps, "");
    Nodes(*run, c.ms, c.nodes);
    run->WaitForRun();
    EXPECT_EQ(view.progress, 1000);
    EXPECT_EQ(view.status, "Test beendet");
    EXPECT_EQ(view.heading, "Geschwindigkeit im Vergleich zu P3 1.0 GHz (480 Kiloknoten/s)");
    EXPECT_EQ(view.kps, c.kps);
    EXPECT_EQ(view.relative, c.relative);
    EXPECT_EQ(view.caption, "Start");
    EXPECT_EQ(engine.Stops() - stopsBefore, 1);
    EXPECT_EQ(view.ended.outcome, RunOutcome::Completed);
    // The real elapsed time is kept, not the nominal length: the last round reports 60150 ms.
    EXPECT_EQ(view.ended.elapsedMs, c.ms);
    EXPECT_EQ(view.ended.nodes, c.nodes);
  }
}

TEST_F(BenchmarkRunTest, ResultsAreComputedOncePerRun) {
  // The search winds down for a while after the stop, as a real one does.
  engine.holdAfterStop = true;
  auto run = MakeRun();
  Start(*run);
  Nodes(*run, 60000, 30'000'000);
  EXPECT_EQ(view.kps, "500");
  // The marker reveals a second write even if it would show the same figure.
  view.kps = "untouched";
  Nodes(*run, 62000, 40'000'000);  // the timer's report while the engine winds down
  EXPECT_EQ(view.kps, "untouched");
  engine.Release();
  run->WaitForRun();
  EXPECT_EQ(engine.Stops(), 1);
}

TEST_F(BenchmarkRunTest, StopLeavesTheResultsEmpty) {
  // Holding the search keeps the run active after the press, so the late report reaches a run that
  // has been stopped but has not ended.
  engine.holdAfterStop = true;
  auto run = MakeRun();
  Start(*run);
  Nodes(*run, 30000, 1'000'000);
  run->StartStopPressed(2);
  EXPECT_EQ(view.status, "Test gestoppt");
  EXPECT_EQ(view.kps, "");
  EXPECT_EQ(view.relative, "");
  Nodes(*run, 61000, 2'000'000);  // late report: no results after a stop
  engine.Release();
  run->WaitForRun();
  EXPECT_EQ(view.kps, "");
  EXPECT_EQ(view.status, "Test gestoppt");
  // 30000 ms of 60000 is 500 of 1000, and neither the stop nor the report at 61000 ms moves it.
  EXPECT_EQ(view.progress, 500);  // left where it was
  EXPECT_EQ(view.caption, "Start");
  EXPECT_EQ(view.ended.outcome, RunOutcome::Stopped);

  // A new run restarts the counters; the old texts stay until the press clears them.
  Start(*run);
  EXPECT_EQ(view.status, "Test läuft...");
  EXPECT_EQ(view.progress, 0);
  EXPECT_EQ(engine.runs, 2);
  run->StartStopPressed(2);
}

TEST_F(BenchmarkRunTest, SecondPressWhileStartingStopsInsteadOfLaunching) {
  engine.gateClosed = true;
  auto run = MakeRun();
  run->StartStopPressed(2);  // the worker now waits in EngineNewGame
  // At this point the fake engine ignores a stop because no search is running, so the run has to
  // remember the press and skip the launch.
  run->StartStopPressed(2);
  EXPECT_EQ(view.status, "Test gestoppt");
  engine.OpenGate();
  run->WaitForRun();
  EXPECT_EQ(engine.newGames, 1);
  EXPECT_EQ(engine.runs, 0);  // the stop came before the engine took over
  EXPECT_EQ(view.caption, "Start");
}

TEST_F(BenchmarkRunTest, StopBeforeTheSearchBeginsIsNotLost) {
  engine.holdAfterStop = true;
  auto run = MakeRun();
  Start(*run);
  // Pressed just before the engine cleared its control word: the started
  // report carries the stop over.
  run->StartStopPressed(2);
  // Taken after the press, so the check below counts only the stop sent in answer to the started
  // report.
  const int stops = engine.Stops();
  PvReport started{};
  run->HandleReport(ReportMessage::ReportStarted, &started.header);
  EXPECT_EQ(engine.Stops(), stops + 1);
  engine.Release();
  run->WaitForRun();
}

TEST_F(BenchmarkRunTest, NoHashMemoryRefusesToStart) {
  engine.ready = false;
  RunSettings settings;
  settings.timerMilliseconds = 0;
  // Built by hand instead of with MakeRun, because InitEngine would be called there and this test
  // needs an engine that was never set up.
  BenchmarkRun run(view, Language::German, settings, engine.Operations(), [this] { return now.load(); });
  run.StartStopPressed(1);
  // The message is in English although the run was given German.
  EXPECT_EQ(view.error, "Memory problems|Error");
  EXPECT_FALSE(run.Active());
  EXPECT_EQ(engine.newGames, 0);
}

TEST_F(BenchmarkRunTest, EngineEndingOnItsOwnShowsNoResult) {
  engine.endOnItsOwn = true;
  auto run = MakeRun();
  // Start is not used here: the search may be over before WaitUntilSearching looks, and the wait
  // would then fail.
  start = now.load();
  run->StartStopPressed(1);
  run->WaitForRun();
  // No report arrived and nobody pressed stop, so the status text stays as the start left it, and
  // only the caption and the outcome show the end.
  EXPECT_EQ(view.status, "Test läuft...");
  EXPECT_EQ(view.kps, "");
  EXPECT_EQ(view.caption, "Start");
  EXPECT_EQ(view.ended.outcome, RunOutcome::EndedEarly);
}

TEST_F(BenchmarkRunTest, CloseStopsTheRunAndReleasesTheEngineAfterIt) {
  auto run = MakeRun();
  Start(*run);
  Nodes(*run, 5000, 1000);
  // Close stops the search, waits for the worker and only then shuts the engine down. A second
  // call has to leave the shutdown count at 1.
  run->Close();
  EXPECT_FALSE(run->Active());
  EXPECT_EQ(engine.shutdowns, 1);
  EXPECT_FALSE(engine.shutdownWhileRunning);
  EXPECT_EQ(view.kps, "");
  run->Close();
  EXPECT_EQ(engine.shutdowns, 1);
  run->StartStopPressed(1);  // the engine is gone: refuse, never crash
  EXPECT_EQ(view.error, "Memory problems|Error");
}

TEST_F(BenchmarkRunTest, ShortRunScalesTheProgressAndTracksDepth) {
  auto run = MakeRun(5000);
  Start(*run);
  DepthReport depth{};
  depth.depth = 9;
  run->HandleReport(ReportMessage::ReportDepth, &depth.header);
  Nodes(*run, 2500, 100);
  // Progress is scaled to this run's length: 2500 of 5000 ms is 500 of 1000.
  EXPECT_EQ(view.progress, 500);
  EXPECT_EQ(run->Snapshot().depth, 9);
  // The first update past the length ends the run: 5,001,000 nodes / 5001 ms = 1000.
  Nodes(*run, 5001, 5'001'000);
  run->WaitForRun();
  EXPECT_EQ(view.kps, "1000");
  EXPECT_EQ(view.ended.depth, 9);
}

TEST_F(BenchmarkRunTest, TimerAsksForNodesOnlyWhileTheEngineRuns) {
  auto run = MakeRun();
  run->TimerTick();
  // A tick with no search running must not ask the engine for anything.
  EXPECT_EQ(engine.nodeReports, 0);
  Start(*run);
  run->TimerTick();
  EXPECT_EQ(engine.nodeReports, 1);
  run->StartStopPressed(2);
}

// Ticks wrap every 49.7 days; a run across the wrap must still end.
class WrappingClockTest : public BenchmarkRunTest {
 protected:
  // The start lies 20001 ms before the tick count returns to 0, so 19000 ms is still before the
  // wrap and 21000 ms is after it.
  WrappingClockTest() : BenchmarkRunTest(0xFFFFFFFFu - 20000) {}
};

TEST_F(WrappingClockTest, RunAcrossTheWrapEndsWithResults) {
  auto run = MakeRun();
  Start(*run);
  Nodes(*run, 19000, 100);
  // The clock now reads 999, less than at the start. Unsigned subtraction still gives 21000, and
  // (21000 + 30) / 60 = 350.
  Nodes(*run, 21000, 200);  // past the wrap
  EXPECT_EQ(view.progress, 350);
  Nodes(*run, 60000, 30'000'000);
  run->WaitForRun();
  EXPECT_EQ(view.kps, "500");
  EXPECT_EQ(view.relative, "1.04");
}

}  // namespace
}  // namespace dravon
