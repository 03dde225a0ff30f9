#include "frontend/uci.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "engine/board/notation.h"
#include "engine/board/perft.h"
#include "engine/board/thread_record.h"
#include "engine/platform/memory.h"
#include "engine/platform/os_thread.h"
#include "frontend/input_text.h"
#include "frontend/processor.h"
#include "frontend/uci_format.h"
#include "frontend/words.h"

namespace dravon {

namespace {

// The engine's report callback carries no context pointer, so reports find their adapter here. The
// adapter constructed last receives them.
std::atomic<UciAdapter*> ActiveAdapter{nullptr};

// Error lines are cut here whatever they quote.
constexpr std::size_t MaxErrorBytes = 400;

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 0x7F may be.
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

// The whole text has to be a number that fits: "12x", an empty text and an overflowing value are
// all refused.
bool ReadInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::int32_t UciReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  // The acquire pairs with the release store in the constructor, so a report sees a fully built
  // adapter. A report without an adapter is dropped.
  if (UciAdapter* adapter = ActiveAdapter.load(std::memory_order_acquire)) adapter->OnReport(message, record);
  return 0;
}

UciAdapter::UciAdapter(Output output, std::function<void()> outputLost)
    : output_(std::move(output)),
      onOutputLost_(std::move(outputLost)),
      position_(std::make_unique<EngineRequest>()),
      searchRequest_(std::make_unique<EngineRequest>()) {
  FillRequestPosition(*position_, {}, {});
  ActiveAdapter.store(this, std::memory_order_release);
}

UciAdapter::~UciAdapter() {
  Stop();
  WaitForSearch();
  EndSearchThreads();
  FinishTableWork();
  ReleaseEngine();
  UciAdapter* self = this;
  ActiveAdapter.compare_exchange_strong(self, nullptr);
}

namespace {

constexpr std::uint64_t NoAddressLimit = std::numeric_limits<std::uint64_t>::max();

// Room the hash must leave under an address-space limit, as the engine
// leaves it for one search thread: the front end's threads (stacks), the
// search thread's stack and buffers, the program's own heap.
constexpr std::uint64_t ThreadRoomBytes = std::uint64_t{72} << 20;

}  // namespace

int UciHashLimitMb() {
  const std::uint64_t megabytes = InstalledMemoryBytes() >> 20;
  if (megabytes == 0) return UciHashCeilingMb;
  return static_cast<int>(std::min<std::uint64_t>(megabytes, UciHashCeilingMb));
}

int UciMaxHashMb() {
  // Asked once, before the adapter holds tables of its own, so that every
  // "uci" advertises the same size.
  static const int most = [] {
    std::uint64_t bytes = std::uint64_t{static_cast<unsigned>(UciHashLimitMb())} << 20;
    // What the system can give without swapping, less a sixteenth for
    // everything else the machine runs meanwhile.
    if (const std::uint64_t available = AvailableMemoryBytes(); available != 0)
      bytes = std::min(bytes, available - available / 16);
    if (const std::uint64_t room = AddressSpaceRoomBytes(); room != NoAddressLimit)
      bytes = std::min(bytes, room > ThreadRoomBytes ? room - ThreadRoomBytes : 0);
    return static_cast<int>(std::max<std::uint64_t>(bytes >> 20, 1));
  }();
  return most;
}

// Never called with the state lock held: a failed write stops the search.
void UciAdapter::Emit(const std::string& line) {
  {
    std::lock_guard lock(outputMutex_);
    if (outputLost_.load(std::memory_order_acquire)) return;
    output_(line);
  }
  // Outside the output's lock: stopping takes the state lock, and the
  // report threads write while they hold neither.
  if (outputLost_.load() && !outputLossHandled_.exchange(true)) {
    Stop();
    if (onOutputLost_) onOutputLost_();
  }
}

void UciAdapter::Error(const std::string& text) {
  Emit("info string error: " + PrintableText(text, MaxErrorBytes));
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
  const std::uint32_t threadLimit = EngineThreadsToAsk();
  // Short of memory, the engine works with what the machine gives: half the
  // size, and half again, down to 1 MB.
  for (int mb = hashMb_;; mb /= 2) {
    const std::uint32_t kilobytes = static_cast<std::uint32_t>(mb) * 1024;
    if (EngineInit(&UciReport, &pvReport_, &currentMoveReport_, &depthReport_, &nodesReport_, &hashReport_,
                   kilobytes, threadLimit) == EngineInitialised) {
      if (HashInUseMb() < hashMb_)
        Error("could not get " + std::to_string(hashMb_) + " MB of hash memory; using " +
              std::to_string(HashInUseMb()) + " MB");
      engineReady_ = true;
      return true;
    }
    if (mb <= 1) break;
  }
  Error("could not get memory for the engine, not even with 1 MB of hash");
  return false;
}

std::uint32_t UciAdapter::EngineThreadsToAsk() const {
  // More threads than processors need an engine sized for them; under an
  // address-space limit the engine gets only the threads asked for, so that
  // parked threads nobody uses take no room from the hash and the search.
  if (threads_ > ProcessorCount() || AddressSpaceRoomBytes() != NoAddressLimit)
    return static_cast<std::uint32_t>(threads_);
  return 0;
}

int UciAdapter::HashInUseMb() const { return static_cast<int>(hashReport_.hashKilobytes / 1024); }

void UciAdapter::RunTableWork(std::function<void()> work) {
  std::unique_lock lock(tablesMutex_);
  tableJobs_.push_back(std::move(work));
  if (tablesBusy_) return;  // the running worker takes it in turn
  tablesBusy_ = true;
  lock.unlock();
  // The last worker has finished its jobs and is only returning.
  if (tablesThread_.joinable()) tablesThread_.join();
  // Without a thread of its own the work is done here, as it always was.
  if (!StartStdThread(tablesThread_, [this] { TableWorkMain(); })) TableWorkMain();
}

void UciAdapter::TableWorkMain() {
  std::unique_lock lock(tablesMutex_);
  while (!tableJobs_.empty()) {
    std::function<void()> job = std::move(tableJobs_.front());
    tableJobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  tablesBusy_ = false;
  tablesChanged_.notify_all();
}

void UciAdapter::FinishTableWork() {
  {
    std::unique_lock lock(tablesMutex_);
    tablesChanged_.wait(lock, [this] { return !tablesBusy_; });
  }
  if (tablesThread_.joinable()) tablesThread_.join();
}

void UciAdapter::AnswerReady() {
  {
    std::lock_guard lock(tablesMutex_);
    if (!tablesBusy_) {
      Emit("readyok");
      return;
    }
  }
  // Ready once the work before it is done: the answer queues behind it.
  RunTableWork([this] { Emit("readyok"); });
}

bool UciAdapter::TableWorkBusy() {
  std::lock_guard lock(tablesMutex_);
  return tablesBusy_;
}

void UciAdapter::ResizeTables(int megabytes) {
  switch (EngineResizeHash(static_cast<std::uint32_t>(megabytes) * 1024)) {
    case EngineHashLost:
      engineReady_ = false;
      Error("could not get " + std::to_string(megabytes) +
            " MB of hash memory, nor any other size; the engine starts again when next needed");
      break;
    case EngineHashSmaller:
      Error("could not get " + std::to_string(megabytes) + " MB of hash memory; using " +
            std::to_string(HashInUseMb()) + " MB");
      break;
    default:
      break;
  }
}

void UciAdapter::RaiseThreadLimit() {
  switch (EngineSetThreadLimit(EngineThreadsToAsk())) {
    case EngineThreadsLost:
      engineReady_ = false;
      Error("could not get memory for " + std::to_string(threads_) +
            " threads; the engine starts again when next needed");
      break;
    case EngineThreadsUnobtainable:
      Error("could not get memory for " + std::to_string(threads_) + " threads; searching with " +
            std::to_string(EngineThreadLimit()));
      break;
    default:
      break;
  }
}

bool UciAdapter::ShrinkHashForThreads() {
  // Under an address-space limit the hash gives way to the search: half of
  // it, down to the smallest. Without one, the hash is not what is missing.
  if (!engineReady_ || HashInUseMb() <= 8 || AddressSpaceRoomBytes() == NoAddressLimit) return false;
  const int before = HashInUseMb();
  ResizeTables(before / 2);
  if (!engineReady_ || HashInUseMb() >= before) return false;
  Error("could not start a search thread; the hash is now " + std::to_string(HashInUseMb()) +
        " MB to leave room for it");
  return true;
}

void UciAdapter::ReleaseEngine() {
  if (!engineReady_) return;
  // The next EnsureEngine starts over with the hash size and thread count set by then.
  EngineShutdown();
  engineReady_ = false;
}

bool UciAdapter::Handle(std::string_view line) {
  // Nobody reads the answers: the loop is over.
  if (outputLost_.load(std::memory_order_acquire)) return false;
  // A command that cannot get its memory fails alone; the adapter goes on.
  try {
    return Dispatch(line) && !outputLost_.load(std::memory_order_acquire);
  } catch (const std::bad_alloc&) {
    Error("out of memory; the command was not carried out");
    return true;
  }
}

bool UciAdapter::Dispatch(std::string_view line) {
  const std::vector<std::string_view> words = SplitWords(line);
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
    Emit("option name Move Overhead type spin default " + std::to_string(UciDefaultMoveOverheadMs) +
         " min 0 max " + std::to_string(UciMaxMoveOverheadMs));
    Emit("option name MultiPV type spin default 1 min 1 max " + std::to_string(UciMaxMultiPv));
    Emit("option name Ponder type check default false");
    Emit("uciok");
  } else if (command == "isready") {
    // During go perft the engine is left alone: its first initialisation
    // rewrites tables that the count reads. A first start with large tables
    // takes seconds: it runs off this thread, and readyok follows it.
    if (!Searching())
      RunTableWork([this] {
        if (!engineReady_) EnsureEngine();
      });
    AnswerReady();
  } else if (command == "ucinewgame") {
    if (WaitForStoppedSearch("ucinewgame during a search; send stop first"))
      RunTableWork([this] {
        if (EnsureEngine()) EngineNewGame();
      });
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
    // A clear under way is cut short: nobody will search these tables.
    if (TableWorkBusy()) EngineAbandonTableWork();
    WaitForSearch();
    EndSearchThreads();
    FinishTableWork();
    return false;
  } else if (command == "debug" || command == "register") {
    // Nothing to switch on, and nothing to register: both are accepted as they are.
  } else {
    Error("unknown command " + QuotedInput(command));
  }
  return true;
}

void UciAdapter::SetOption(std::string_view rest) {
  const std::vector<std::string_view> words = SplitWords(rest);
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
    // Sizes up to the physical memory are tried; what cannot be had falls
    // back to what can, and the message names it.
    const int most = UciHashLimitMb();
    if (!ReadInt(value, number) || number < 1 || number > most) {
      Error("Hash must be from 1 to " + std::to_string(most) + " (MB), not " + QuotedInput(value));
    } else if (number != hashMb_ && WaitForStoppedSearch("Hash cannot change during a search")) {
      hashMb_ = number;
      // Under an address-space limit the waiting search threads' stacks are
      // room the new tables may need: they start again with the next go.
      if (AddressSpaceRoomBytes() != NoAddressLimit) EndSearchThreads();
      // Before the engine's first start the size is only noted: it gets it
      // when first needed. A resize allocates and clears off this thread,
      // so that stop and quit are answered meanwhile.
      RunTableWork([this, number] {
        if (engineReady_) ResizeTables(number);
      });
    }
  } else if (name == "threads") {
    if (!ReadInt(value, number) || number < 1 || number > UciMaxThreads) {
      Error("Threads must be from 1 to " + std::to_string(UciMaxThreads) + ", not " + QuotedInput(value));
    } else {
      // Takes effect with the next go. An engine built for fewer threads is
      // rebuilt now, not on the clock of a move; its tables stay. No table
      // work runs during a search, so its limit can be read then.
      if (Searching() && engineReady_ && static_cast<std::uint32_t>(number) > EngineThreadLimit() &&
          !WaitForStoppedSearch("Threads cannot rise above " + std::to_string(EngineThreadLimit()) +
                                " during a search"))
        return;
      threads_ = number;
      const int processors = ProcessorCount();
      if (number > processors)
        Emit("info string " + std::to_string(number) + " threads on " + std::to_string(processors) +
             " usable processors: the threads share them");
      RunTableWork([this, number] {
        if (engineReady_ && static_cast<std::uint32_t>(number) > EngineThreadLimit()) RaiseThreadLimit();
      });
    }
  } else if (name == "move overhead") {
    if (!ReadInt(value, number) || number < 0 || number > UciMaxMoveOverheadMs)
      Error("Move Overhead must be from 0 to " + std::to_string(UciMaxMoveOverheadMs) + " (ms), not " +
            QuotedInput(value));
    else
      moveOverheadMs_ = number;
  } else if (name == "clear hash") {
    if (WaitForStoppedSearch("Clear Hash during a search; send stop first"))
      RunTableWork([this] {
        if (EnsureEngine()) EngineNewGame();
      });
  } else if (name == "multipv") {
    if (!ReadInt(value, number) || number < 1 || number > UciMaxMultiPv)
      Error("MultiPV must be from 1 to " + std::to_string(UciMaxMultiPv) + ", not " + QuotedInput(value));
    else
      multiPv_ = number;
  } else if (name == "ponder") {
    const std::string flag = Lower(value);
    if (flag != "true" && flag != "false")
      Error("Ponder must be true or false, not " + QuotedInput(value));
    else
      ponderOption_ = flag == "true";
  } else if (name == "uci_analysemode" || name == "uci_opponent") {
    // GUIs send these two unasked; they only tell what the engine is used
    // for and against whom, which changes nothing here. Every other option
    // that was not offered (UCI_Chess960 above all, whose castling moves this
    // engine would not read) is refused, so the GUI knows it is not in effect.
  } else {
    Error("unknown option " + QuotedInput(Join(words, 1, nameEnd)));
  }
}

