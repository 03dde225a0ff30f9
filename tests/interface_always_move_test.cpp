// Requests that must end with a move (alwaysMove): a stop, an empty clock or
// a tiny node limit takes effect only once depth 1 is complete. Without the
// flag (the benchmark) a stop before the search still ends the run unsearched.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/board/notation.h"
#include "engine/interface/engine.h"
#include "frontend/request_builder.h"

namespace dravon {
namespace {

bool StopOnStart = false;
int PvReports = 0;
PvReport LastPv{};

std::int32_t OnReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  if (message == ReportMessage::ReportStarted && StopOnStart) EngineStop();
  if (message == ReportMessage::ReportPv) {
    ++PvReports;
    LastPv = ReportRecord<PvReport>(record);
  }
  return 0;
}

class AlwaysMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineInit(OnReport, &pv_, &move_, &depth_, &nodes_, &hash_, 16 * 1024), EngineInitialised);
    request_ = std::make_unique<EngineRequest>();
    ASSERT_TRUE(FillRequestPosition(*request_, Fen, {}).ok());
    GameBoard board;
    ASSERT_EQ(board.Load(Fen), "");
    for (const Move m : board.LegalMoves()) legal_.insert(MoveText(m));
  }
  void TearDown() override {
    StopOnStart = false;
    EngineShutdown();
  }

  // Runs the request; the move of the last line, empty when there was none.
  std::string Run() {
    PvReports = 0;
    LastPv = PvReport{};
    EngineRun(request_.get());
    return PvReports > 0 && LastPv.pvLength > 0 ? InterfaceMoveText(LastPv.pv[0]) : std::string();
  }

  static constexpr const char* Fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  PvReport pv_{};
  CurrentMoveReport move_{};
  DepthReport depth_{};
  NodesReport nodes_{};
  HashReport hash_{};
  std::unique_ptr<EngineRequest> request_;
  std::set<std::string> legal_;
};

TEST_F(AlwaysMoveTest, StopBeforeTheFirstIterationIsHeldUntilDepthOne) {
  StopOnStart = true;
  for (const std::int16_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    request_->threadCount = threads;
    request_->mode = ModeAnalysis;
    request_->alwaysMove = 1;
    const std::string move = Run();
    EXPECT_EQ(legal_.count(move), 1u) << move;
    EXPECT_EQ(LastPv.depth, 1);  // held until depth 1 was complete, honoured then

    // The benchmark's path is unchanged: stopped before it began, it searches nothing.
    request_->alwaysMove = 0;
    EXPECT_EQ(Run(), "");
  }
}

TEST_F(AlwaysMoveTest, EmptyClockAndTinyNodeLimitStillCompleteDepthOne) {
  request_->alwaysMove = 1;
  request_->threadCount = 1;
  request_->mode = ModeTimed;
  request_->clockInMs = 1;
  request_->timeLeftMs = 0;
  request_->movesToGo = 32767;
  EXPECT_EQ(legal_.count(Run()), 1u);

  request_->mode = ModeAnalysis;
  request_->clockInMs = 0;
  request_->nodeLimit = 1;
  EXPECT_EQ(legal_.count(Run()), 1u);
  EXPECT_LT(LastPv.nodes, 1000u);  // ended at the first poll after depth 1
}

}  // namespace
}  // namespace dravon
