#include "frontend/uci.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <istream>
#include <ostream>
#include <vector>

#include "engine/board/notation.h"
#include "engine/board/perft.h"
#include "engine/platform/memory.h"
#include "engine/search/thread.h"
#include "frontend/processor.h"
#include "frontend/uci_format.h"

namespace dravon {

namespace {

std::atomic<UciAdapter*> ActiveAdapter{nullptr};

// Set on the watcher thread while it asks for a node count: those reports
// only feed the node limit and are not printed.
thread_local bool PollingNodes = false;

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Join(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

bool ReadInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::int32_t UciReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  if (UciAdapter* adapter = ActiveAdapter.load(std::memory_order_acquire)) adapter->OnReport(message, record);
  return 0;
}

UciAdapter::UciAdapter(Output output)
    : output_(std::move(output)),
      position_(std::make_unique<EngineRequest>()),
      searchRequest_(std::make_unique<EngineRequest>()) {
  FillRequestPosition(*position_, {}, {});
  ActiveAdapter.store(this, std::memory_order_release);
}

UciAdapter::~UciAdapter() {
  Stop();
  JoinSearchThreads();
  ReleaseEngine();
  UciAdapter* self = this;
  ActiveAdapter.compare_exchange_strong(self, nullptr);
}

int UciMaxHashMb() {
  const std::uint64_t megabytes = InstalledMemoryBytes() >> 20;
  if (megabytes == 0) return UciHashCeilingMb;
  return static_cast<int>(std::min<std::uint64_t>(megabytes, UciHashCeilingMb));
}

void UciAdapter::Emit(const std::string& line) {
  std::lock_guard lock(outputMutex_);
  output_(line);
}

std::uint64_t UciAdapter::ElapsedMs() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool UciAdapter::EnsureEngine() {
  if (engineReady_) return true;
  // Someone else's initialisation would route the reports elsewhere: start afresh.
  if (EngineIsReady()) {
    if (EngineIsRunning()) {
      Error("the engine is busy elsewhere in this process");
      return false;
    }
    EngineShutdown();
  }
  const std::uint32_t kilobytes = static_cast<std::uint32_t>(hashMb_) * 1024;
  // More threads than processors need an engine sized for them.
  const std::uint32_t threadLimit = threads_ > ProcessorCount() ? static_cast<std::uint32_t>(threads_) : 0;
  if (EngineInit(&UciReport, &pvReport_, &currentMoveReport_, &depthReport_, &nodesReport_, &hashReport_,
                 kilobytes, threadLimit) != EngineInitialised) {
    Error("could not get " + std::to_string(hashMb_) + " MB of hash memory; try a smaller Hash");
    return false;
  }
  engineReady_ = true;
  return true;
}

void UciAdapter::ReleaseEngine() {
  if (!engineReady_) return;
  EngineShutdown();
  engineReady_ = false;
}

bool UciAdapter::Handle(std::string_view line) {
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) return true;
  const std::string_view command = words[0];
  const std::string_view rest =
      line.substr(static_cast<std::size_t>(command.data() - line.data()) + command.size());

  if (command == "uci") {
    Emit(std::string("id name Dravon ") + DRAVON_VERSION);
    Emit("id author the Dravon developers");
    Emit("option name Hash type spin default " + std::to_string(UciDefaultHashMb) + " min 1 max " +
         std::to_string(UciMaxHashMb()));
    Emit("option name Threads type spin default 1 min 1 max " + std::to_string(UciMaxThreads));
    Emit("option name Clear Hash type button");
    Emit("uciok");
  } else if (command == "isready") {
    EnsureEngine();
    Emit("readyok");
  } else if (command == "ucinewgame") {
    if (Searching())
      Error("ucinewgame during a search; send stop first");
    else if (EnsureEngine())
      EngineNewGame();
  } else if (command == "setoption") {
    SetOption(rest);
  } else if (command == "position") {
    SetPositionCommand(rest);
  } else if (command == "go") {
    Go(rest);
  } else if (command == "stop") {
    Stop();
  } else if (command == "ponderhit") {
    PonderHit();
  } else if (command == "d") {
    std::string text = UciBoardText(board_);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      Emit(text.substr(at, end - at));
      at = end + 1;
    }
  } else if (command == "quit") {
    Stop();
    JoinSearchThreads();
    return false;
  } else {
    Error("unknown command '" + std::string(command) + "'");
  }
  return true;
}

