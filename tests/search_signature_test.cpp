// The search's regression signature: a one-thread fixed-depth search of the
// benchmark position from cleared tables visits the same number of nodes on
// every run, and it is the figure `dravon bench --depth 8` prints (same depth,
// same table size). It changes only when the search or the evaluation is meant
// to change; update it deliberately then, and give it as `Bench: N` in the commit.
// Depth 10 is pinned beside it: only a search that deep leans on the pawn hash
// enough that an entry read back wrongly (another byte order, a false hit)
// changes the tree, while depth 8 still gives its figure.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include "engine/search/rootmoves.h"

#include "frontend/signature.h"
#include "tests/cli_runner.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

constexpr std::uint64_t SignatureNodes = 708738;

struct PinnedSearch {
  int depth;
  std::uint64_t nodes;
};
// How ctest and a failure name a case.
void PrintTo(const PinnedSearch& pinned, std::ostream* out) {
  *out << "depth " << pinned.depth << ", " << pinned.nodes << " nodes";
}
constexpr PinnedSearch PinnedSearches[] = {{SignatureDepth, SignatureNodes}, {10, 5617479}};

class SignatureTest : public EngineFixture, public ::testing::WithParamInterface<PinnedSearch> {
 protected:
  SignatureTest() : EngineFixture(SignatureHashMegabytes * 1024u) {}

  std::uint64_t SearchedNodes() {
    EngineNewGame();
    RunDepth(BenchmarkFen, GetParam().depth);
    const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
    EXPECT_FALSE(lines.empty());
    return lines.empty() ? 0 : lines.back().nodes;
  }
};

TEST_P(SignatureTest, BenchmarkPositionAtFixedDepth) {
  const std::uint64_t first = SearchedNodes();
  EXPECT_EQ(RootMoveList.rootMoveCount, 44);
  EXPECT_EQ(SearchedNodes(), first);
  EXPECT_EQ(first, GetParam().nodes);
}

INSTANTIATE_TEST_SUITE_P(Depths, SignatureTest, ::testing::ValuesIn(PinnedSearches),
                         [](const ::testing::TestParamInfo<PinnedSearch>& info) {
                           return "Depth" + std::to_string(info.param.depth);
                         });

// The figure users see is the one pinned here, whatever the machine's memory.
TEST(SignatureCommand, BenchDepthPrintsThePinnedFigure) {
  const clitest::CliOutcome run =
      clitest::RunCli("bench --depth " + std::to_string(SignatureDepth) + " --quiet");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Hash            : " + std::to_string(SignatureHashMegabytes) + " MB\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Nodes searched  : " + std::to_string(SignatureNodes) + "\n"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace dravon::searchtest
