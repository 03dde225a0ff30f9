// An initialised engine for the search tests, with a log of every report it
// sends, and runs set up from a FEN through the request path.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/board/fen.h"
#include "engine/board/game.h"
#include "engine/board/notation.h"
#include "engine/board/thread_record.h"
#include "engine/interface/engine.h"
#include "engine/search/engine_state.h"
#include "engine/search/reports.h"
#include "frontend/request_builder.h"

namespace dravon::searchtest {

// The position after the benchmark's 24 opening moves.
inline constexpr const char* BenchmarkFen = "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13";

// Which fields are filled depends on message. The rest keep their zero defaults, so a zero depth
// or node count may only mean that this kind of report does not carry it.
struct LoggedReport {
  ReportMessage message;
  int depth = 0;  // PvReport and DepthReport
  int score = 0;
  int scoreKind = 0;
  int pvLength = 0;
  std::uint32_t flags = 0;  // PvReport: the bound flags of a score that is not exact
  std::string firstMove;
  std::uint64_t nodes = 0;  // PvReport and NodesReport
};

// The report callback finds its fixture through one static pointer, so only one fixture can be
// live at a time.
class EngineFixture : public ::testing::Test {
 protected:
  static constexpr std::uint32_t DefaultHashKilobytes = 16 * 1024;

  explicit EngineFixture(std::uint32_t hashKilobytes = DefaultHashKilobytes)
      : hashKilobytes_(hashKilobytes) {}

  // The pointer is set before EngineInit so that a report sent during initialisation already finds
  // this log. A failed ASSERT leaves SetUp early, and the new game is not started.
  void SetUp() override {
    Current() = this;
    ASSERT_EQ(EngineInit(OnReport, &pv, &currentMove, &depthReport, &nodesReport, &hashReport, hashKilobytes_,
                         threadLimit_),
              EngineInitialised);
    EngineNewGame();
  }
  // The engine stops first and the pointer is cleared last, so reports sent during shutdown are
  // still logged.
  void TearDown() override {
    EngineShutdown();
    Current() = nullptr;
  }

  // A one-thread request from the FEN's board (side, castling, en passant).
  EngineRequest RequestFor(std::string_view fen, std::int16_t mode, std::int16_t depth = 0) {
    EngineRequest request{};
    GameBoard board;
    // EXPECT, not ASSERT, because ASSERT needs a void function. After a bad FEN the request is
    // still built, with the test already marked as failed.
    EXPECT_EQ(board.Load(fen), "") << fen;
    board.WriteBoardInto(request);
    request.useStartPosition = 0;
    request.threadCount = 1;
    request.mode = mode;
    request.depth = depth;
    return request;
  }

  // The depth is narrowed to 16 bits. Tests read the log right after this returns, so they count
  // on EngineRun coming back with the search done.
  void RunDepth(std::string_view fen, int depth) {
    EngineRequest request = RequestFor(fen, ModeDepth, static_cast<std::int16_t>(depth));
    EngineRun(&request);
  }

  // Returns a copy made under the lock, so callers can walk it while reports are still being
  // added.
  std::vector<LoggedReport> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  std::vector<LoggedReport> Messages(ReportMessage message) {
    std::vector<LoggedReport> out;
    for (const LoggedReport& r : Log())
      if (r.message == message) out.push_back(r);
    return out;
  }

  std::uint32_t threadLimit_ = 0;  // 0: one thread per usable processor
  // EngineInit receives the addresses of these five records, so they must live until
  // EngineShutdown has run.
  PvReport pv{};
  CurrentMoveReport currentMove{};
  DepthReport depthReport{};
  NodesReport nodesReport{};
  HashReport hashReport{};

 private:
  static EngineFixture*& Current() {
    static EngineFixture* current = nullptr;
    return current;
  }

  static std::int32_t OnReport(ReportMessage message, std::uint32_t, std::uint32_t,
                               const ReportHeader* record) {
    EngineFixture* self = Current();
    if (self == nullptr) return 0;
    LoggedReport entry;
    entry.message = message;
    if (message == ReportMessage::ReportPv) {
      const PvReport& r = ReportRecord<PvReport>(record);
      entry.depth = r.depth;
      entry.score = r.score;
      entry.scoreKind = r.scoreKind;
      entry.pvLength = r.pvLength;
      entry.nodes = r.nodes;
      // Other flag bits are dropped, so an exact score logs 0.
      entry.flags = r.flags & (PvFlagLowerBound | PvFlagUpperBound);
      if (r.pvLength > 0) entry.firstMove = InterfaceMoveText(r.pv[0]);
    } else if (message == ReportMessage::ReportDepth) {
      entry.depth = ReportRecord<DepthReport>(record).depth;
    } else if (message == ReportMessage::ReportNodes) {
      entry.nodes = ReportRecord<NodesReport>(record).nodes;
    }
    // The entry is complete before the lock is taken, which is then held just for the append.
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->log_.push_back(entry);
    return 0;
  }

  std::uint32_t hashKilobytes_;
  std::mutex mutex_;
  std::vector<LoggedReport> log_;
};

}  // namespace dravon::searchtest
