/*
 * Runs the engine inside the harness process and compares its board state with one rebuilt from
 * scratch. RunRequest clears the shared outcome and starts the search; OnReport fills that outcome
 * during the run and stops the engine at the asked depth. Because outcome, stop depth and report
 * records are shared, runs must follow one another and not overlap. CheckChildren plays generated
 * moves from a root and passes the legal children to CheckDerivedState. A failed check ends in
 * Fail, which aborts.
 */
#include "fuzz/fuzz_engine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/board/attacks.h"
#include "engine/board/fen.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/notation.h"
#include "engine/board/thread_record.h"
#include "engine/search/engine_state.h"
#include "engine/search/rootmoves.h"
#include "frontend/request_builder.h"

namespace dravon::fuzz {

namespace {

PvReport Pv{};
CurrentMoveReport CurrentMove{};
DepthReport Depth{};
NodesReport Nodes{};
HashReport Hash{};

RunOutcome Outcome;
// Nonzero only while RunRequest is running; 0 turns both depth stops in OnReport off.
int StopDepth = 0;

// Runs on the searching thread only: the harnesses never ask for node reports
// from elsewhere, so the outcome needs no lock.
std::int32_t OnReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  if (message == ReportMessage::ReportPv) {
    const PvReport& report = ReportRecord<PvReport>(record);
    Require(report.pvLength >= 0 && report.pvLength <= MaxReportedPv, "pv length within the report",
            std::to_string(report.pvLength));
    ++Outcome.pvReports;
    Outcome.pvLength = report.pvLength;
    // An empty line leaves the move of an earlier report in place, so best counts only when
    // pvLength is above 0.
    if (report.pvLength > 0) Outcome.best = report.pv[0];
    Outcome.lastDepth = report.depth;
    if (StopDepth > 0 && report.depth >= StopDepth) EngineStop();
  } else if (message == ReportMessage::ReportDepth) {
    // Covers a depth that brought no line: with StopDepth 3, a line of depth 3 stops the run, but
    // a depth report has to reach 4.
    if (StopDepth > 0 && ReportRecord<DepthReport>(record).depth > StopDepth) EngineStop();
  }
  return 0;
}

}  // namespace

void Fail(std::string_view invariant, std::string_view detail) {
  // A string_view need not end in a zero byte, so the lengths are passed along, as the int that
  // %.*s requires.
  std::fprintf(stderr, "\nINVARIANT BROKEN: %.*s\n  %.*s\n", static_cast<int>(invariant.size()),
               invariant.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void EnsureEngine() {
  if (EngineIsReady()) return;
  const std::int32_t result =
      EngineInit(OnReport, &Pv, &CurrentMove, &Depth, &Nodes, &Hash, FuzzHashKilobytes);
  Require(result == EngineInitialised, "the engine initialises with a small hash");
}

RunOutcome RunRequest(EngineRequest& request, int stopDepth, int budgetMs) {
  EnsureEngine();
  // Every input starts from clean tables, so a finding replays on its own.
  EngineNewGame();
  Outcome = RunOutcome{};
  StopDepth = stopDepth;
  request.lock = 0;
  if (budgetMs > 0) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      // The predicate handles a run that ends before this wait begins, and spurious wake-ups; the
      // stop is sent only if done is still false when the budget is spent.
      if (!ended.wait_for(lock, std::chrono::milliseconds(budgetMs), [&] { return done; })) EngineStop();
    });
    EngineRun(&request);
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    ended.notify_one();
    // Joining here keeps the locals alive for the watchdog and ensures that no late stop reaches
    // the next run.
    watchdog.join();
  } else {
    EngineRun(&request);
  }
  StopDepth = 0;
  Require(EngineIsRunning() == 0, "the engine is idle once EngineRun has returned");
  Require(EngineIsReady() == 1, "the engine stays ready after a run");
  return Outcome;
}

void CheckDerivedState(const PlyRecord& r, std::string_view where, ScoreCheck score) {
  PlyRecord fresh;
  // The rebuild works on a byte copy, so r stays as the engine left it for the comparisons.
  std::memcpy(&fresh, &r, sizeof(PlyRecord));
  RebuildMen(fresh);
  FindKings(fresh);
  ComputeMaterial(fresh);
  ComputeSight(fresh);
  ComputeCheckSquare(fresh);
  const std::string at(where);
  Require(std::memcmp(r.men, fresh.men, sizeof(r.men)) == 0, "men bitboards equal a rebuild", at);
  Require(r.kingSquare[0] == fresh.kingSquare[0] && r.kingSquare[1] == fresh.kingSquare[1],
          "king squares equal a rebuild", at);
  Require(r.materialSignature.low == fresh.materialSignature.low &&
              r.materialSignature.high == fresh.materialSignature.high,
          "material signature equals a rebuild", at);
  Require((r.flags & EndgamePhase) == (fresh.flags & EndgamePhase), "endgame phase flag equals a rebuild",
          at);
  Require(std::memcmp(r.sight, fresh.sight, sizeof(r.sight)) == 0, "sight equals a rebuild", at);
  Require(r.checkSquare == fresh.checkSquare, "check square equals a rebuild", at);
  Require(r.key == ComputeKey(r), "key equals a rebuild", at);
  Require(r.pawnKey == ComputePawnKey(r), "pawn key equals a rebuild", at);
  if (score == ScoreCheck::Check)
    Require(r.incrementalScore == MaterialBalance(r) - TempoHalf, "incremental score equals a rebuild", at);
  Require(*r.threadRecord->historyAt(r.plyIndex) == FullKey(r), "key history holds the full key", at);
  Require((r.flags & 0x0F) == SanitizeCastling(fresh), "castling rights agree with the board", at);
}

std::vector<std::string> CheckChildren(PlyRecord* root) {
  // Same formula as the check in CheckDerivedState, so the score test passes trivially for the
  // root and gains its meaning in the children.
  root->incrementalScore = MaterialBalance(*root) - TempoHalf;
  const std::string where = WriteFen(*root);
  CheckDerivedState(*root, where);
  Move* const list = root->moveListEnd;
  const bool inCheck = root->checkSquare != NotInCheck;
  Move* const end = inCheck ? GenEvasions(*root, list) : GenAll(*root, list);
  Require(end - list <= MaxRootMoves, "a move list fits the root list", where);
  std::vector<std::string> legal;
  for (Move* m = list; m != end; ++m) {
    // Each move overwrites root[1], so nothing is unmade, but root must have a record after it.
    MakeMove(root, *m);
    const bool isLegal = !IsMoverInCheck(root[1]);
    Require(IsLegalMove(*root, *m) == isLegal, "the legality test agrees with make-move",
            where + " " + MoveText(*m));
    if (!isLegal) continue;
    CheckDerivedState(root[1], where + " " + MoveText(*m));
    legal.push_back(MoveText(*m));
  }
  // Sorted, so two lists compare equal whatever order the moves were generated in.
  std::sort(legal.begin(), legal.end());
  return legal;
}

bool IsAmong(const InterfaceMove& move, const std::vector<std::string>& legal) {
  const std::string text = InterfaceMoveText(move);
  for (const std::string& m : legal)
    if (m == text) return true;
  return false;
}

std::string FenFields(std::string_view fen, int count) {
  std::size_t at = 0;
  // Starting at + 1 skips the space just found: "8/8 w - -" with count 2 finds 3, then 5, giving
  // "8/8 w". With too few fields, the whole text is returned.
  for (int field = 0; field < count && at != std::string_view::npos; ++field) at = fen.find(' ', at + 1);
  return std::string(fen.substr(0, at));
}

}  // namespace dravon::fuzz
