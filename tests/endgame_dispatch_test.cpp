// The endgame dispatch and its exits: which positions reach a rule, and what
// each way of ending the evaluation does to the record.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/endgame/material_rules.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::FinalWhite;
using endgametest::Probe;
using endgametest::Probed;
using endgametest::ProbeRecord;
using endgametest::StartScale;

void ExpectUntouched(const Probed& p, const char* what) {
  EXPECT_FALSE(p.outcome.finished) << what;
  EXPECT_EQ(p.outcome.adjustment, 0) << what;
  EXPECT_EQ(p.scratch.scaleWhiteAhead, StartScale) << what;
  EXPECT_EQ(p.scratch.scaleBlackAhead, StartScale) << what;
  EXPECT_EQ(p.record.remainingDepth, 6) << what;
  EXPECT_EQ(p.record.pliesSinceEval, 9) << what;
}

TEST(EndgameDispatch, BareKingsAndLoneMinorsAreDeadDraws) {
  const char* const fens[] = {
      "8/8/3k4/8/8/4K3/8/8 w - - 0 1",     // K v K
      "8/8/3k4/8/8/4K3/5N2/8 b - - 0 1",   // K+N v K
      "8/8/3k4/8/2B5/4K3/8/8 w - - 0 1",   // K+B v K
      "8/8/3k4/8/8/4K3/3NN3/8 w - - 0 1",  // K+N+N v K
      "8/3n4/3k4/8/8/4K3/8/8 w - - 0 1",   // K v K+N
      "8/8/3k1b2/8/8/4K3/8/8 b - - 0 1",   // K v K+B
  };
  for (const char* fen : fens) {
    const Probed p = Probe(fen);
    EXPECT_TRUE(p.outcome.finished) << fen;
    EXPECT_EQ(p.record.evalResult, 0) << fen;
    EXPECT_EQ(p.record.materialScore, 0) << fen;
    EXPECT_EQ(p.record.pawnScore, 0) << fen;
    EXPECT_EQ(p.record.evalScore, 0) << fen;
    EXPECT_EQ(p.record.remainingDepth, -2) << fen;
    EXPECT_EQ(p.record.pliesSinceEval, 0) << fen;
    EXPECT_NE(MoveTypeByte(p.record.lastMove) & PassedPushBit, 0u) << fen;
  }
}

TEST(EndgameDispatch, MaterialWithoutKnowledgeIsLeftAlone) {
  // Kings and pawns: the pawn-ending knowledge decides, not the dead-draw rule.
  EXPECT_EQ(Probe("8/8/3k4/8/4P3/4K3/8/8 w - - 0 1").record.remainingDepth, 6) << "K+P v K";
  // egIndex 4 is shared by knight against knight and four knights: neither has a rule.
  ExpectUntouched(Probe("8/3n4/3k4/8/8/4K3/5N2/8 w - - 0 1"), "N v N");
  ExpectUntouched(Probe("8/8/3k4/8/8/1N2K3/1N3N2/1N6 w - - 0 1"), "four knights");
  // Queen and two rooks against a rook sums to 52: no handler is asked.
  ExpectUntouched(Probe("3rk3/8/8/8/8/8/8/RR1QK3 w - - 0 1"), "Q+R+R v R");
  // A full set of pieces: the index byte may have wrapped, so no handler either.
  ExpectUntouched(Probe(StartFen), "start position");
}

// Hand-made signatures whose egIndex byte names a handler that does not know
// the piece set, as a wrapped sum would: each handler checks the exact pieces.
TEST(EndgameDispatch, HandlersCheckTheExactPieceSet) {
  InitStaticTables();
  SetPosition(endgametest::FromFen("8/8/3k4/8/8/4K3/8/8 w - - 0 1"));
  struct Case {
    const char* name;
    int egIndex;
    std::uint32_t pieces;
  };
  const Case cases[] = {
      {"index 0 with pieces on the board", 0, Pieces("NN", "RR")},
      {"index 1 with a knight each", 1, Pieces("N", "N")},
      {"index 6 with the wrong pieces", 6, Pieces("RR", "RR")},
      {"index 11 with two queens", 11, Pieces("QQ", "")},
  };
  // menCount 6: pieces or pawns the counters above do not show.
  ExpectUntouched(
      [&] {
        PlyRecord* root = MainRoot();
        root->materialSignature.low = 6u << 16;
        root->materialSignature.high = 0;
        root->remainingDepth = 6;
        root->pliesSinceEval = 9;
        return ProbeRecord(root, 0);
      }(),
      "index 0 with more than the kings");
  for (const Case& c : cases) {
    PlyRecord* root = MainRoot();
    root->materialSignature.low = static_cast<std::uint32_t>(c.egIndex) | (6u << 16);
    root->materialSignature.high = c.pieces;
    root[-1].materialSignature = root->materialSignature;
    root->remainingDepth = 6;
    root->pliesSinceEval = 9;
    ExpectUntouched(ProbeRecord(root, 0), c.name);
  }
}