void UciAdapter::SetPositionCommand(std::string_view rest) {
  // Whatever is refused below leaves no position to search.
  positionValid_ = false;
  const std::vector<std::string_view> words = SplitWords(rest);
  if (words.empty()) {
    Error("position needs startpos or fen");
    return;
  }
  const auto movesAt = std::find(words.begin(), words.end(), std::string_view("moves"));
  const std::size_t setupEnd = static_cast<std::size_t>(movesAt - words.begin());
  std::string fen;
  if (words[0] == "startpos") {
    // Index 1 means that "moves" or the end of the line follows startpos directly.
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
    Error("position needs startpos or fen, not " + QuotedInput(words[0]));
    return;
  }
  std::vector<std::string> moves;
  if (movesAt != words.end())
    for (auto it = movesAt + 1; it != words.end(); ++it) moves.emplace_back(*it);

  // The request is built apart and swapped in only on success. A running search reads
  // searchRequest_, so a position command may arrive during it.
  auto request = std::make_unique<EngineRequest>();
  RequestPositionResult result = FillRequestPosition(*request, fen, moves);
  if (!result.ok()) {
    Error(result.error);
    return;
  }
  // Only the position part was written; the search fields are set by each go.
  position_ = std::move(request);
  board_ = result.board;
  positionValid_ = true;
}

