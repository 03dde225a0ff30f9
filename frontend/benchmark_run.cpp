#include "frontend/benchmark_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "engine/interface/engine_setup.h"
#include "engine/platform/os_thread.h"
#include "frontend/benchmark_opening.h"
#include "frontend/refused_setup.h"
#include "frontend/request_builder.h"
#include "frontend/score.h"

namespace dravon {

namespace {

// The engine's callbacks carry no object pointer, so they find the run here. While it is null,
// reports and refusals are dropped.
std::atomic<BenchmarkRun*> LiveRun{nullptr};

// The engine winds down soon after a stop; poll at this pace meanwhile.
constexpr auto StopPollInterval = std::chrono::milliseconds(50);

}  // namespace

// BenchmarkRun reaches the engine only through these members. A substitute must fill each one
// except runThreads, because calling an empty std::function throws.
EngineOperations RealEngineOperations() {
  EngineOperations ops;
  ops.init = [](EngineReportCallback callback, PvReport* pv, CurrentMoveReport* move, DepthReport* depth,
                NodesReport* nodes, HashReport* hash, std::uint32_t kilobytes) {
    return EngineInit(callback, pv, move, depth, nodes, hash, kilobytes);
  };
  ops.run = [](EngineRequest* request) { EngineRun(request); };
  ops.stop = [] { EngineStop(); };
  ops.isRunning = [] { return EngineIsRunning(); };
  ops.isReady = [] { return EngineIsReady(); };
  ops.newGame = [] { EngineNewGame(); };
  ops.reportNodes = [] { EngineReportNodes(); };
  ops.runThreads = [](std::int32_t* wanted) { return EngineRunThreads(wanted); };
  ops.shutdown = [] { EngineShutdown(); };
  return ops;
}

// The pointer is loaded once, so the test and the call use the same value.
std::int32_t OnEngineReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  BenchmarkRun* run = LiveRun.load();
  return run ? run->HandleReport(message, record) : 0;
}

namespace {

// The benchmark's own task is always legal; anything the engine refuses is
// still shown, in the view's message box.
void OnRefusedMove(const InterfaceMove& move) {
  if (BenchmarkRun* run = LiveRun.load()) run->ShowRefusal(RefusedMoveText(move));
}

void OnRefusedBoard(BoardFault fault) {
  if (BenchmarkRun* run = LiveRun.load()) run->ShowRefusal(RefusedBoardText(fault));
}

}  // namespace

BenchmarkRun::BenchmarkRun(BenchmarkView& view, Language language, RunSettings settings,
                           EngineOperations engine, TickSource clock)
    : view_(view),
      language_(language),
      engine_(std::move(engine)),
      clock_(std::move(clock)),
      settings_(settings),
      runSettings_(settings) {
  // Registration comes before the timer thread starts, so a report caused by its first tick
  // already finds this object.
  LiveRun.store(this);
  SetRefusedMoveHandler(&OnRefusedMove);
  SetRefusedBoardHandler(&OnRefusedBoard);
  // Without the timer a run would have no steady node reports: refused at Start.
  if (settings.timerMilliseconds > 0) StartStdThread(timer_, [this] { TimerLoop(); });
}

BenchmarkRun::~BenchmarkRun() {
  // Close joins the worker and the timer first; only then may the pointer to this object go away.
  Close();
  BenchmarkRun* self = this;
  // The handlers are removed only if this object is still the registered one, so a run registered
  // later keeps its own. A failed exchange overwrites `self`, hence the local copy.
  if (LiveRun.compare_exchange_strong(self, nullptr)) {
    SetRefusedMoveHandler(nullptr);
    SetRefusedBoardHandler(nullptr);
  }
}

// Takes reportLock_, which is not recursive, so it must not be reached from code that already
// holds it.
void BenchmarkRun::ShowRefusal(const std::string& text) {
  std::lock_guard lock(reportLock_);
  view_.ShowError(text, RefusalCaption);
}

