// The wrong-bishop table (king, bishop and rook pawn against king) against one ply of the move
// generator's legal moves: each position's value must follow from the values of the positions
// its legal moves reach, read from the table itself, from the king-and-pawn table when the
// bishop is taken, and from the promotion rule when the pawn queens. The same for the table of two
// pawns on one rook file, with and without the bishop, whose captures lead to the one-pawn and the
// king-and-pawn tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/tables.h"
#include "engine/endgame/kpk.h"
#include "engine/endgame/wrong_bishop.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::ColourMirrored;
using endgametest::FinalWhite;
using endgametest::FromFen;
using endgametest::Probe;
using endgametest::Probed;

class WrongBishopTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitStaticTables();
    InitKingPawnTables();
  }
};

std::vector<PlyRecord> Replies(const PlyRecord& r) {
  std::vector<Move> moves(256);
  Move* const end =
      r.checkSquare == NotInCheck ? GenAllUnordered(r, moves.data()) : GenEvasionsUnordered(r, moves.data());
  std::vector<PlyRecord> children;
  for (Move* m = moves.data(); m != end; ++m) {
    if (!IsLegalMove(r, *m)) continue;
    PlyRecord child;
    MakeMove(r, child, *m);
    children.push_back(child);
  }
  return children;
}

Square Only(const PlyRecord& r, int code) { return r.men[code] ? LowestSquare(r.men[code]) : -1; }

// White has just promoted; Black to move. A queen or a rook wins unless Black takes it at once or
// has no move and no check; a second minor piece only by mating on the spot.
bool PromotionWins(const PlyRecord& r) {
  const bool major = r.men[WhiteQueen] || r.men[WhiteRook];
  const std::vector<PlyRecord> replies = Replies(r);
  if (replies.empty()) return r.checkSquare != NotInCheck;
  if (!major) return false;
  for (const PlyRecord& c : replies) {
    if (c.men[WhiteQueen] == 0 && c.men[WhiteRook] == 0) return false;
  }
  return true;
}

// The value of a position one move on, White (the bishop's side) winning or not.
bool ChildWins(const PlyRecord& c) {
  if (c.men[WhiteQueen] || c.men[WhiteRook] || c.men[WhiteKnight] || PopCount(c.men[WhiteBishop]) == 2)
    return PromotionWins(c);
  const Square pawn = Only(c, WhitePawn), bishop = Only(c, WhiteBishop);
  if (pawn < 0) return false;  // bishop against bare king
  if (bishop < 0) return KpkWhiteWins(pawn, c.kingSquare[White], c.kingSquare[Black]);
  return WrongBishopWins(pawn, bishop, c.kingSquare[White], c.kingSquare[Black], c.sideToMove == White);
}

struct Tally {
  int positions = 0, wins = 0, promotions = 0, bishopTaken = 0;
};

// One random placement of pawn, bishop and kings; false when it cannot occur.
bool Checked(std::uint64_t& seed, Tally& tally) {
  auto next = [&seed](int n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
  };
  const int file = next(2) ? 7 : 0;
  // Ranks 5-7 are drawn more often: that is where the promotions and the corner fights are.
  const int rank = next(2) ? 1 + next(6) : 4 + next(3);
  const Square pawn = MakeSquare(file, rank);
  const Square bishop = next(64), wk = next(64), bk = next(64);
  // The wrong bishop: dark for the a-pawn, light for the h-pawn.
  if (IsDarkSquare(bishop) != (file == 0)) return false;
  if (bishop == pawn || wk == pawn || bk == pawn || wk == bishop || bk == bishop || KingDistance[wk][bk] < 2)
    return false;
  PositionRecord p{};
  p.board[pawn] = WhitePawn;
  p.board[bishop] = WhiteBishop;
  p.board[wk] = WhiteKing;
  p.board[bk] = BlackKing;
  p.sideToMove = static_cast<std::uint8_t>(next(2));
  p.epSquare = 0xFF;
  SetPosition(p);
  const PlyRecord& root = *MainRoot();
  if (IsMoverInCheck(root)) return false;

  const std::vector<PlyRecord> replies = Replies(root);
  bool expected;
  if (p.sideToMove == White) {
    expected = false;
    for (const PlyRecord& c : replies) expected = expected || ChildWins(c);
  } else {
    expected = replies.empty() ? root.checkSquare != NotInCheck : true;
    for (const PlyRecord& c : replies) expected = expected && ChildWins(c);
  }
  for (const PlyRecord& c : replies) {
    tally.promotions += c.men[WhitePawn] == 0 && c.men[WhiteBishop] != 0 && p.sideToMove == White;
    tally.bishopTaken += c.men[WhiteBishop] == 0;
  }
  const bool table = WrongBishopWins(pawn, bishop, wk, bk, p.sideToMove == White);
  EXPECT_EQ(table, expected) << "pawn " << pawn << " bishop " << bishop << " kings " << wk << " " << bk
                             << " side " << int{p.sideToMove};
  ++tally.positions;
  tally.wins += table;
  return true;
}

