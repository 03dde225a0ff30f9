// The search steps whose effect a node count alone would hide, each on a
// position chosen for it: what the quiescence filters skip, what frontier
// futility still searches, the move the pre-search puts first, the horizon
// at ply 97, the extension rule of make-move and the null-move child at the
// horizon. The moves searched below a node are read from the node counter:
// every legal move that reaches a node counts once, before its stand pat.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/evaluate/evaluate.h"
#include "engine/interface/hash_tables.h"
#include "engine/search/engine_state.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/root_search.h"
#include "engine/search/search.h"
#include "engine/search/selective.h"
#include "engine/search/transposition.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

constexpr std::int32_t WideOpen = 30000;

class StepTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    SearchControl.store(NoTimeLimit);
  }
  void TearDown() override {
    SearchControl.store(0);
    EngineFixture::TearDown();
  }

  // The prepared root of a search from fresh tables, at `depth`, its window open.
  PlyRecord* Root(const char* fen, int depth) {
    ClearLearnedTables();
    const FenReading reading = ReadFen(fen);
    EXPECT_TRUE(reading.ok()) << fen << ": " << reading.error;
    SetPosition(reading.position);
    PrepareSearch();
    SetupRootMove(0);
    PlyRecord* root = MainRoot();
    root->remainingDepth = static_cast<std::int8_t>(depth);
    root->alpha = -WideOpen;
    root->beta = WideOpen;
    root->bestScore = ScoreMin;
    root->bestMove = 0;
    root->nodeFlags = 0;
    return root;
  }

  static Move Parse(const char* text) {
    return EncodeMove(ParseSquare({text, 2}), ParseSquare({text + 2, 2}));
  }
  static std::uint64_t Nodes() { return LoadNodeCount(ThreadRecordTable[0]); }

  // The evaluation of the position after the root's move, from the mover's view.
  static std::int32_t StaticAfter(PlyRecord* root, Move move) {
    MakeMove(*root, root[1], move);
    return Evaluate(&root[1]);
  }

  // Searches the root's move; the child's window is hopeless by `hopeless`
  // (its alpha that far above its own stand pat) or, at 0, wide open.
  // Returns the nodes counted: the child and every move searched below it.
  std::uint64_t NodesBelow(PlyRecord* root, Move move, std::int32_t hopeless) {
    if (hopeless != 0) {
      const std::int32_t e = StaticAfter(root, move);
      root->beta = e - hopeless;
      root->alpha = root->beta - 1;
    }
    const std::uint64_t before = Nodes();
    EXPECT_NE(SearchMove(root, move), SearchAborted);
    return Nodes() - before;
  }
};

// --- Quiescence filters -------------------------------------------------

struct FilterCase {
  const char* name;
  const char* fen;  // White to move; after `move` Black's captures are the quiescence node's
  const char* move;
  std::int32_t hopeless;  // see NodesBelow
  bool captureSearched;
};

// Below the horizon (remaining depth -1) Black has a single capture in each.
const FilterCase FilterCases[] = {
    {"LosingCaptureSkipped", "3q2k1/8/8/8/3P4/2P5/8/6K1 w - - 0 1", "g1h1", 0, false},
    {"FreePawnSearched", "3q2k1/8/8/8/3P4/8/2P5/6K1 w - - 0 1", "g1h1", 0, true},
    {"HopelessCapturePruned", "3q2k1/8/8/8/3P4/7Q/8/6K1 w - - 0 1", "g1h1", 600, false},
    {"HopelessCaptureThatChecksSearched", "3q2k1/8/8/8/3P4/7Q/8/6K1 w - - 0 1", "h3h2", 600, true},
    {"HopelessPromotionSearched", "6k1/8/8/8/8/7Q/1p6/RN3RK1 w - - 0 1", "g1h1", 3000, true},
    {"HopelessCaptureInTheLateEndgameSearched", "3q2k1/8/8/8/3P4/7R/8/6K1 w - - 0 1", "g1h1", 600, true},
};

class QuiescenceFilterTest : public StepTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(QuiescenceFilterTest, SkipsOnlyWhatCannotMatter) {
  const FilterCase& c = GetParam();
  PlyRecord* root = Root(c.fen, 0);
  const std::uint64_t nodes = NodesBelow(root, Parse(c.move), c.hopeless);
  if (c.captureSearched)
    EXPECT_GE(nodes, 2u);
  else
    EXPECT_EQ(nodes, 1u);
}