// A size of zero or less is raised to 1 MB, and 256 becomes 262144 KiB. The engine is given
// pointers to this object's report records. Success also clears engineReleased_, which makes
// StartStopPressed refuse while it is set.
std::int32_t BenchmarkRun::InitEngine(int hashMegabytes) {
  const auto kilobytes = static_cast<std::uint32_t>(std::max(hashMegabytes, 1)) * 1024u;
  const std::int32_t result = engine_.init(&OnEngineReport, &pvReport_, &currentMoveReport_, &depthReport_,
                                           &nodesReport_, &hashReport_, kilobytes);
  if (result == EngineInitialised) engineReleased_.store(false);
  return result;
}

// A run in progress keeps its length, because HandleReport reads runSettings_, the copy taken at
// the start.
void BenchmarkRun::SetSettings(const RunSettings& settings) {
  std::lock_guard lock(reportLock_);
  settings_ = settings;
}

void BenchmarkRun::WaitForEngine() {
  while (engine_.isRunning()) {
    engine_.stop();
    std::this_thread::sleep_for(StopPollInterval);
  }
}

// Must not be called with reportLock_ held, since the worker needs that lock to finish, nor from
// the worker itself, which cannot join its own thread.
void BenchmarkRun::WaitForRun() {
  if (worker_.joinable()) worker_.join();
}

bool BenchmarkRun::StopPressed() {
  std::lock_guard lock(reportLock_);
  // A run counts as live from the moment its worker exists, not only while
  // the engine runs: a second press during start-up must stop this run, not
  // launch another worker beside it.
  if (!active_.load() || finished_.load() || stopPressed_.load()) return false;
  // Flag and outcome change under the lock HandleReport uses to complete a run, so whichever comes
  // first decides between Stopped and Completed. Worker later replaces only an outcome that is
  // still Running.
  stopPressed_.store(true);
  engine_.stop();
  outcome_ = RunOutcome::Stopped;
  view_.SetStatus(Text(language_, TextId::TestStopped));
  return true;
}

void BenchmarkRun::StartStopPressed(int threadCount) {
  {
    std::lock_guard lock(reportLock_);
    view_.SetRelative("");
    view_.SetKps("");
  }
  // StopPressed takes reportLock_ itself, so the block above has to release it first. A run that
  // has shown its results but is still winding down is not stopped here; the code below waits for
  // it and then starts a new one.
  if (active_.load() && !finished_.load()) {
    StopPressed();
    return;
  }

  // While this is set HandleReport drops reports, so late ones from the old run do not reach the
  // display. The old worker must be joined before worker_ is used again, because assigning over a
  // joinable std::thread ends the program.
  closing_.store(true);
  WaitForEngine();
  WaitForRun();
  closing_.store(false);

  if (!engine_.isReady() || engineReleased_.load() ||
      (settings_.timerMilliseconds > 0 && !timer_.joinable())) {
    view_.ShowError("Memory problems", "Error");
    return;
  }

  RunSettings settings;
  {
    std::lock_guard lock(reportLock_);
    settings = settings_;
    runSettings_ = settings;
    threads_ = threadCount;
    depth_ = 0;
    threadsStarted_ = threadsWanted_ = 0;
    lastNodes_ = 0;
    elapsedMs_ = 0;
    outcome_ = RunOutcome::Running;
    nodes_.store(0);
    finished_.store(false);
    stopPressed_.store(false);
    // Set last, after the old run's flags are cleared, and before the thread exists, so a press
    // during start-up counts as a stop. If the thread cannot be created, this is undone below.
    active_.store(true);
  }
  if (!StartStdThread(worker_, [this, threadCount, settings] { Worker(threadCount, settings); })) {
    {
      std::lock_guard lock(reportLock_);
      outcome_ = RunOutcome::Idle;
      active_.store(false);
    }
    view_.ShowError("Memory problems", "Error");
  }
}