void UciAdapter::SetOption(std::string_view rest) {
  const std::vector<std::string_view> words = Words(rest);
  if (words.empty() || words[0] != "name") {
    Error("setoption needs: name <option> [value <value>]");
    return;
  }
  const auto valueAt = std::find(words.begin(), words.end(), std::string_view("value"));
  const std::size_t nameEnd = static_cast<std::size_t>(valueAt - words.begin());
  const std::string name = Lower(Join(words, 1, nameEnd));
  const std::string value = valueAt == words.end() ? std::string() : Join(words, nameEnd + 1, words.size());
  int number = 0;
  if (name == "hash") {
    const int most = UciMaxHashMb();
    if (!ReadInt(value, number) || number < 1 || number > most) {
      Error("Hash must be from 1 to " + std::to_string(most) + " (MB), not '" + value + "'");
    } else if (Searching()) {
      Error("Hash cannot change during a search");
    } else if (number != hashMb_) {
      if (!engineReady_) {
        hashMb_ = number;  // the engine gets it when first needed
      } else if (EngineResizeHash(static_cast<std::uint32_t>(number) * 1024) == EngineHashResized) {
        hashMb_ = number;
      } else {
        // The tables in use stay.
        Error("could not get " + std::to_string(number) + " MB of hash memory; keeping " +
              std::to_string(hashMb_) + " MB");
      }
    }
  } else if (name == "threads") {
    if (!ReadInt(value, number) || number < 1 || number > UciMaxThreads) {
      Error("Threads must be from 1 to " + std::to_string(UciMaxThreads) + ", not '" + value + "'");
    } else {
      // Takes effect with the next go.
      threads_ = number;
      const int processors = ProcessorCount();
      if (number > processors)
        Emit("info string " + std::to_string(number) + " threads on " + std::to_string(processors) +
             " usable processors: the threads share them");
    }
  } else if (name == "clear hash") {
    if (Searching())
      Error("Clear Hash during a search; send stop first");
    else if (EnsureEngine())
      EngineNewGame();
  } else {
    Error("unknown option '" + Join(words, 1, nameEnd) + "'");
  }
}

void UciAdapter::SetPositionCommand(std::string_view rest) {
  const std::vector<std::string_view> words = Words(rest);
  if (words.empty()) {
    Error("position needs startpos or fen");
    return;
  }
  const auto movesAt = std::find(words.begin(), words.end(), std::string_view("moves"));
  const std::size_t setupEnd = static_cast<std::size_t>(movesAt - words.begin());
  std::string fen;
  if (words[0] == "startpos") {
    if (setupEnd != 1) {
      Error("position startpos takes no further words before 'moves'");
      return;
    }
  } else if (words[0] == "fen") {
    fen = Join(words, 1, setupEnd);
    if (fen.empty()) {
      Error("position fen needs a FEN");
      return;
    }
  } else {
    Error("position needs startpos or fen, not '" + std::string(words[0]) + "'");
    return;
  }
  std::vector<std::string> moves;
  if (movesAt != words.end())
    for (auto it = movesAt + 1; it != words.end(); ++it) moves.emplace_back(*it);

  auto request = std::make_unique<EngineRequest>();
  RequestPositionResult result = FillRequestPosition(*request, fen, moves);
  if (!result.ok()) {
    Error(result.error);
    return;
  }
  // Only the position part was written; the search fields are set by each go.
  position_ = std::move(request);
  board_ = result.board;
}

void UciAdapter::Go(std::string_view rest) {
  GoCommand go;
  if (const std::string error = ParseGo(Words(rest), go); !error.empty()) {
    Error(error);
    return;
  }
  if (go.perft > 0) {
    Perft(go.perft);
    return;
  }
  if (Searching()) {
    Error("go during a search; send stop first");
    return;
  }
  JoinSearchThreads();
  // An engine sized for fewer threads is set up again for these.
  if (engineReady_ && static_cast<std::uint32_t>(threads_) > EngineThreadLimit()) ReleaseEngine();
  if (!EnsureEngine()) {
    Emit("bestmove 0000");
    return;
  }
  *searchRequest_ = *position_;
  searchRequest_->lock = 0;
  searchRequest_->lineCount = 1;
  searchRequest_->threadCount = static_cast<std::int16_t>(threads_);
  const GoPlan plan = PlanGo(go, board_.SideToMove(), *searchRequest_);
  {
    std::lock_guard lock(stateMutex_);
    plan_ = plan;
    deadlineMs_ = plan.stopAfterMs;
    engineDone_ = false;
    holdBestmove_ = plan.holdBestmove;
    pondering_ = go.ponder;
    stopWanted_ = false;
    legalMoves_ = board_.LegalMoves().size();
    bestLength_ = 0;
    polledNodes_.store(0, std::memory_order_relaxed);
    start_ = std::chrono::steady_clock::now();
  }
  searching_.store(true, std::memory_order_release);
  engineThread_ = std::thread([this] { EngineThreadMain(); });
  watcherThread_ = std::thread([this] { WatcherMain(); });
}

