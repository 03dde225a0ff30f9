// The lines of a multi-line analysis as the rules of engine/search/root_lines.h
// order them, seen on a clock that is always late, so that every new exact
// line also sends the lines during its iteration. In a dead draw every root
// move scores 0, so the order at equal scores and the null-window test at the
// N-th score decide everything.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/interface/engine.h"
#include "engine/platform/clock.h"
#include "engine/search/root_lines.h"
#include "engine/search/rootmoves.h"
#include "frontend/request_builder.h"

namespace dravon::searchtest {
namespace {

struct SentLine {
  int depth, place, score;
};

std::mutex SentLock;
std::vector<SentLine> Sent;

std::int32_t OnLinesReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  if (message != ReportMessage::ReportPv) return 0;
  const PvReport& r = ReportRecord<PvReport>(record);
  std::lock_guard<std::mutex> lock(SentLock);
  Sent.push_back({r.depth, r.extraLines, r.score});
  return 0;
}

Tick LateNow = 0;
Tick LateClock() { return LateNow += 100000; }

class RootLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineInit(OnLinesReport, &pv_, &currentMove_, &depth_, &nodes_, &hash_, 16 * 1024, 1),
              EngineInitialised);
    SetTickReader(LateClock);
  }
  void TearDown() override {
    SetTickReader(nullptr);
    EngineShutdown();
  }

  // The line groups one depth search of `lines` lines sent, in order.
  std::vector<std::vector<SentLine>> Groups(const char* fen, int lines, int depth) {
    auto request = std::make_unique<EngineRequest>();
    GameBoard board;
    EXPECT_EQ(board.Load(fen), "");
    board.WriteBoardInto(*request);
    request->useStartPosition = 0;
    request->threadCount = 1;
    request->mode = ModeDepth;
    request->depth = static_cast<std::int16_t>(depth);
    request->lineCount = static_cast<std::int16_t>(lines);
    Sent.clear();
    EngineNewGame();
    EngineRun(request.get());
    std::vector<std::vector<SentLine>> groups;
    for (const SentLine& line : Sent) {
      if (line.place == 0) groups.emplace_back();
      if (groups.empty()) ADD_FAILURE() << "a group that does not start with the best line";
      if (!groups.empty()) groups.back().push_back(line);
    }
    return groups;
  }

  PvReport pv_{};
  CurrentMoveReport currentMove_{};
  DepthReport depth_{};
  NodesReport nodes_{};
  HashReport hash_{};
};

// King and knight against king: every line scores 0. From depth 2 on each
// group has all three lines (those the iteration has not reached yet from
// the depth before), deeper lines first, places 0, 1, 2; and at each depth
// exactly three moves have an exact score, since no later move beats 0.
TEST_F(RootLinesTest, EqualScoresShowTheDeeperLinesFirstAndOnlyNLinesAreExact) {
  const char* const fen = "8/8/4k3/8/8/3NK3/8/8 w - - 0 1";
  constexpr int Depth = 5;
  const std::vector<std::vector<SentLine>> groups = Groups(fen, 3, Depth);
  ASSERT_FALSE(groups.empty());
  int groupsDuringIterations = 0;
  for (const std::vector<SentLine>& group : groups) {
    const int depth = group.front().depth;
    SCOPED_TRACE(testing::Message() << "group of depth " << depth);
    for (std::size_t k = 0; k < group.size(); ++k) {
      EXPECT_EQ(group[k].place, static_cast<int>(k));
      EXPECT_EQ(group[k].score, 0);
      if (k > 0) {
        EXPECT_LE(group[k].depth, group[k - 1].depth);
      }
    }
    if (depth < 2) continue;
    EXPECT_EQ(group.size(), 3u);
    groupsDuringIterations += group.back().depth < depth;
  }
  EXPECT_GT(groupsDuringIterations, 0);  // the late clock shows lines during the iterations
  EXPECT_EQ(groups.back().front().depth, Depth);

  int exact = 0;
  for (int i = 0; i < RootMoveList.rootMoveCount; ++i)
    exact += RootLines.lines[i].exact && RootLines.lines[i].depth == Depth;
  EXPECT_EQ(exact, 3);
}

}  // namespace
}  // namespace dravon::searchtest
