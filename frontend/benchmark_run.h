// One benchmark run: the Start/Stop handler, the worker thread that hands the
// fixed task to the engine, the report callback that measures and scores, the
// stop path and the 2-second node-report timer.
//
// The engine calls back through one free function, so at most one
// BenchmarkRun exists at a time; it registers itself on construction.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/interface/engine.h"
#include "frontend/benchmark_view.h"
#include "frontend/texts.h"
#include "frontend/tick_clock.h"

namespace dravon {

constexpr std::uint32_t BenchmarkRunMilliseconds = 60000;
constexpr std::uint32_t DisplayIntervalMs = 300;
constexpr int ProgressRange = 1000;
constexpr std::uint32_t NodeTimerMs = 2000;

// The engine operations a run uses; tests substitute a scripted engine.
struct EngineOperations {
  std::function<std::int32_t(EngineReportCallback, PvReport*, CurrentMoveReport*, DepthReport*, NodesReport*,
                             HashReport*, std::uint32_t)>
      init;
  std::function<void(EngineRequest*)> run;
  std::function<void()> stop;
  std::function<std::int32_t()> isRunning;
  std::function<std::int32_t()> isReady;
  std::function<void()> newGame;
  std::function<void()> reportNodes;
  std::function<void()> shutdown;
  // Threads the last run started (and wanted); may be left empty.
  std::function<std::int32_t(std::int32_t*)> runThreads;
};

EngineOperations RealEngineOperations();

struct RunSettings {
  // The run's length; 0 leaves the end to the engine (a depth run).
  std::uint32_t runMilliseconds = BenchmarkRunMilliseconds;
  std::int16_t mode = ModeAnalysis;
  std::int16_t depth = 0;
  // Period of the node-report timer; 0 switches it off (the tests drive it).
  std::uint32_t timerMilliseconds = NodeTimerMs;
};

// The callback registered with EngineInit; forwards to the live run.
std::int32_t OnEngineReport(ReportMessage message, std::uint32_t headerWord4, std::uint32_t headerWord2,
                            const ReportHeader* record);

class BenchmarkRun {
 public:
  BenchmarkRun(BenchmarkView& view, Language language, RunSettings settings = {},
               EngineOperations engine = RealEngineOperations(), TickSource clock = TickCount);
  ~BenchmarkRun();
  BenchmarkRun(const BenchmarkRun&) = delete;
  BenchmarkRun& operator=(const BenchmarkRun&) = delete;

  // EngineInit with this run's report records; returns its code.
  std::int32_t InitEngine(int hashMegabytes);
  // Both hash tables as the engine got them, in KiB (after InitEngine).
  std::uint32_t HashKilobytes() const { return hashReport_.hashKilobytes; }

  // Takes effect at the next start.
  void SetSettings(const RunSettings& settings);

  // Starts a run on `threadCount` threads when none is active, else stops it.
  void StartStopPressed(int threadCount);

  // The stop half alone: stops a run that has not shown its results yet.
  // Returns false when there was none to stop.
  bool StopPressed();

  // Stops any run, waits for the engine to return, joins the worker and
  // releases the engine. Safe to call more than once.
  void Close();

  // Joins the worker of the current run, if any.
  void WaitForRun();

  // The timer's work: a node report while the engine runs.
  void TimerTick();

  std::int32_t HandleReport(ReportMessage message, const ReportHeader* record);

  // A request move or board the engine refused, shown through the view.
  void ShowRefusal(const std::string& text);

  RunSnapshot Snapshot() const;
  bool Active() const { return active_.load(); }
  // A press now would stop a run rather than start one.
  bool Stoppable() const { return active_.load() && !finished_.load(); }

 private:
  void Worker(int threadCount, RunSettings settings);
  void WaitForEngine();
  void TimerLoop();
  RunSnapshot SnapshotLocked() const;

  BenchmarkView& view_;
  const Language language_;
  EngineOperations engine_;
  TickSource clock_;

  EngineRequest request_{};
  PvReport pvReport_{};
  CurrentMoveReport currentMoveReport_{};
  DepthReport depthReport_{};
  NodesReport nodesReport_{};
  HashReport hashReport_{};

  // Serialises the report handler (worker and timer thread) and the view calls.
  mutable std::mutex reportLock_;
  RunSettings settings_;     // guarded by reportLock_
  RunSettings runSettings_;  // of the run in progress; guarded by reportLock_
  std::uint32_t startTick_ = 0;
  std::uint32_t lastUpdateTick_ = 0;
  std::uint32_t elapsedMs_ = 0;
  std::uint64_t lastNodes_ = 0;  // of the latest node or best-line report
  int depth_ = 0;
  int threads_ = 0;
  int threadsStarted_ = 0;
  int threadsWanted_ = 0;
  RunOutcome outcome_ = RunOutcome::Idle;

  std::atomic<std::uint64_t> nodes_{0};
  std::atomic<bool> closing_{false};
  std::atomic<bool> active_{false};       // a worker is alive
  std::atomic<bool> finished_{false};     // results computed for this run
  std::atomic<bool> stopPressed_{false};  // the user stopped this run
  std::atomic<bool> engineReleased_{false};
  std::thread worker_;

  std::mutex timerLock_;  // also keeps a timer tick and EngineShutdown apart
  std::condition_variable timerWake_;
  bool timerQuit_ = false;
  std::thread timer_;
};

}  // namespace dravon