void UciAdapter::Perft(int depth) {
  auto thread = std::make_unique<SearchThread>();
  std::vector<PlyRecord> stack(static_cast<std::size_t>(depth) + 1);
  std::vector<Move> buffer(static_cast<std::size_t>(depth + 1) * 256);
  stack[0] = board_.RootFor(*thread);
  const std::uint64_t nodes =
      PerftDivide(stack.data(), depth, buffer.data(),
                  [this](Move m, std::uint64_t n) { Emit(MoveText(m) + ": " + std::to_string(n)); });
  Emit("");
  Emit("Nodes searched: " + std::to_string(nodes));
}

void UciAdapter::Stop() {
  if (!Searching()) return;
  {
    std::lock_guard lock(stateMutex_);
    stopWanted_ = true;
    holdBestmove_ = false;
    pondering_ = false;
  }
  stateChanged_.notify_all();
  EngineStop();
}

void UciAdapter::PonderHit() {
  std::lock_guard lock(stateMutex_);
  if (!Searching() || !pondering_) return;
  // The search goes on, now on our own clock; the engine still ignores time
  // (it was started pondering), so the watcher ends the move.
  pondering_ = false;
  holdBestmove_ = false;
  if (plan_.ponderHitBudgetMs >= 0)
    deadlineMs_ = static_cast<std::int64_t>(ElapsedMs()) + plan_.ponderHitBudgetMs;
  stateChanged_.notify_all();
}

void UciAdapter::EngineThreadMain() {
  EngineRun(searchRequest_.get());
  std::unique_lock lock(stateMutex_);
  engineDone_ = true;
  stateChanged_.notify_all();
  // After "go infinite" or while pondering, the protocol wants no bestmove before stop or ponderhit.
  stateChanged_.wait(lock, [this] { return !holdBestmove_; });
  const int length = bestLength_;
  const InterfaceMove best = best_[0];
  const InterfaceMove reply = best_[1];
  const std::size_t legal = legalMoves_;
  lock.unlock();

  if (length == 0) {
    if (legal > 0) Error("the engine returned no move");
    Emit("bestmove 0000");
  } else if (length > 1) {
    Emit("bestmove " + InterfaceMoveText(best) + " ponder " + InterfaceMoveText(reply));
  } else {
    Emit("bestmove " + InterfaceMoveText(best));
  }
  {
    std::lock_guard done(stateMutex_);
    searching_.store(false, std::memory_order_release);
  }
  stateChanged_.notify_all();
}

void UciAdapter::WatcherMain() {
  std::unique_lock lock(stateMutex_);
  while (!engineDone_) {
    stateChanged_.wait_for(lock, std::chrono::milliseconds(1));
    if (engineDone_) break;
    // A stop can reach the engine before its run has begun, when the run
    // would clear it: ask again until the run has ended.
    bool stop = stopWanted_ || (deadlineMs_ >= 0 && static_cast<std::int64_t>(ElapsedMs()) >= deadlineMs_);
    if (!stop && plan_.stopAtNodes > 0 && !pondering_) {
      lock.unlock();
      PollingNodes = true;
      EngineReportNodes();
      PollingNodes = false;
      lock.lock();
      stop = polledNodes_.load(std::memory_order_relaxed) >= plan_.stopAtNodes;
    }
    if (stop) {
      stopWanted_ = true;
      EngineStop();
    }
  }
}

void UciAdapter::JoinSearchThreads() {
  if (engineThread_.joinable()) engineThread_.join();
  if (watcherThread_.joinable()) watcherThread_.join();
}

void UciAdapter::WaitForSearch() {
  std::unique_lock lock(stateMutex_);
  stateChanged_.wait(lock, [this] { return !Searching(); });
}

void UciAdapter::OnReport(ReportMessage message, const ReportHeader* record) {
  switch (message) {
    case ReportMessage::ReportPv: {
      const PvReport& report = ReportRecord<PvReport>(record);
      if (report.pvLength <= 0) return;
      {
        std::lock_guard lock(stateMutex_);
        bestLength_ = std::min<int>(report.pvLength, 2);
        best_[0] = report.pv[0];
        best_[1] = report.pv[1];
      }
      Emit(UciPvLine(report, ElapsedMs()));
      return;
    }
    case ReportMessage::ReportCurrentMove:
      Emit(UciCurrentMoveLine(ReportRecord<CurrentMoveReport>(record)));
      return;
    case ReportMessage::ReportNodes:
      if (PollingNodes)
        polledNodes_.store(ReportRecord<NodesReport>(record).nodes, std::memory_order_relaxed);
      else
        Emit(UciNodesLine(ReportRecord<NodesReport>(record).nodes, ElapsedMs()));
      return;
    case ReportMessage::ReportDepth:
      Emit(UciDepthLine(ReportRecord<DepthReport>(record)));
      return;
    case ReportMessage::ReportStarted:
      return;
  }
}

int RunUci(std::istream& in, std::ostream& out) {
  UciAdapter adapter([&out](const std::string& line) { out << line << '\n' << std::flush; });
  std::string line;
  while (std::getline(in, line))
    if (!adapter.Handle(line)) return 0;
  return 0;
}

}  // namespace dravon