INSTANTIATE_TEST_SUITE_P(Positions, QuiescenceFilterTest, ::testing::ValuesIn(FilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Frontier futility --------------------------------------------------

// After Kg1 Black has nine moves; its one capture, Nxd4, loses the knight.
constexpr const char* FutilityFen = "k7/8/8/1n6/3P4/4P3/8/7K w - - 0 1";

TEST_F(StepTest, FrontierFutilityKeepsOnlyTheForcingMoves) {
  const Move pass = Parse("h1g1");
  // Depth 1 and hopeless: the losing capture alone, unfiltered by the exchange test.
  EXPECT_EQ(NodesBelow(Root(FutilityFen, 2), pass, 600), 2u);
  // The same window one ply lower: quiescence skips the losing capture.
  EXPECT_EQ(NodesBelow(Root(FutilityFen, 1), pass, 600), 1u);
  // Depth 1 with hope: every move.
  EXPECT_GE(NodesBelow(Root(FutilityFen, 2), pass, 0), 10u);
}

// --- Pre-search ---------------------------------------------------------

// After ...c5 the queen on d4 is attacked; Qxc5 is the capture the generator
// orders first, and bxc5 wins the queen back.
constexpr const char* PreSearchFen = "6k1/2p5/1p6/8/3Q4/8/PP3PPP/6K1 b - - 0 1";

class PreSearchTest : public StepTest {
 protected:
  // The node after ...c5 at remaining depth 3, its alpha `margin` below its own evaluation.
  PlyRecord* Node(std::int32_t margin) {
    PlyRecord* root = Root(PreSearchFen, 4);
    PlyRecord* node = root + 1;
    const std::int32_t e = StaticAfter(root, Parse("c7c5"));
    node->remainingDepth = 3;
    node->alpha = -e - margin;
    node->beta = node->alpha + 1;
    node->bestScore = ScoreMin;
    node->hashMove = 0;
    return node;
  }
  static Move FirstOf(PlyRecord* node) {
    Move* end = node->moveListEnd;
    const Move first = SelectBest(node[-1].moveListEnd, end);
    return EncodeMove(MoveFrom(first), MoveTo(first));
  }
};

TEST_F(PreSearchTest, TheMoveThatReachesTheWindowIsSearchedFirst) {
  PlyRecord* node = Node(60);
  node->moveListEnd = GenAll(*node, node[-1].moveListEnd);
  ASSERT_EQ(FirstOf(node), Parse("d4c5"));  // the ordinary order

  node = Node(60);
  ASSERT_TRUE(PreSearch(node));
  const Move first = FirstOf(node);
  EXPECT_EQ(MoveFrom(first), ParseSquare("d4")) << "a queen move keeps the material";
  EXPECT_NE(first, Parse("d4c5"));
  EXPECT_NE(first, Parse("d4g7"));
}

TEST_F(PreSearchTest, NoMoveReachingTheWindowLeavesTheOrdinaryOrder) {
  PlyRecord* node = Node(-2000);
  ASSERT_TRUE(PreSearch(node));
  EXPECT_EQ(FirstOf(node), Parse("d4c5"));
}

// --- The horizon at ply 97 ----------------------------------------------

TEST_F(StepTest, NodesAtPly97AreNotSearched) {
  // Not in check: the evaluation itself, not counted, though a capture waits.
  PlyRecord* root = Root("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 1);
  root->plyIndex = MaxSearchPly - 1;
  const std::int32_t e = StaticAfter(root, Parse("e1d2"));
  std::uint64_t before = Nodes();
  EXPECT_EQ(SearchMove(root, Parse("e1d2")), e);
  EXPECT_EQ(Nodes(), before);

  // In check: counted, and its incremental score, with no evasion searched.
  root = Root("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3);
  root->plyIndex = MaxSearchPly - 1;
  before = Nodes();
  const std::int32_t s = SearchMove(root, Parse("a1a8"));
  EXPECT_EQ(Nodes(), before + 1);
  EXPECT_EQ(s, root[1].incrementalScore);

  // One ply earlier the same move is a node (its capture, at ply 97, is not).
  root = Root("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 1);
  root->plyIndex = MaxSearchPly - 2;
  EXPECT_EQ(NodesBelow(root, Parse("e1d2"), 0), 1u);
}

// --- The extension rule of make-move ------------------------------------

struct CaptureClassCase {
  const char* fen;
  const char* move;
  bool recaptureExtended;
};

// A capture of a man of the capturer's class (knight and bishop share one).
const CaptureClassCase CaptureClassCases[] = {
    {"7k/2p5/3n4/8/4N3/8/8/4K3 w - - 0 1", "e4d6", true},
    {"7k/2p5/3n4/8/1B6/8/8/4K3 w - - 0 1", "b4d6", true},
    {"7k/2p5/3n4/8/8/8/8/3QK3 w - - 0 1", "d1d6", false},
    {"7k/2p5/3n4/8/4N3/8/8/4K3 w - - 0 1", "e1e2", false},
};

TEST_F(StepTest, CaptureOfALikeManExtendsTheRecaptureOnly) {
  for (const CaptureClassCase& c : CaptureClassCases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    PlyRecord* root = Root(c.fen, 6);
    MakeMove(*root, root[1], Parse(c.move));
    EXPECT_EQ((root[1].nodeFlags & ExtendRecapture) != 0, c.recaptureExtended);
    if (!c.recaptureExtended) continue;
    // The recapture keeps the depth; any other reply loses a ply.
    MakeMove(root[1], root[2], Parse("c7d6"));
    EXPECT_EQ(root[2].remainingDepth, root[1].remainingDepth);
    MakeMove(root[1], root[2], Parse("h8g8"));
    EXPECT_EQ(root[2].remainingDepth, root[1].remainingDepth - 1);
  }
}

TEST_F(StepTest, EvasionsAreExtendedButNotTheCaptureOfTheChecker) {
  // After Re7+ the in-check node marks its evasions; Kxe7 takes the checker where it arrived.
  PlyRecord* root = Root("4k3/R7/8/8/8/8/8/6K1 w - - 0 1", 6);
  MakeMove(*root, root[1], Parse("a7e7"));
  PlyRecord& inCheck = root[1];
  ASSERT_NE(inCheck.nodeFlags & ExtendRecapture, ExtendRecapture);
  const struct {
    std::uint8_t bits;
    const char* move;
    int depthLost;
  } cases[] = {
      {0, "e8d8", 1},
      {ExtendOthers, "e8d8", 0},
      {ExtendOthers, "e8e7", 1},
      {ExtensionBits, "e8e7", 0},
      {ExtensionBits, "e8d8", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move) + " bits " + std::to_string(c.bits));
    inCheck.nodeFlags = c.bits;
    MakeMove(inCheck, root[2], Parse(c.move));
    EXPECT_EQ(root[2].remainingDepth, inCheck.remainingDepth - c.depthLost);
  }
}

// --- The null-move child at the horizon ----------------------------------

// After ...Ng4-e5 White is a knight down; at remaining depth 4 with its
// evaluation below beta the pass is searched to the horizon, where Black's
// stand pat stands far above the child's beta.
constexpr const char* NullHorizonFen = "r4rk1/pb2qpp1/1p2p2p/2pn4/3P2n1/2NBP3/PP3PPP/R2QR1K1 b - - 0 1";

TEST_F(StepTest, NullMoveChildAtTheHorizonStoresOnlyWhatHolds) {
  PlyRecord* root = Root(NullHorizonFen, 5);
  PlyRecord* node = root + 1;
  const std::int32_t e = StaticAfter(root, Parse("g4e5"));  // Black's view
  root->alpha = -60;
  root->beta = -59;
  node->remainingDepth = 4;
  node->alpha = 59;
  node->beta = 60;
  node->bestScore = ScoreMin;
  node->hashMove = 0;
  ASSERT_GT(e, root->alpha) << "the extra reduction must bring the child to the horizon";

  std::int32_t result = 0;
  ASSERT_FALSE(NullMoveStep(node, result)) << "a knight down, the pass cannot hold";
  PlyRecord* child = node + 1;
  ASSERT_EQ(child->remainingDepth, 0);
  const HashProbeResult stored = HashProbe(*child, SearchSettings.generation);
  ASSERT_TRUE(stored.usable);

  // What the child is worth, searched from fresh tables under a window around its stand pat.
  ClearLearnedTables();
  child->nodeFlags = 0;
  const std::int32_t worth = -FirstQuiescenceNode(child, -e, e - 1, e + 1);
  ASSERT_GT(worth, e) << "a capture wins more than the stand pat here";
  EXPECT_TRUE(stored.storedFlags & FailHigh) << "stored " << stored.score << " as exact or upper bound";
  EXPECT_LE(stored.score, worth);
}

}  // namespace
}  // namespace dravon::searchtest
