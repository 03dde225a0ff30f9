/*
 * Counts the move tree under each listed position and compares it with a known total, which
 * exercises generating, making and rejecting moves together. One table feeds two parameterised
 * tests: the first checks the listed count at the listed depth, the second checks that swapping
 * the colours leaves the count unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/board/perft.h"
#include "tests/board_helpers.h"
#include "tests/colour_mirror.h"

namespace dravon {
namespace {

struct PerftCase {
  const char* name;
  const char* fen;
  int depth;
  // Leaf positions after exactly depth plies, without the shallower ones: 197281 for the start
  // position is ply 4 alone.
  std::uint64_t nodes;
};

// Published counts, at depths that keep the suite quick; bench/perft_full.sh runs the full depths.
const PerftCase PerftCases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
    {"rook endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"promotions mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    {"bishop check", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
    // Small positions that each trap one kind of special-move fault.
    {"ep exposes king", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888},
    {"ep exposes king diagonally", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 6, 1015133},
    {"ep gives check", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467},
    {"short castling gives check", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072},
    {"long castling gives check", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711},
    {"castling rights", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
    {"castling prevented", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
    {"promote out of check", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001},
    {"discovered check", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658},
    {"promote to give check", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 6, 217342},
    {"underpromote to give check", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
    {"self stalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217},
    {"stalemate and mate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584},
    {"stalemate and mate 2", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside PerftCase; a
// failure then shows the label.
void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }

class PerftTest : public ::testing::TestWithParam<PerftCase> {};

TEST_P(PerftTest, MatchesPublishedCount) {
  const PerftCase& c = GetParam();
  PlyRecord& root = boardtest::LoadFen(c.fen);
  std::vector<Move> buffer(MoveBufferWords);
  EXPECT_EQ(Perft(&root, c.depth, buffer.data()), c.nodes);
}

INSTANTIATE_TEST_SUITE_P(Positions, PerftTest, ::testing::ValuesIn(PerftCases), [](const auto& info) {
  std::string name = info.param.name;
  // Test names may hold only letters, digits and underscores, so "rook endgame" becomes
  // rook_endgame. Two labels must still differ after this change.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST_P(PerftTest, ColourMirrorHasTheSameCount) {
  const PerftCase& c = GetParam();
  // With the cap at 3 plies the listed count no longer fits the deeper cases, so the unmirrored
  // position is counted afresh.
  const int depth = std::min(c.depth, 3);
  std::vector<Move> buffer(MoveBufferWords);
  PlyRecord& root = boardtest::LoadFen(c.fen);
  const std::uint64_t nodes = Perft(&root, depth, buffer.data());
  const PositionRecord mirrored = ColourMirrored(ReadFen(c.fen).position);
  const std::string fen = WriteFen([&] {
    // This overwrites the main root, so nodes has to be counted before it. The lambda returns a
    // copy of the record, and the text goes back in through LoadFen, which puts WriteFen under
    // test as well.
    SetPosition(mirrored);
    return *MainRoot();
  }());
  PlyRecord& back = boardtest::LoadFen(fen);
  EXPECT_EQ(Perft(&back, depth, buffer.data()), nodes) << fen;
}

}  // namespace
}  // namespace dravon