void UciAdapter::Go(std::string_view rest) {
  const std::vector<std::string_view> words = SplitWords(rest);
  GoCommand go;
  const std::string error = ParseGo(words, go);
  // A go that meets a search nobody stopped ends it first: that search's
  // bestmove is written before this go's, so each go has its own, in order.
  Stop();
  WaitForSearch();
  JoinSearchThreads();
  const bool perft = std::find(words.begin(), words.end(), std::string_view("perft")) != words.end();
  if (!error.empty()) {
    Error(error);
    // A perft count has no stand-in; a GUI waiting for a move gets a quick
    // legal one from a search of depth 1, whatever else the command said.
    if (perft) return;
    go = GoCommand{};
    go.depth = 1;
  }
  for (const std::string& skipped : go.skipped) Emit("info string go: skipped " + QuotedInput(skipped));
  FinishTableWork();
  if (!positionValid_) {
    Error("no valid position");
    if (go.perft <= 0) Emit("bestmove 0000");
    return;
  }
  const std::vector<Move> legal = board_.LegalMoves();
  std::vector<InterfaceMove> searchMoves;
  for (const std::string& dropped : ResolveSearchMoves(go, legal, searchMoves))
    Emit("info string go: searchmoves: " + QuotedInput(dropped) + " is not legal here; left out");
  if (!go.searchMoves.empty() && searchMoves.empty())
    Emit("info string go: no legal move among searchmoves; searching every move");
  if (go.perft > 0) {
    Perft(go.perft);
    return;
  }
  if (legal.empty()) {
    // No search to run: the score of a mated side is mate 0, of a stalemate a draw.
    Emit(std::string("info depth 0 score ") + (board_.InCheck() ? "mate 0" : "cp 0"));
    Emit("bestmove 0000");
    return;
  }
  fallbackMove_ = !searchMoves.empty() ? InterfaceMoveText(searchMoves.front()) : MoveText(legal.front());
  if (!EnsureEngine()) {
    Emit("bestmove " + fallbackMove_);
    return;
  }
  *searchRequest_ = *position_;
  searchRequest_->lock = 0;
  searchRequest_->lineCount = static_cast<std::int16_t>(multiPv_);
  searchRequest_->threadCount = static_cast<std::int16_t>(threads_);
  const GoPlan plan = PlanGo(go, board_.SideToMove(), *searchRequest_, moveOverheadMs_);
  searchRequest_->alwaysMove = 1;
  WriteSearchMoves(searchMoves, *searchRequest_);
  {
    std::lock_guard lock(stateMutex_);
    plan_ = plan;
    runLines_ = multiPv_;
    deadlineMs_ = plan.stopAfterMs;
    engineDone_ = false;
    started_ = false;
    holdBestmove_ = plan.holdBestmove;
    pondering_ = go.ponder;
    ponderHitPending_ = false;
    stopWanted_ = false;
    legalMoves_ = legal.size();
    bestLength_ = 0;
    answering_ = true;
    start_ = std::chrono::steady_clock::now();
    // A write that failed while the tables were being readied has no search
    // to stop yet: this one starts stopped. Both sides store, then load (a
    // lost output after this load finds the search running and stops it).
    searching_.store(true);
    if (outputLost_.load()) {
      stopWanted_ = true;
      holdBestmove_ = false;
      pondering_ = false;
    }
  }
  bool started = StartSearchThreads();
  while (!started && ShrinkHashForThreads()) started = StartSearchThreads();
  if (!started) {
    AnswerOnThisThread();
    return;
  }
  {
    std::lock_guard lock(stateMutex_);
    runPending_ = true;
    watching_ = true;
  }
  stateChanged_.notify_all();
}

