// The search's regression signature: a one-thread fixed-depth search of the
// benchmark position visits the same number of nodes on every run. The
// figure changes only when the search or the evaluation is meant to change;
// update it deliberately then, and say so.
#include <gtest/gtest.h>

#include "engine/board/rootmoves.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

constexpr int SignatureDepth = 8;
constexpr std::uint64_t SignatureNodes = 707930;

class SignatureTest : public EngineFixture {
 protected:
  std::uint64_t SearchedNodes() {
    EngineNewGame();
    RunDepth(BenchmarkFen, SignatureDepth);
    const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
    EXPECT_FALSE(lines.empty());
    return lines.empty() ? 0 : lines.back().nodes;
  }
};

TEST_F(SignatureTest, BenchmarkPositionAtFixedDepth) {
  const std::uint64_t first = SearchedNodes();
  EXPECT_EQ(RootMoveList.rootMoveCount, 44);
  EXPECT_EQ(SearchedNodes(), first);
  EXPECT_EQ(first, SignatureNodes);
}

}  // namespace
}  // namespace dravon::searchtest
