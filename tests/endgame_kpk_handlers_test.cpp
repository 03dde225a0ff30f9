// The exact king-and-pawn handlers on whole positions: textbook figures, and every placement of
// a few pawns checked against the legal moves the move generator gives (the handlers filter
// the defending king's steps themselves).
#include <gtest/gtest.h>

#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/tables.h"
#include "engine/endgame/kpk.h"
#include "engine/endgame/kpk_handlers.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::ColourMirrored;
using endgametest::FinalWhite;
using endgametest::FromFen;
using endgametest::Probe;
using endgametest::Probed;

class KingPawnHandlers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitStaticTables();
    InitKingPawnTables();
  }
};

struct Figure {
  const char* fen;
  std::int32_t white;  // the exit's value, White's view
  const char* what;
};

// Each checked by hand; the value of a won single pawn grows with its rank.
const Figure Figures[] = {
    {"4k3/8/4K3/8/8/8/4P3/8 w - - 0 1", KingPawnWinValue(1), "e2 mirrored to d2, king ahead: won"},
    {"4k3/8/4K3/8/8/8/4P3/8 b - - 0 1", KingPawnWinValue(1), "the same with Black to move"},
    {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 0, "e4, Black keeps the opposition"},
    {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", KingPawnWinValue(3), "e4, Black must give way"},
    {"8/1P6/k7/8/K7/8/8/8 w - - 0 1", KingPawnWinValue(6), "b7: b8=Q stalemates, b8=R wins"},
    {"8/1P6/8/8/8/K7/8/k7 w - - 0 1", KingPawnWinValue(6), "b7: both promotions stalemate, a king move wins"},
    {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", 0, "Black stalemated in the corner"},
    {"8/8/8/3k4/4P3/8/8/7K b - - 0 1", 0, "Black takes the unguarded pawn"},
    {"8/8/8/3k4/4P3/5K2/8/8 b - - 0 1", 0, "the pawn guarded, Black stays in front"},
    {"8/5k2/8/8/8/8/P7/K7 w - - 0 1", 0, "rook pawn, Black reaches the corner"},
    // Pawns blocking each other on e4 and e5.
    {"8/8/3k4/4p3/4P3/3K4/8/8 w - - 0 1", 0, "both pawns guarded"},
    {"k7/8/8/4pK2/4P3/8/8/8 b - - 0 1", BlockedPawnsWinValue, "White takes e5 and wins"},
    {"8/8/5K2/4p3/4P3/8/8/k7 w - - 0 1", BlockedPawnsWinValue, "White to move takes e5 and wins"},
    {"K7/8/8/4p3/4Pk2/8/8/8 w - - 0 1", -BlockedPawnsWinValue, "White cannot keep e4"},
};

TEST_F(KingPawnHandlers, TextbookFiguresAndTheirColourMirrors) {
  for (const Figure& f : Figures) {
    for (const bool mirrored : {false, true}) {
      const PositionRecord position = mirrored ? ColourMirrored(FromFen(f.fen)) : FromFen(f.fen);
      const Probed p = Probe(position);
      ASSERT_TRUE(p.outcome.finished) << f.what;
      EXPECT_EQ(FinalWhite(p), mirrored ? -f.white : f.white) << f.what << (mirrored ? " (mirrored)" : "");
      // An exact result: the node is not cut short and gets no null move.
      EXPECT_EQ(p.record.remainingDepth, 6) << f.what;
      EXPECT_NE(MoveTypeByte(p.record.lastMove) & PassedPushBit, 0u) << f.what;
    }
  }
}

// The legal replies of the side to move, each as the position it leads to.
std::vector<PlyRecord> Replies(const PositionRecord& position) {
  SetPosition(position);
  PlyRecord* root = MainRoot();
  std::vector<Move> moves(256);
  Move* const end = root->checkSquare == NotInCheck ? GenAllUnordered(*root, moves.data())
                                                    : GenEvasionsUnordered(*root, moves.data());
  std::vector<PlyRecord> children;
  for (Move* m = moves.data(); m != end; ++m) {
    if (!IsLegalMove(*root, *m)) continue;
    MakeMove(root, *m);
    children.push_back(root[1]);
  }
  return children;
}

Square OnlyPawn(const PlyRecord& r, int code) { return r.men[code] ? LowestSquare(r.men[code]) : -1; }

// King and pawn against king, Black to move, on files b and e (the rest are mirrors): won when
// Black has a legal move and every one of them leaves a position White, to move, wins.
TEST_F(KingPawnHandlers, DefenderToMoveAgreesWithTheLegalMoves) {
  int won = 0, drawn = 0;
  for (const int file : {1, 4}) {
    for (int rank = 1; rank <= 6; ++rank) {
      const Square pawn = MakeSquare(file, rank);
      for (Square wk = 0; wk < 64; ++wk) {
        for (Square bk = 0; bk < 64; ++bk) {
          if (wk == pawn || bk == pawn || wk == bk || KingDistance[wk][bk] < 2) continue;
          PositionRecord p{};
          p.board[pawn] = WhitePawn;
          p.board[wk] = WhiteKing;
          p.board[bk] = BlackKing;
          p.sideToMove = Black;
          p.epSquare = 0xFF;
          const std::vector<PlyRecord> replies = Replies(p);
          bool expected = !replies.empty();
          for (const PlyRecord& c : replies) {
            const Square left = OnlyPawn(c, WhitePawn);
            expected = expected && left >= 0 && KpkWhiteWins(left, c.kingSquare[White], c.kingSquare[Black]);
          }
          const Probed probed = Probe(p);
          ASSERT_TRUE(probed.outcome.finished);
          ASSERT_EQ(FinalWhite(probed), expected ? KingPawnWinValue(rank) : 0)
              << "pawn " << pawn << " white king " << wk << " black king " << bk;
          (expected ? won : drawn)++;
        }
      }
    }
  }
  EXPECT_GT(won, 10000);
  EXPECT_GT(drawn, 5000);
}

// Blocked pawns, each side to move: the side that just moved wins by the table; otherwise the
// side to move wins when one of its legal moves leads to a position its own table entry wins.
TEST_F(KingPawnHandlers, BlockedPawnsAgreeWithTheLegalMoves) {
  int wins[3] = {};
  for (const int file : {0, 3, 6}) {
    for (int rank = 1; rank <= 5; ++rank) {
      const Square whitePawn = MakeSquare(file, rank);
      const Square blackPawn = whitePawn + 1;
      for (Square wk = 0; wk < 64; ++wk) {
        for (Square bk = 0; bk < 64; ++bk) {
          if (wk == whitePawn || wk == blackPawn || bk == whitePawn || bk == blackPawn) continue;
          if (wk == bk || KingDistance[wk][bk] < 2) continue;
          for (const int side : {White, Black}) {
            // The side not to move may not stand in check.
            const Bitboard checkers = side == White ? PawnAttackers[White][bk] & SquareBit[whitePawn]
                                                    : PawnAttackers[Black][wk] & SquareBit[blackPawn];
            if (checkers) continue;
            PositionRecord p{};
            p.board[whitePawn] = WhitePawn;
            p.board[blackPawn] = BlackPawn;
            p.board[wk] = WhiteKing;
            p.board[bk] = BlackKing;
            p.sideToMove = static_cast<std::uint8_t>(side);
            p.epSquare = 0xFF;

            // From White's side: +1 White wins, -1 Black wins.
            int expected = 0;
            if (side == Black && KpkpWhiteWins(whitePawn, wk, bk)) expected = 1;
            if (side == White && KpkpWhiteWins(blackPawn ^ 7, bk ^ 7, wk ^ 7)) expected = -1;
            if (expected == 0) {
              for (const PlyRecord& c : Replies(p)) {
                // The mover's king on the other pawn's old square stands for its capture.
                const bool won =
                    side == White
                        ? KpkpWhiteWins(whitePawn, c.kingSquare[White], c.kingSquare[Black])
                        : KpkpWhiteWins(blackPawn ^ 7, c.kingSquare[Black] ^ 7, c.kingSquare[White] ^ 7);
                if (won) expected = side == White ? 1 : -1;
              }
            }
            const Probed probed = Probe(p);
            ASSERT_TRUE(probed.outcome.finished);
            ASSERT_EQ(FinalWhite(probed), expected * BlockedPawnsWinValue)
                << "white pawn " << whitePawn << " kings " << wk << " " << bk << " side " << side;
            ++wins[expected + 1];
          }
        }
      }
    }
  }
  for (const int n : wins) EXPECT_GT(n, 1000);
}

}  // namespace
}  // namespace dravon
