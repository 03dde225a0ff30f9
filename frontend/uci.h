// The UCI adapter: the engine behind the Universal Chess Interface protocol,
// for chess GUIs and match tools. It reaches the engine only through the
// interface of engine.h; the search runs on a thread of its own so that
// "isready" and "stop" are answered while it thinks. Bad input is answered
// with "info string error: ..." and changes nothing.
//
// Commands take effect in the order they arrive: a command that needs the
// engine idle (ucinewgame, a new Hash) waits while a stopped search
// finishes; only one that meets a search nobody stopped is refused. A go
// stops the search before it, whose bestmove comes first. Every go gets
// exactly one bestmove (go perft its count), a legal move whenever the
// position has one, even when threads or memory run short or the command
// could not be read; it is written after the adapter has become idle, so a
// client may answer it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/interface/engine.h"
#include "frontend/request_builder.h"
#include "frontend/uci_go.h"

namespace dravon {

constexpr int UciDefaultHashMb = 256;
constexpr int UciMaxThreads = 256;
// Hash may be set up to the machine's physical memory, at most 65536 MB
// (UciHashLimitMb); "uci" advertises what the machine can give now
// (UciMaxHashMb: its available memory, and room for the threads under an
// address-space limit). A size that cannot be had falls back to one that can.
constexpr int UciHashCeilingMb = 65536;
int UciHashLimitMb();
int UciMaxHashMb();
constexpr int UciMaxMultiPv = MaxLineCount;

class UciAdapter {
 public:
  // Receives each answer line without its newline; calls are serialised.
  using Output = std::function<void(const std::string& line)>;

  // The engine is one per process: only one adapter may exist at a time. It
  // initialises the engine when first needed, so "setoption name Hash" before
  // "isready" costs no second initialisation. `outputLost` is called once,
  // on the thread whose answer could not be written, after the search has
  // been told to stop (see OutputLost).
  explicit UciAdapter(Output output, std::function<void()> outputLost = {});
  ~UciAdapter();  // stops a search, waits for it and releases the engine
  UciAdapter(const UciAdapter&) = delete;
  UciAdapter& operator=(const UciAdapter&) = delete;

  // One input line; returns false once "quit" has been handled or the
  // output has been lost.
  bool Handle(std::string_view line);

  // Called by the output (from inside its call) when a line could not be
  // written: nobody reads the answers any more. The adapter writes nothing
  // more, stops its search and calls `outputLost`.
  void OutputLost() { outputLost_.store(true); }

  // Blocks until the current search (if any) has given its bestmove, or
  // perft its count.
  void WaitForSearch();

  bool Searching() const { return searching_.load(); }

  // Blocks until the hash or thread work under way (a first start, a resize,
  // a clear) has ended and its readyok answers are written.
  void WaitForTables() { FinishTableWork(); }

  // "info string error: <text>", for failures found outside a command (an
  // input line too long to read).
  void ReportError(const std::string& text) { Error(text); }

 private:
  friend std::int32_t UciReport(ReportMessage, std::uint32_t, std::uint32_t, const ReportHeader*);

  void Emit(const std::string& line);
  void Error(const std::string& text);
  bool Dispatch(std::string_view line);
  bool EnsureEngine();
  void ReleaseEngine();
  // Hash and thread work (a first start, a resize, a clear, a rebuild for
  // more threads) runs on a thread of its own, one job after another in the
  // order the commands came; the commands that need the engine wait for it,
  // isready is answered after it. Never while a search runs.
  void RunTableWork(std::function<void()> work);
  void TableWorkMain();
  void FinishTableWork();
  bool TableWorkBusy();
  void AnswerReady();
  void ResizeTables(int megabytes);
  void RaiseThreadLimit();
  // A thread the system refused for want of room: the hash halves; false when
  // it cannot shrink further.
  bool ShrinkHashForThreads();
  std::uint32_t EngineThreadsToAsk() const;
  int HashInUseMb() const;
  void SetOption(std::string_view rest);
  void SetPositionCommand(std::string_view rest);
  void Go(std::string_view rest);
  void Perft(int depth);
  void PerftMain(const GameBoard& board, int depth);
  // Waits for a search that was stopped (or has ended) to give its answer;
  // false, with `refusal` as the error, when one runs that nobody stopped.
  bool WaitForStoppedSearch(const std::string& refusal);
  // Answers a go without the search thread: a one-thread depth-1 search here.
  void AnswerOnThisThread();
  std::string BestmoveLine(int length, const InterfaceMove& best, const InterfaceMove& reply);
  void Stop();
  void PonderHit();
  // The engine thread and the watcher start with the first go and wait
  // between searches; EndSearchThreads ends them (and a finished perft's
  // thread) once no search runs.
  bool StartSearchThreads();
  void EndSearchThreads();
  void EngineThreadMain();
  void SearchAndAnswer();
  void WatcherMain();
  void JoinSearchThreads();  // a finished perft's thread
  void OnReport(ReportMessage message, const ReportHeader* record);
  std::uint64_t ElapsedMs() const;