bool UciAdapter::StartSearchThreads() {
  // The two threads wait between searches: starting a thread costs
  // milliseconds on a busy machine, waking one a few microseconds.
  if (engineThread_.joinable() && watcherThread_.joinable()) return true;
  EndSearchThreads();
  if (StartStdThread(watcherThread_, [this] { WatcherMain(); }) &&
      StartStdThread(engineThread_, [this] { EngineThreadMain(); }))
    return true;
  EndSearchThreads();
  return false;
}

void UciAdapter::EndSearchThreads() {
  JoinSearchThreads();
  {
    std::lock_guard lock(stateMutex_);
    threadsQuit_ = true;
  }
  stateChanged_.notify_all();
  if (engineThread_.joinable()) engineThread_.join();
  if (watcherThread_.joinable()) watcherThread_.join();
  std::lock_guard lock(stateMutex_);
  threadsQuit_ = false;
}

bool UciAdapter::WaitForStoppedSearch(const std::string& refusal) {
  if (!Searching()) return true;
  bool ending = false;
  {
    std::lock_guard lock(stateMutex_);
    // Stopped, or over and only writing its answer: it ends within moments.
    ending = stopWanted_ || (engineDone_ && !holdBestmove_);
  }
  // Written without the state lock: a write that fails stops the search, which takes it.
  if (!ending) {
    Error(refusal);
    return false;
  }
  WaitForSearch();
  return true;
}