TEST_F(WrongBishopTable, SampleAgreesWithOnePlyOfLegalMoves) {
  std::uint64_t seed = 20270102;
  Tally tally;
  while (tally.positions < 20000) {
    Checked(seed, tally);
    if (HasFailure()) break;
  }
  // The sample holds both results, promotions and captures of the bishop in numbers.
  EXPECT_GT(tally.wins, 3000);
  EXPECT_GT(tally.positions - tally.wins, 3000);
  EXPECT_GT(tally.promotions, 300);
  EXPECT_GT(tally.bishopTaken, 300);
}

// Two pawns on one rook file. A position's value, White (the pawns' side) winning or not, read from
// the tables: the two-pawn table with or without the bishop, the one-pawn table and king and pawn
// against king after a pawn is taken; just after a promotion (Black to move) a queen or a rook wins
// unless it is taken at once into a position that does not, a minor piece only by mating.
bool PairChildWins(const PlyRecord& c);

bool PairPromotionWins(const PlyRecord& c) {
  const std::vector<PlyRecord> replies = Replies(c);
  if (replies.empty()) return c.checkSquare != NotInCheck;
  if (!c.men[WhiteQueen] && !c.men[WhiteRook]) return false;
  for (const PlyRecord& r : replies) {
    if (r.men[WhiteQueen] == 0 && r.men[WhiteRook] == 0 && !PairChildWins(r)) return false;
  }
  return true;
}

bool PairChildWins(const PlyRecord& c) {
  if (c.men[WhiteQueen] || c.men[WhiteRook] || c.men[WhiteKnight] || PopCount(c.men[WhiteBishop]) == 2)
    return PairPromotionWins(c);
  const Bitboard pawns = c.men[WhitePawn];
  const Square bishop = Only(c, WhiteBishop);
  const Square wk = c.kingSquare[White], bk = c.kingSquare[Black];
  const bool whiteToMove = c.sideToMove == White;
  if (pawns == 0) return false;
  const Square back = LowestSquare(pawns), front = HighestSquare(pawns);
  if (back == front) {
    if (bishop >= 0) return WrongBishopWins(back, bishop, wk, bk, whiteToMove);
    EXPECT_TRUE(whiteToMove);  // a pawn is taken only by the black king
    return KpkWhiteWins(back, wk, bk);
  }
  if (bishop < 0) return DoubledRookPawnsWin(back, front, wk, bk, whiteToMove);
  return WrongBishopPairWins(back, front, bishop, wk, bk, whiteToMove);
}

struct PairTally {
  int positions = 0, wins = 0, withoutBishop = 0, promotions = 0, pawnTaken = 0, bishopTaken = 0;
};

void CheckedPair(std::uint64_t& seed, PairTally& tally) {
  auto next = [&seed](int n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
  };
  const int file = next(2) ? 7 : 0;
  const int front = 2 + next(5), back = 1 + next(front - 1);
  const Square pawns[2] = {MakeSquare(file, back), MakeSquare(file, front)};
  // One in five without the bishop: the positions after their king has taken it.
  const Square bishop = next(5) ? next(64) : -1;
  const Square wk = next(64), bk = next(64);
  if (bishop >= 0 && IsDarkSquare(bishop) != (file == 0)) return;
  Bitboard men = (Bitboard{1} << pawns[0]) | (Bitboard{1} << pawns[1]);
  for (const Square s : {bishop, wk, bk}) {
    if (s < 0) continue;
    if ((men >> s) & 1) return;
    men |= Bitboard{1} << s;
  }
  if (KingDistance[wk][bk] < 2) return;
  PositionRecord p{};
  p.board[pawns[0]] = WhitePawn;
  p.board[pawns[1]] = WhitePawn;
  if (bishop >= 0) p.board[bishop] = WhiteBishop;
  p.board[wk] = WhiteKing;
  p.board[bk] = BlackKing;
  p.sideToMove = static_cast<std::uint8_t>(next(2));
  p.epSquare = 0xFF;
  SetPosition(p);
  const PlyRecord& root = *MainRoot();
  if (IsMoverInCheck(root)) return;

  const std::vector<PlyRecord> replies = Replies(root);
  bool expected = p.sideToMove == White ? false : (replies.empty() ? root.checkSquare != NotInCheck : true);
  for (const PlyRecord& c : replies) {
    expected = p.sideToMove == White ? expected || PairChildWins(c) : expected && PairChildWins(c);
    tally.promotions += PopCount(c.men[WhitePawn]) == 1 && p.sideToMove == White;
    tally.pawnTaken += PopCount(c.men[WhitePawn]) == 1 && p.sideToMove == Black;
    tally.bishopTaken += bishop >= 0 && c.men[WhiteBishop] == 0;
  }
  const bool toMove = p.sideToMove == White;
  const bool table = bishop >= 0 ? WrongBishopPairWins(pawns[0], pawns[1], bishop, wk, bk, toMove)
                                 : DoubledRookPawnsWin(pawns[0], pawns[1], wk, bk, toMove);
  EXPECT_EQ(table, expected) << "pawns " << pawns[0] << " " << pawns[1] << " bishop " << bishop << " kings "
                             << wk << " " << bk << " side " << int{p.sideToMove};
  ++tally.positions;
  tally.wins += table;
  tally.withoutBishop += bishop < 0;
}