void BenchmarkRun::Worker(int threadCount, RunSettings settings) {
  {
    // A stop pressed before this thread got here has already said so; the
    // running status must not overwrite it.
    std::lock_guard lock(reportLock_);
    if (!stopPressed_.load()) {
      view_.SetStatus(Text(language_, TextId::TestRunning));
      view_.SetProgress(0);
      view_.SetButtonCaption(Text(language_, TextId::StopCaption));
    }
  }

  AcquireRequestLock(request_);
  request_.moveCount = 0;
  request_.useStartPosition = 1;
  std::memcpy(request_.moves, BenchmarkOpening, sizeof(BenchmarkOpening));
  request_.moveCount = BenchmarkOpeningMoves;
  request_.lineCount = 1;
  request_.mode = settings.mode;
  request_.depth = settings.depth;
  request_.threadCount = static_cast<std::int16_t>(threadCount & 0xFFFF);
  ReleaseRequestLock(request_);

  engine_.newGame();

  {
    std::lock_guard lock(reportLock_);
    nodes_.store(0);
    startTick_ = clock_();
    lastUpdateTick_ = startTick_;
  }
  // A stop pressed before the engine took over would be lost when it clears
  // its control word; the started report checks the same flag for the rest.
  if (!stopPressed_.load()) engine_.run(&request_);
  std::int32_t wanted = 0;
  const std::int32_t started = engine_.runThreads ? engine_.runThreads(&wanted) : 0;

  RunSnapshot ended;
  {
    std::lock_guard lock(reportLock_);
    // Without results, the figures are the engine's final count over the whole run.
    if (outcome_ == RunOutcome::Running) outcome_ = RunOutcome::EndedEarly;
    threadsStarted_ = started;
    threadsWanted_ = wanted;
    if (outcome_ != RunOutcome::Completed) {
      elapsedMs_ = std::max<std::uint32_t>(clock_() - startTick_, 1);
      if (lastNodes_ > nodes_.load()) nodes_.store(lastNodes_);
    }
    view_.SetButtonCaption(Text(language_, TextId::StartCaption));
    ended = SnapshotLocked();
    view_.OnRunEnded(ended);
  }
  active_.store(false);
}

std::int32_t BenchmarkRun::HandleReport(ReportMessage message, const ReportHeader* record) {
  if (closing_.load() || record == nullptr) return 0;
  std::lock_guard lock(reportLock_);
  // Tested again because a close or the end of the run may have come while this thread waited for
  // the lock.
  if (closing_.load() || !active_.load()) return 0;

  switch (message) {
    case ReportMessage::ReportStarted:
      // Catches a stop pressed after Worker's last check but before the engine began.
      if (stopPressed_.load()) engine_.stop();
      return 0;
    case ReportMessage::ReportDepth:
      depth_ = std::max<int>(depth_, ReportRecord<DepthReport>(record).depth);
      return 0;
    case ReportMessage::ReportPv: {
      const PvReport& pv = ReportRecord<PvReport>(record);
      depth_ = std::max<int>(depth_, pv.depth);
      lastNodes_ = pv.nodes;
      return 0;
    }
    case ReportMessage::ReportNodes:
      break;
    default:
      return 0;
  }

  // Only a changed node count can move the display.
  const std::uint64_t nodes = ReportRecord<NodesReport>(record).nodes;
  lastNodes_ = nodes;
  const std::uint64_t old = nodes_.exchange(nodes);
  if (nodes == old) return 0;
  // Results are computed once per run, and never after the user stopped it.
  if (finished_.load() || stopPressed_.load()) return 0;

  // Unsigned differences stay right across the tick count's wrap.
  if (clock_() - lastUpdateTick_ <= DisplayIntervalMs) return 0;
  // The measured time comes from this same reading, so the update and its figures share one
  // instant. From a start at 4294967290 to a tick of 10 the difference is 16 ms.
  lastUpdateTick_ = clock_();
  std::uint32_t elapsed = lastUpdateTick_ - startTick_;
  if (elapsed == 0) elapsed = 1;
  elapsedMs_ = elapsed;

  const std::uint32_t length = runSettings_.runMilliseconds;
  if (length > 0) {
    // Adding half the length rounds to the nearest step: 30000 of 60000 ms gives 500. The product
    // needs 64 bits, since it passes the 32-bit range beyond 4294967 ms, and the minimum caps a
    // run that overshoots.
    const std::uint64_t position = (std::uint64_t{elapsed} * ProgressRange + length / 2) / length;
    view_.SetProgress(static_cast<int>(std::min<std::uint64_t>(position, ProgressRange)));
  }
  view_.OnUpdate(SnapshotLocked());
  // A run ends at the first report past its length and is scored over the real time, so 61500 ms
  // counts as 61500, not 60000. A length of 0 never completes here.
  if (length == 0 || elapsed < length) return 0;

  finished_.store(true);
  outcome_ = RunOutcome::Completed;
  view_.SetStatus(Text(language_, TextId::TestFinished));
  view_.SetHeading(HeadingText(language_));
  view_.SetRelative(FormatRelative(RelativeSpeed(nodes, elapsed)));
  view_.SetKps(std::to_string(Knps(nodes, elapsed)));
  engine_.stop();
  return 0;
}