void UciAdapter::AnswerOnThisThread() {
  searchRequest_->mode = ModeDepth;
  searchRequest_->depth = 1;
  searchRequest_->threadCount = 1;
  searchRequest_->nodeLimit = 0;
  searchRequest_->ponder = 0;
  {
    std::lock_guard lock(stateMutex_);
    engineDone_ = false;
    holdBestmove_ = false;
    pondering_ = false;
  }
  Error("could not start the search thread; answering from a one-thread search of depth 1");
  EngineRun(searchRequest_.get());
  std::unique_lock lock(stateMutex_);
  const int length = bestLength_;
  const InterfaceMove best = best_[0];
  const InterfaceMove reply = best_[1];
  lock.unlock();
  // Outside the state lock: its error line is a write, and a failed write stops the search.
  const std::string line = BestmoveLine(length, best, reply);
  lock.lock();
  engineDone_ = true;
  searching_.store(false, std::memory_order_release);
  lock.unlock();
  Emit(line);
  {
    std::lock_guard done(stateMutex_);
    answering_ = false;
  }
  stateChanged_.notify_all();
}

std::string UciAdapter::BestmoveLine(int length, const InterfaceMove& best, const InterfaceMove& reply) {
  // No principal variation was reported. That is normal without a legal move; the error is kept
  // for positions that have one.
  if (length == 0) {
    // Kept as a safeguard: the engine is asked always to end with a move.
    if (legalMoves_ > 0) Error("the engine returned no move");
    return "bestmove " + fallbackMove_;
  }
  if (length > 1) return "bestmove " + InterfaceMoveText(best) + " ponder " + InterfaceMoveText(reply);
  return "bestmove " + InterfaceMoveText(best);
}