  Output output_;
  std::mutex outputMutex_;
  std::function<void()> onOutputLost_;
  std::atomic<bool> outputLost_{false};
  std::atomic<bool> outputLossHandled_{false};

  // The position of the last accepted "position" command.
  GameBoard board_;
  std::unique_ptr<EngineRequest> position_;
  // The request of the running search; the engine reads it while it sets up.
  std::unique_ptr<EngineRequest> searchRequest_;

  // Set on the input thread, read by the table work as well.
  std::atomic<int> hashMb_{UciDefaultHashMb};
  std::atomic<int> threads_{1};
  int moveOverheadMs_ = UciDefaultMoveOverheadMs;
  int multiPv_ = 1;
  bool ponderOption_ = false;  // the GUI may ponder; "go ponder" works either way
  bool engineReady_ = false;   // written by the table work only while no other thread reads it
  // False after a refused "position" until one is accepted: searching the
  // previous position would answer a move the GUI's board may not have.
  bool positionValid_ = true;

  // Report records the engine fills.
  PvReport pvReport_{};
  CurrentMoveReport currentMoveReport_{};
  DepthReport depthReport_{};
  NodesReport nodesReport_{};
  HashReport hashReport_{};

  // The table work: its thread, the jobs waiting in order (a readyok owed is
  // one of them), and whether the thread runs.
  std::thread tablesThread_;
  std::mutex tablesMutex_;
  std::condition_variable tablesChanged_;
  std::deque<std::function<void()>> tableJobs_;
  bool tablesBusy_ = false;

  // Search state, guarded by stateMutex_ unless atomic.
  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  std::thread engineThread_;
  std::thread watcherThread_;
  std::thread perftThread_;
  bool threadsQuit_ = false;            // the engine thread and the watcher end
  bool runPending_ = false;             // a go's request waits for the engine thread
  bool watching_ = false;               // a search runs that the watcher keeps to the adapter's stop
  std::atomic<bool> searching_{false};  // a search or perft runs; false just before its answer
  bool answering_ = false;              // from go until its answer has been written
  bool started_ = false;                // the engine's run has begun: stops reach it from now on
  std::atomic<bool> perftStop_{false};
  bool engineDone_ = false;
  bool holdBestmove_ = false;  // infinite or pondering: bestmove waits for stop / ponderhit
  bool pondering_ = false;
  bool ponderHitPending_ = false;  // a ponderhit before the run began, for its start report
  bool stopWanted_ = false;
  GoPlan plan_;
  int runLines_ = 1;              // MultiPV of the running search
  std::int64_t deadlineMs_ = -1;  // since start_, -1 none
  std::size_t legalMoves_ = 0;
  InterfaceMove best_[2]{};
  int bestLength_ = 0;
  std::string fallbackMove_;  // a legal move of the searched position, "0000" when none
  std::chrono::steady_clock::time_point start_;
};

// Reads commands from `in` until "quit", the end of input or a failed write
// to `out`; returns 1 when the output failed. A write that fails stops the
// search at once and calls `outputLost` (when given) on the writing thread,
// so a caller that reads a pipe may end the process rather than wait for a
// line of input that may never come.
// `firstLine`, when not empty, is a line already read from `in`: handled first.
int RunUci(std::istream& in, std::ostream& out, std::function<void()> outputLost = {},
           std::string_view firstLine = {});

}  // namespace dravon
