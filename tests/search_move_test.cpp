// SearchMove's contract with its caller: what reaches the parent record.
#include <gtest/gtest.h>

#include "engine/search/root_search.h"
#include "engine/search/search.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

class SearchMoveTest : public EngineFixture {
 protected:
  // The root of a prepared search, with the given window at depth 2.
  PlyRecord* Root(const char* fen, std::int32_t alpha, std::int32_t beta) {
    const FenReading reading = ReadFen(fen);
    EXPECT_TRUE(reading.ok()) << reading.error;
    SetPosition(reading.position);
    PrepareSearch();
    SetupRootMove(0);
    PlyRecord* root = MainRoot();
    root->remainingDepth = 2;
    root->alpha = alpha;
    root->beta = beta;
    root->bestScore = ScoreMin;
    root->bestMove = 0;
    root->nodeFlags = 0;
    return root;
  }
  static void ExpectUntouched(const PlyRecord& r, std::int32_t alpha, std::int32_t beta) {
    EXPECT_EQ(r.bestScore, ScoreMin);
    EXPECT_EQ(r.alpha, alpha);
    EXPECT_EQ(r.beta, beta);
    EXPECT_EQ(r.bestMove, 0u);
    EXPECT_EQ(r.nodeFlags, 0);
  }
};

// The bishop is pinned: its move counts for nothing.
TEST_F(SearchMoveTest, IllegalMoveLeavesTheParentAlone) {
  PlyRecord* root = Root("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", -100, 100);
  EXPECT_EQ(SearchMove(root, EncodeMove(ParseSquare("e2"), ParseSquare("d3"))), ScoreMin);
  ExpectUntouched(*root, -100, 100);
}

// A detached move reports its score, even far above beta, and folds nothing.
TEST_F(SearchMoveTest, DetachedMoveOnlyReports) {
  PlyRecord* root = Root("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", -32760, -32000);
  const Move move = EncodeMove(ParseSquare("e1"), ParseSquare("d2"), DetachedBit);
  EXPECT_GT(SearchMove(root, move), 1000);
  ExpectUntouched(*root, -32760, -32000);
}

}  // namespace
}  // namespace dravon::searchtest