void UciAdapter::Perft(int depth) {
  {
    std::lock_guard lock(stateMutex_);
    engineDone_ = false;
    started_ = false;
    holdBestmove_ = false;
    pondering_ = false;
    stopWanted_ = false;
    deadlineMs_ = -1;
    plan_ = GoPlan{};
    answering_ = true;
  }
  perftStop_.store(false, std::memory_order_relaxed);
  searching_.store(true, std::memory_order_release);
  // Perft runs off the input thread like a search, so isready, stop and
  // quit are answered meanwhile.
  // The thread counts its own copy: a position command may come meanwhile.
  if (!StartStdThread(perftThread_, [this, depth, board = board_] { PerftMain(board, depth); })) {
    {
      std::lock_guard lock(stateMutex_);
      searching_.store(false, std::memory_order_release);
      answering_ = false;
    }
    stateChanged_.notify_all();
    Error("could not start a thread for perft");
  }
}

void UciAdapter::PerftMain(const GameBoard& board, int depth) {
  std::string last;
  try {
    auto thread = std::make_unique<SearchThread>();
    // The walk needs one record for each ply plus the root, and the move buffer has room for 256
    // moves per record.
    std::vector<PlyRecord> stack(static_cast<std::size_t>(depth) + 1);
    std::vector<Move> buffer(static_cast<std::size_t>(depth + 1) * 256);
    // The root is tied to this thread's own history, so the count does not touch the adapter's
    // board.
    stack[0] = board.RootFor(*thread);
    std::uint64_t nodes = 0;
    const bool complete = PerftDivideStoppable(
        stack.data(), depth, buffer.data(),
        [this](Move m, std::uint64_t n) { Emit(MoveText(m) + ": " + std::to_string(n)); }, perftStop_, nodes);
    if (complete) {
      Emit("");
      last = "Nodes searched: " + std::to_string(nodes);
    } else {
      last = "info string perft stopped";
    }
  } catch (const std::bad_alloc&) {
    last = "info string error: out of memory for perft";
  }
  {
    // The order is the same as for a search: idle first, then the last line, then answering_
    // cleared for those who wait until the output is complete.
    std::lock_guard lock(stateMutex_);
    engineDone_ = true;
    searching_.store(false, std::memory_order_release);
  }
  Emit(last);
  {
    std::lock_guard lock(stateMutex_);
    answering_ = false;
  }
  stateChanged_.notify_all();
}