TEST(EndgameExits, FinishExitStoresTheValueForTheSideThatJustMoved) {
  // King and rook against king: the mate formula ends the evaluation.
  const Probed whiteToMove = Probe("8/8/8/3k4/8/8/8/R3K3 w - - 0 1");
  const Probed blackToMove = Probe("8/8/8/3k4/8/8/8/R3K3 b - - 0 1");
  ASSERT_TRUE(whiteToMove.outcome.finished);
  ASSERT_TRUE(blackToMove.outcome.finished);
  EXPECT_GT(FinalWhite(whiteToMove), 1000);
  EXPECT_EQ(whiteToMove.record.evalResult, -FinalWhite(whiteToMove));
  EXPECT_EQ(blackToMove.record.evalResult, FinalWhite(whiteToMove));
  EXPECT_EQ(whiteToMove.outcome.adjustment, 0);
  EXPECT_EQ(whiteToMove.record.remainingDepth, 6);
  EXPECT_EQ(whiteToMove.record.pliesSinceEval, 0);
  EXPECT_NE(MoveTypeByte(whiteToMove.record.lastMove) & PassedPushBit, 0u);
}

// Plays `from`-`to` (the first generated move between those squares, so a
// promotion is to a queen unless `type` names another) from the FEN and runs
// the endgame step on the new position.
Probed ProbeAfterMove(const char* fen, const char* from, const char* to, int remainingDepth,
                      std::uint32_t type = TypePromoQueen) {
  InitStaticTables();
  SetPosition(endgametest::FromFen(fen));
  PlyRecord* root = MainRoot();
  Move buffer[256];
  Move* end = GenAllUnordered(*root, buffer);
  for (Move* m = buffer; m != end; ++m) {
    if (MoveFrom(*m) != ParseSquare(from) || MoveTo(*m) != ParseSquare(to)) continue;
    if ((MoveType(*m) & TypePromoQueen) && MoveType(*m) != type) continue;
    MakeMove(root, *m);
    root[1].remainingDepth = static_cast<std::int8_t>(remainingDepth);
    return ProbeRecord(root + 1, 0);
  }
  ADD_FAILURE() << "no move " << from << to << " in " << fen;
  return {};
}

TEST(EndgameExits, DrawExitHalvesTheDepthOnlyAfterACaptureOrPromotion) {
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    std::uint32_t type;
    int depth, expected;
  };
  const Case cases[] = {
      {"capture leaves rook against rook", "3rk3/8/8/8/3n4/8/8/3RK3 w - - 0 1", "d1", "d4", 0, 7, 3},
      {"a negative depth stays negative", "3rk3/8/8/8/3n4/8/8/3RK3 w - - 0 1", "d1", "d4", 0, -3, -2},
      {"promotion to a rook", "8/6P1/8/8/8/2k5/1r6/K7 w - - 0 1", "g7", "g8", TypePromoRook, 8, 4},
      {"quiet move keeps the depth", "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", "e1", "e2", 0, 7, 7},
  };
  for (const Case& c : cases) {
    const Probed p = ProbeAfterMove(c.fen, c.from, c.to, c.depth, c.type);
    EXPECT_TRUE(p.outcome.finished) << c.name;
    EXPECT_EQ(p.record.evalResult, 0) << c.name;
    EXPECT_EQ(p.record.remainingDepth, c.expected) << c.name;
    EXPECT_EQ(p.record.pliesSinceEval, 0) << c.name;
  }
}

TEST(EndgameExits, DeadDrawAfterACaptureSetsTheDepthToMinusTwo) {
  // The king takes the bishop: king and knight against king.
  const Probed p = ProbeAfterMove("7k/8/8/8/8/5N2/3b4/4K3 w - - 0 1", "e1", "d2", 9);
  EXPECT_TRUE(p.outcome.finished);
  EXPECT_EQ(p.record.remainingDepth, -2);
}

}  // namespace
}  // namespace dravon
