// The UCI adapter: the engine behind the Universal Chess Interface protocol,
// for chess GUIs and match tools. It reaches the engine only through the
// interface of engine.h; the search runs on a thread of its own so that
// "isready" and "stop" are answered while it thinks. Bad input is answered
// with "info string error: ..." and changes nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
// Hash goes up to the machine's physical memory, at most 65536 MB.
constexpr int UciHashCeilingMb = 65536;
int UciMaxHashMb();

class UciAdapter {
 public:
  // Receives each answer line without its newline; calls are serialised.
  using Output = std::function<void(const std::string& line)>;

  // The engine is one per process: only one adapter may exist at a time. It
  // initialises the engine when first needed, so "setoption name Hash" before
  // "isready" costs no second initialisation.
  explicit UciAdapter(Output output);
  ~UciAdapter();  // stops a search, waits for it and releases the engine
  UciAdapter(const UciAdapter&) = delete;
  UciAdapter& operator=(const UciAdapter&) = delete;

  // One input line; returns false once "quit" has been handled.
  bool Handle(std::string_view line);

  // Blocks until the current search (if any) has given its bestmove.
  void WaitForSearch();

  bool Searching() const { return searching_.load(std::memory_order_acquire); }

 private:
  friend std::int32_t UciReport(ReportMessage, std::uint32_t, std::uint32_t, const ReportHeader*);

  void Emit(const std::string& line);
  void Error(const std::string& text) { Emit("info string error: " + text); }
  bool EnsureEngine();
  void ReleaseEngine();
  void SetOption(std::string_view rest);
  void SetPositionCommand(std::string_view rest);
  void Go(std::string_view rest);
  void Perft(int depth);
  void Stop();
  void PonderHit();
  void EngineThreadMain();
  void WatcherMain();
  void JoinSearchThreads();
  void OnReport(ReportMessage message, const ReportHeader* record);
  std::uint64_t ElapsedMs() const;

  Output output_;
  std::mutex outputMutex_;

  // The position of the last accepted "position" command.
  GameBoard board_;
  std::unique_ptr<EngineRequest> position_;
  // The request of the running search; the engine reads it while it sets up.
  std::unique_ptr<EngineRequest> searchRequest_;

  int hashMb_ = UciDefaultHashMb;
  int threads_ = 1;
  bool engineReady_ = false;

  // Report records the engine fills.
  PvReport pvReport_{};
  CurrentMoveReport currentMoveReport_{};
  DepthReport depthReport_{};
  NodesReport nodesReport_{};
  HashReport hashReport_{};

  // Search state, guarded by stateMutex_ unless atomic.
  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  std::thread engineThread_;
  std::thread watcherThread_;
  std::atomic<bool> searching_{false};
  bool engineDone_ = false;
  bool holdBestmove_ = false;  // infinite or pondering: bestmove waits for stop / ponderhit
  bool pondering_ = false;
  bool stopWanted_ = false;
  GoPlan plan_;
  std::int64_t deadlineMs_ = -1;  // since start_, -1 none
  std::size_t legalMoves_ = 0;
  InterfaceMove best_[2]{};
  int bestLength_ = 0;
  std::atomic<std::uint64_t> polledNodes_{0};  // from the watcher's own node requests
  std::chrono::steady_clock::time_point start_;
};

// Reads commands from `in` until "quit" or the end of input.
int RunUci(std::istream& in, std::ostream& out);

}  // namespace dravon