void UciAdapter::Stop() {
  if (!Searching()) return;
  // Stop does not ask which kind of run is active: perft polls this flag, and a search listens to
  // EngineStop.
  perftStop_.store(true, std::memory_order_relaxed);
  {
    std::lock_guard lock(stateMutex_);
    stopWanted_ = true;
    // Clearing both flags lets a search that has already finished give out its held bestmove.
    holdBestmove_ = false;
    pondering_ = false;
    // Before its run has begun the engine would clear a stop: the watcher
    // passes it on once the run has started.
    if (started_ && !engineDone_) EngineStop();
  }
  stateChanged_.notify_all();
}

void UciAdapter::PonderHit() {
  std::lock_guard lock(stateMutex_);
  if (!Searching() || !pondering_) return;
  // The search goes on, now on our own clock: the engine under its own
  // budgets and limits, the watcher with the adapter's stop. Before its run
  // has begun the engine would lose the hit: the start report passes it on.
  pondering_ = false;
  holdBestmove_ = false;
  if (started_ && !engineDone_)
    EnginePonderHit();
  else
    ponderHitPending_ = true;
  if (plan_.ponderHitBudgetMs >= 0)
    deadlineMs_ = static_cast<std::int64_t>(ElapsedMs()) + plan_.ponderHitBudgetMs;
  stateChanged_.notify_all();
}

void UciAdapter::EngineThreadMain() {
  std::unique_lock lock(stateMutex_);
  for (;;) {
    stateChanged_.wait(lock, [this] { return runPending_ || threadsQuit_; });
    if (!runPending_) return;
    runPending_ = false;
    lock.unlock();
    SearchAndAnswer();
    lock.lock();
  }
}

void UciAdapter::SearchAndAnswer() {
  EngineRun(searchRequest_.get());
  std::int32_t wanted = 1;
  const std::int32_t ran = EngineRunThreads(&wanted);
  std::unique_lock lock(stateMutex_);
  engineDone_ = true;
  watching_ = false;
  stateChanged_.notify_all();
  // After "go infinite" or while pondering, the protocol wants no bestmove before stop or ponderhit.
  stateChanged_.wait(lock, [this] { return !holdBestmove_; });
  const int length = bestLength_;
  const InterfaceMove best = best_[0];
  const InterfaceMove reply = best_[1];
  lock.unlock();

  if (ran < wanted)
    Error("could not start search thread" + std::string(wanted - ran > 1 ? "s " : " ") +
          std::to_string(ran + 1) + (wanted - ran > 1 ? "-" + std::to_string(wanted) : std::string()) +
          "; searched with " + std::to_string(ran));
  const std::string line = BestmoveLine(length, best, reply);
  // Idle first: a client that answers the bestmove at once must find the
  // adapter ready for its next go.
  {
    std::lock_guard done(stateMutex_);
    searching_.store(false, std::memory_order_release);
  }
  Emit(line);
  {
    std::lock_guard done(stateMutex_);
    answering_ = false;
  }
  stateChanged_.notify_all();
}