TEST_F(WrongBishopTable, TwoPawnSampleAgreesWithOnePlyOfLegalMoves) {
  std::uint64_t seed = 20270103;
  PairTally tally;
  while (tally.positions < 20000) {
    CheckedPair(seed, tally);
    if (HasFailure()) break;
  }
  EXPECT_GT(tally.wins, 3000);
  EXPECT_GT(tally.positions - tally.wins, 3000);
  EXPECT_GT(tally.withoutBishop, 1000);
  EXPECT_GT(tally.promotions, 300);
  EXPECT_GT(tally.pawnTaken, 300);
  EXPECT_GT(tally.bishopTaken, 300);
}

Square At(const char* name) { return MakeSquare(name[0] - 'a', name[1] - '1'); }

struct TableCase {
  const char* pawn;
  const char* bishop;
  const char* strongKing;
  const char* weakKing;
  bool strongToMove;
  bool wins;
};

// Worked by hand: the race to the corner, where the bishop's side moves first and one bishop
// move covers the box square of its colour.
TEST_F(WrongBishopTable, KnownPositions) {
  const TableCase cases[] = {
      {"a6", "h6", "c2", "c8", true, true},    // Bf4 covers b8, a7 takes b7: mate follows
      {"a6", "h6", "c2", "c8", false, false},  // ...Kb8 first: the corner is reached
      {"h5", "f3", "a8", "d4", false, true},   // h6 takes g7 and Bh5 covers g6 and f7
      {"a7", "c5", "c6", "a8", false, false},  // the king in the corner holds
      {"a7", "e5", "b6", "a8", true, false},   // stalemate is all White can give
      {"a2", "c1", "h1", "b7", true, false},   // the king is already home
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pawn << " B" << c.bishop << " K" << c.strongKing << " k"
                                    << c.weakKing << (c.strongToMove ? " strong" : " weak") << " to move");
    EXPECT_EQ(WrongBishopWins(At(c.pawn), At(c.bishop), At(c.strongKing), At(c.weakKing), c.strongToMove),
              c.wins);
  }
}

// The h-file is read as the a-file turned over; both must give the same answers everywhere.
TEST_F(WrongBishopTable, TheTwoCornersAgree) {
  int wins = 0;
  for (int rank = 1; rank <= 6; ++rank) {
    for (Square bishop = 0; bishop < 64; ++bishop) {
      if (!IsDarkSquare(bishop)) continue;
      for (Square wk = 0; wk < 64; ++wk) {
        for (Square bk = 0; bk < 64; bk += 3) {
          for (const bool toMove : {true, false}) {
            const bool a = WrongBishopWins(MakeSquare(0, rank), bishop, wk, bk, toMove);
            ASSERT_EQ(a, WrongBishopWins(MakeSquare(7, rank), bishop ^ 56, wk ^ 56, bk ^ 56, toMove));
            wins += a;
          }
        }
      }
    }
  }
  EXPECT_GT(wins, 10000);
  // The right bishop, another file or a pawn on its first or last rank are not the table's.
  EXPECT_FALSE(WrongBishopWins(At("a6"), At("g6"), At("c2"), At("c8"), true));
  EXPECT_FALSE(WrongBishopWins(At("b6"), At("h6"), At("c2"), At("c8"), true));
  EXPECT_FALSE(WrongBishopWins(At("a8"), At("h6"), At("c2"), At("c8"), true));
  EXPECT_FALSE(WrongBishopWins(At("a6"), 64, At("c2"), At("c8"), true));
  EXPECT_FALSE(WrongBishopWins(-1, At("h6"), At("c2"), At("c8"), true));
}

TEST_F(WrongBishopTable, SizeIsFixed) {
  EXPECT_EQ(WrongBishopTableBytes(), (2u * 6 * 32 * 64 + 2u * 15 * 33 * 64) * sizeof(Bitboard));
}

}  // namespace
}  // namespace dravon