void BenchmarkRun::TimerTick() {
  if (engineReleased_.load()) return;
  if (engine_.isRunning()) engine_.reportNodes();
}

void BenchmarkRun::TimerLoop() {
  std::unique_lock lock(timerLock_);
  const auto period = std::chrono::milliseconds(settings_.timerMilliseconds);
  // The period is read once, so later settings do not change it. The predicate is tested before
  // each wait, so a quit set during a tick is noticed at once.
  while (!timerWake_.wait_for(lock, period, [this] { return timerQuit_; })) {
    // The tick runs unlocked so that Close can set timerQuit_ without waiting for a report to be
    // handled.
    lock.unlock();
    TimerTick();
    lock.lock();
  }
}

void BenchmarkRun::Close() {
  closing_.store(true);
  // Makes a worker that has not yet entered the engine skip the search. The outcome is left alone,
  // so a run still going when Close is called ends as EndedEarly, not Stopped.
  stopPressed_.store(true);
  // The engine clears its stop bit when a run begins, so a stop sent while the
  // worker is still on its way into the engine is lost: keep stopping until
  // the worker has come back.
  while (active_.load()) {
    engine_.stop();
    std::this_thread::sleep_for(StopPollInterval);
  }
  WaitForEngine();
  WaitForRun();
  {
    std::lock_guard lock(timerLock_);
    timerQuit_ = true;
  }
  timerWake_.notify_all();
  // Joining the timer before the shutdown below ensures that no tick is inside the engine when it
  // is released.
  if (timer_.joinable()) timer_.join();
  // The exchange lets only the first call through, so closing again does not shut the engine down
  // twice.
  if (!engineReleased_.exchange(true) && engine_.isReady()) engine_.shutdown();
}

RunSnapshot BenchmarkRun::Snapshot() const {
  std::lock_guard lock(reportLock_);
  return SnapshotLocked();
}

// The caller must hold reportLock_. Worker and HandleReport already do, and calling Snapshot there
// would lock it a second time.
RunSnapshot BenchmarkRun::SnapshotLocked() const {
  RunSnapshot snapshot;
  snapshot.outcome = outcome_;
  snapshot.threads = threads_;
  snapshot.nodes = nodes_.load();
  snapshot.elapsedMs = elapsedMs_;
  snapshot.depth = depth_;
  snapshot.threadsStarted = threadsStarted_;
  snapshot.threadsWanted = threadsWanted_;
  return snapshot;
}

}  // namespace dravon