void UciAdapter::WatcherMain() {
  std::unique_lock lock(stateMutex_);
  while (!threadsQuit_) {
    if (!watching_) {
      stateChanged_.wait(lock);
      continue;
    }
    // The engine ends node limits itself; the clock's cap and movetime are
    // ours. The watcher sleeps until the deadline itself, so a short
    // movetime ends on time.
    const bool stop =
        stopWanted_ || (deadlineMs_ >= 0 && static_cast<std::int64_t>(ElapsedMs()) >= deadlineMs_);
    if (stop) {
      stopWanted_ = true;
      // A stop can reach the engine before its run has begun, when the run
      // would clear it: ask again until the run has ended.
      if (started_) EngineStop();
      stateChanged_.wait_for(lock, std::chrono::milliseconds(1));
    } else if (deadlineMs_ >= 0) {
      stateChanged_.wait_until(lock, start_ + std::chrono::milliseconds(deadlineMs_));
    } else {
      stateChanged_.wait(lock);
    }
  }
}

void UciAdapter::JoinSearchThreads() {
  if (perftThread_.joinable()) perftThread_.join();
}

void UciAdapter::WaitForSearch() {
  std::unique_lock lock(stateMutex_);
  // Waiting on searching_ would be too early, since it is cleared before the last line is written.
  stateChanged_.wait(lock, [this] { return !answering_; });
}

void UciAdapter::OnReport(ReportMessage message, const ReportHeader* record) {
  switch (message) {
    case ReportMessage::ReportPv: {
      const PvReport& report = ReportRecord<PvReport>(record);
      if (report.pvLength <= 0) return;
      if (report.extraLines == 0) {
        std::lock_guard lock(stateMutex_);
        bestLength_ = std::min<int>(report.pvLength, 2);
        best_[0] = report.pv[0];
        best_[1] = report.pv[1];
      }
      Emit(UciPvLine(report, ElapsedMs(), EngineHashFull(), runLines_ > 1));
      return;
    }
    case ReportMessage::ReportCurrentMove:
      Emit(UciCurrentMoveLine(ReportRecord<CurrentMoveReport>(record)));
      return;
    case ReportMessage::ReportNodes:
      Emit(UciNodesLine(ReportRecord<NodesReport>(record).nodes, ElapsedMs(), EngineHashFull()));
      return;
    case ReportMessage::ReportDepth:
      Emit(UciDepthLine(ReportRecord<DepthReport>(record)));
      return;
    case ReportMessage::ReportStarted: {
      std::lock_guard lock(stateMutex_);
      started_ = true;
      // A stop or a ponderhit that came while the run was setting up is
      // passed on now; the engine holds a stop until its first iteration is
      // complete.
      if (ponderHitPending_) EnginePonderHit();
      if (stopWanted_) EngineStop();
      return;
    }
  }
}

int RunUci(std::istream& in, std::ostream& out, std::function<void()> outputLost,
           std::string_view firstLine) {
  // Set before any command runs, so before any thread of the adapter writes.
  UciAdapter* self = nullptr;
  UciAdapter adapter(
      [&out, &self](const std::string& line) {
        out << line << '\n' << std::flush;
        if (!out && self != nullptr) self->OutputLost();
      },
      std::move(outputLost));
  self = &adapter;
  if (!firstLine.empty() && (!adapter.Handle(firstLine) || !out)) return out ? 0 : 1;
  std::string line;
  for (;;) {
    const InputLine read = ReadInputLine(in, line);
    if (read == InputLine::End) break;
    if (read == InputLine::TooLong)
      adapter.ReportError("input line longer than " + std::to_string(MaxInputLineBytes) + " bytes; ignored");
    else if (!adapter.Handle(line))
      break;
    // Nobody reads the answers any more (a closed pipe, a full disk).
    if (!out) return 1;
  }
  out.flush();
  return out ? 0 : 1;
}

}  // namespace dravon
