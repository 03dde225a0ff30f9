// The king-and-pawn tables against a second, deliberately plain analysis: whole board, no mirroring,
// no bitboards, every promotion played out in its own ending. The two share no code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/endgame/kpk.h"

namespace dravon {
namespace {

// --- Reference analysis -------------------------------------------------------------------------

int FileOf(int s) { return s / 8; }
int RankOf(int s) { return s % 8; }
int Sign(int v) { return (v > 0) - (v < 0); }
bool Touching(int a, int b) {
  return a != b && std::abs(FileOf(a) - FileOf(b)) <= 1 && std::abs(RankOf(a) - RankOf(b)) <= 1;
}
bool WhitePawnHits(int pawn, int target) {
  return RankOf(target) == RankOf(pawn) + 1 && std::abs(FileOf(target) - FileOf(pawn)) == 1;
}
bool BlackPawnHits(int pawn, int target) {
  return RankOf(target) == RankOf(pawn) - 1 && std::abs(FileOf(target) - FileOf(pawn)) == 1;
}

enum class Man { Queen, Rook, Bishop, Knight };
constexpr Man PromotionMen[] = {Man::Queen, Man::Rook, Man::Bishop, Man::Knight};

// Whether `man` on `from` reaches `target` with `blocker` the only square that can stop it.
bool Reaches(Man man, int from, int target, int blocker) {
  const int df = FileOf(target) - FileOf(from), dr = RankOf(target) - RankOf(from);
  if (from == target) return false;
  if (man == Man::Knight) return std::abs(df) * std::abs(dr) == 2;
  const bool straight = df == 0 || dr == 0, diagonal = std::abs(df) == std::abs(dr);
  if (!((straight && man != Man::Bishop) || (diagonal && man != Man::Rook))) return false;
  for (int s = from + 8 * Sign(df) + Sign(dr); s != target; s += 8 * Sign(df) + Sign(dr)) {
    if (s == blocker) return false;
  }
  return true;
}

constexpr int WhiteToMove = 0, BlackToMove = 1;
int Node(int man, int whiteKing, int blackKing, int stm) {
  return ((man * 64 + whiteKing) * 64 + blackKing) * 2 + stm;
}
constexpr int Nodes = 64 * 64 * 64 * 2;

// King and one piece against king: classic retrograde analysis with move counters. Moves of a
// king or piece are reversible, so a move played backwards is a move of the same man.
struct PieceEnding {
  Man man;
  std::vector<std::uint8_t> win = std::vector<std::uint8_t>(Nodes);

  bool Legal(int x, int wk, int bk, int stm) const {
    if (x == wk || x == bk || wk == bk || Touching(wk, bk)) return false;
    return stm == BlackToMove || !Reaches(man, x, bk, wk);
  }

  explicit PieceEnding(Man m) : man(m) {
    std::vector<std::uint8_t> movesLeft(Nodes), drawn(Nodes);
    std::vector<int> queue;
    for (int x = 0; x < 64; ++x) {
      for (int wk = 0; wk < 64; ++wk) {
        for (int bk = 0; bk < 64; ++bk) {
          if (!Legal(x, wk, bk, BlackToMove)) continue;
          const int n = Node(x, wk, bk, BlackToMove);
          for (int to = 0; to < 64; ++to) {
            if (!Touching(bk, to) || to == wk || Touching(to, wk)) continue;
            if (to == x) {
              drawn[n] = 1;  // takes the piece: two bare kings
            } else if (!Reaches(man, x, to, wk)) {
              ++movesLeft[n];
            }
          }
          if (!drawn[n] && movesLeft[n] == 0 && Reaches(man, x, bk, wk)) {
            win[n] = 1;
            queue.push_back(n);
          }
        }
      }
    }
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const int n = queue[next], stm = n & 1, bk = (n >> 1) & 63, wk = (n >> 7) & 63, x = n >> 13;
      if (stm == BlackToMove) {
        for (int from = 0; from < 64; ++from) {
          const bool kingMove =
              Touching(from, wk) && from != x && from != bk && Legal(x, from, bk, WhiteToMove);
          if (kingMove && !win[Node(x, from, bk, WhiteToMove)]) {
            win[Node(x, from, bk, WhiteToMove)] = 1;
            queue.push_back(Node(x, from, bk, WhiteToMove));
          }
          const bool pieceMove = from != wk && from != bk && Reaches(man, from, x, wk) &&
                                 Reaches(man, from, x, bk) && Legal(from, wk, bk, WhiteToMove);
          if (pieceMove && !win[Node(from, wk, bk, WhiteToMove)]) {
            win[Node(from, wk, bk, WhiteToMove)] = 1;
            queue.push_back(Node(from, wk, bk, WhiteToMove));
          }
        }
      } else {
        for (int from = 0; from < 64; ++from) {
          if (!Touching(from, bk) || from == x || from == wk || !Legal(x, wk, from, BlackToMove)) continue;
          const int b = Node(x, wk, from, BlackToMove);
          if (!drawn[b] && !win[b] && --movesLeft[b] == 0) {
            win[b] = 1;
            queue.push_back(b);
          }
        }
      }
    }
  }
};

// King and pawn against king, and the blocked pawn pair, by plain repeated sweeps to a fixed point.
// A bare king can never mate, so every line in which Black keeps a pawn alone is no win for White.
struct PawnEndings {
  std::vector<std::unique_ptr<PieceEnding>> promoted;
  std::vector<std::uint8_t> kpk = std::vector<std::uint8_t>(Nodes);   // Node(pawn, wk, bk, stm)
  std::vector<std::uint8_t> kpkp = std::vector<std::uint8_t>(Nodes);  // black pawn on pawn + 1

  static bool KpkLegal(int p, int wk, int bk, int stm) {
    if (p == wk || p == bk || wk == bk || Touching(wk, bk)) return false;
    return stm == BlackToMove || !WhitePawnHits(p, bk);
  }
  static bool KpkpLegal(int p, int wk, int bk, int stm) {
    const int b = p + 1;
    if (wk == b || bk == b || !KpkLegal(p, wk, bk, stm)) return false;
    return stm == WhiteToMove || !BlackPawnHits(b, wk);
  }

  bool KpkWhiteMoveWins(int p, int wk, int bk) const {
    for (int to = 0; to < 64; ++to) {
      if (Touching(wk, to) && to != p && to != bk && !Touching(to, bk) && kpk[Node(p, to, bk, BlackToMove)]) {
        return true;
      }
    }
    const int front = p + 1;
    if (front == wk || front == bk) return false;
    if (RankOf(front) == 7) {
      for (const auto& ending : promoted) {
        if (ending->win[Node(front, wk, bk, BlackToMove)]) return true;
      }
      return false;
    }
    if (kpk[Node(front, wk, bk, BlackToMove)]) return true;
    return RankOf(p) == 1 && front + 1 != wk && front + 1 != bk && kpk[Node(front + 1, wk, bk, BlackToMove)];
  }

  bool KpkBlackMovesLose(int p, int wk, int bk) const {
    int moves = 0;
    for (int to = 0; to < 64; ++to) {
      if (!Touching(bk, to) || to == wk || Touching(to, wk) || WhitePawnHits(p, to)) continue;
      if (to == p || !kpk[Node(p, wk, to, WhiteToMove)]) return false;
      ++moves;
    }
    return moves > 0 || WhitePawnHits(p, bk);
  }

  bool KpkpWhiteMoveWins(int p, int wk, int bk) const {
    const int b = p + 1;
    for (int to = 0; to < 64; ++to) {
      if (!Touching(wk, to) || to == p || to == bk || Touching(to, bk) || BlackPawnHits(b, to)) continue;
      if (to == b ? kpk[Node(p, b, bk, BlackToMove)] : kpkp[Node(p, to, bk, BlackToMove)]) return true;
    }
    return false;
  }

  bool KpkpBlackMovesLose(int p, int wk, int bk) const {
    const int b = p + 1;
    int moves = 0;
    for (int to = 0; to < 64; ++to) {
      if (!Touching(bk, to) || to == wk || to == b || Touching(to, wk) || WhitePawnHits(p, to)) continue;
      if (to == p || !kpkp[Node(p, wk, to, WhiteToMove)]) return false;
      ++moves;
    }
    return moves > 0 || WhitePawnHits(p, bk);
  }

  PawnEndings() {
    for (Man man : PromotionMen) promoted.push_back(std::make_unique<PieceEnding>(man));
    Sweep(6, kpk, KpkLegal, &PawnEndings::KpkWhiteMoveWins, &PawnEndings::KpkBlackMovesLose);
    Sweep(5, kpkp, KpkpLegal, &PawnEndings::KpkpWhiteMoveWins, &PawnEndings::KpkpBlackMovesLose);
  }

  template <typename Legal, typename Rule>
  void Sweep(int topRank, std::vector<std::uint8_t>& win, Legal legal, Rule whiteRule, Rule blackRule) {
    for (bool changed = true; changed;) {
      changed = false;
      for (int p = 0; p < 64; ++p) {
        if (RankOf(p) < 1 || RankOf(p) > topRank) continue;
        for (int wk = 0; wk < 64; ++wk) {
          for (int bk = 0; bk < 64; ++bk) {
            for (int stm : {WhiteToMove, BlackToMove}) {
              const int n = Node(p, wk, bk, stm);
              if (win[n] || !legal(p, wk, bk, stm)) continue;
              if ((this->*(stm == WhiteToMove ? whiteRule : blackRule))(p, wk, bk)) {
                win[n] = 1;
                changed = true;
              }
            }
          }
        }
      }
    }
  }
};

const PawnEndings& Reference() {
  static const PawnEndings reference;
  return reference;
}

const PieceEnding& PromotedEnding(Man man) { return *Reference().promoted[static_cast<int>(man)]; }
bool Member(Bitboard set, Square s) { return (set >> s) & 1; }

Square At(std::string_view name) { return MakeSquare(name[0] - 'a', name[1] - '1'); }
Square MirrorRank(Square s) { return s ^ 7; }

class KingPawnTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitKingPawnTables(); }
};

class KingPawnReference : public KingPawnTables {
 protected:
  static void SetUpTestSuite() {
    InitKingPawnTables();
    Reference();
  }
};

// --- The tables against the reference ------------------------------------------------------------

TEST_F(KingPawnReference, KpkMatchesReferenceBitForBit) {
  const PawnEndings& ref = Reference();
  for (int file = 0; file < 4; ++file) {
    for (int rank = 1; rank <= 6; ++rank) {
      const Square pawn = MakeSquare(file, rank);
      for (Square bk = 0; bk < 64; ++bk) {
        Bitboard expected = 0;
        for (Square wk = 0; wk < 64; ++wk) {
          if (ref.kpk[Node(pawn, wk, bk, WhiteToMove)]) expected |= Bitboard{1} << wk;
        }
        ASSERT_EQ(KingPawnSet(KpkTable, pawn, bk), expected) << "pawn " << pawn << " black king " << bk;
      }
    }
  }
}

TEST_F(KingPawnReference, KpkpMatchesReferenceBitForBit) {
  const PawnEndings& ref = Reference();
  for (int file = 0; file < 4; ++file) {
    for (int rank = 1; rank <= 6; ++rank) {
      const Square pawn = MakeSquare(file, rank);
      for (Square wk = 0; wk < 64; ++wk) {
        // A white king on the black pawn's square has just taken it: king and pawn, Black to move.
        const bool took = wk == pawn + 1;
        Bitboard expected = 0;
        for (Square bk = 0; bk < 64 && rank <= 5; ++bk) {
          const bool win =
              took ? ref.kpk[Node(pawn, wk, bk, BlackToMove)] : ref.kpkp[Node(pawn, wk, bk, BlackToMove)];
          if (win) expected |= Bitboard{1} << bk;
        }
        ASSERT_EQ(KingPawnSet(KpkpTable, pawn, wk), expected) << "pawn " << pawn << " white king " << wk;
      }
    }
  }
}

// Files e-h are answered by mirroring, so compare them (and files a-d again) with the reference.
TEST_F(KingPawnReference, MirroredFilesMatchReference) {
  const PawnEndings& ref = Reference();
  for (Square pawn = 0; pawn < 64; ++pawn) {
    if (RankOf(pawn) < 1 || RankOf(pawn) > 6) continue;
    for (Square wk = 0; wk < 64; ++wk) {
      for (Square bk = 0; bk < 64; ++bk) {
        ASSERT_EQ(KpkWhiteWins(pawn, wk, bk), ref.kpk[Node(pawn, wk, bk, WhiteToMove)] != 0);
        if (RankOf(pawn) <= 5 && wk != pawn + 1) {
          ASSERT_EQ(KpkpWhiteWins(pawn, wk, bk), ref.kpkp[Node(pawn, wk, bk, BlackToMove)] != 0);
        }
      }
    }
  }
}

// Known totals for White, the pawn's side, to move with the pawn anywhere on the board.
TEST_F(KingPawnReference, KpkCountsWithPawnSideToMove) {
  const PawnEndings& ref = Reference();
  int legal = 0, referenceWins = 0, tableWins = 0;
  for (Square pawn = 0; pawn < 64; ++pawn) {
    if (RankOf(pawn) < 1 || RankOf(pawn) > 6) continue;
    for (Square wk = 0; wk < 64; ++wk) {
      for (Square bk = 0; bk < 64; ++bk) {
        legal += PawnEndings::KpkLegal(pawn, wk, bk, WhiteToMove);
        referenceWins += ref.kpk[Node(pawn, wk, bk, WhiteToMove)];
        tableWins += KpkWhiteWins(pawn, wk, bk);
      }
    }
  }
  EXPECT_EQ(legal, 163328);
  EXPECT_EQ(referenceWins, 124960);
  EXPECT_EQ(tableWins, 124960);
}

// The table builder scores a promotion by a rule instead of playing the ending out: a queen or a
// rook wins unless Black is stalemated or takes it at once; a bishop or a knight wins only by
// mating on the spot. The reference plays all four endings out; they must agree everywhere.
TEST_F(KingPawnReference, PromotionRuleHoldsForEveryPieceEnding) {
  for (const auto& ending : Reference().promoted) {
    const bool major = ending->man == Man::Queen || ending->man == Man::Rook;
    for (int x = 0; x < 64; ++x) {
      for (int wk = 0; wk < 64; ++wk) {
        for (int bk = 0; bk < 64; ++bk) {
          if (!ending->Legal(x, wk, bk, BlackToMove)) continue;
          bool takes = false, moves = false;
          for (int to = 0; to < 64; ++to) {
            if (!Touching(bk, to) || to == wk || Touching(to, wk)) continue;
            takes |= to == x;
            moves |= to != x && !Reaches(ending->man, x, to, wk);
          }
          const bool mate = !takes && !moves && Reaches(ending->man, x, bk, wk);
          const bool rule = mate || (major && !takes && moves);
          ASSERT_EQ(ending->win[Node(x, wk, bk, BlackToMove)] != 0, rule)
              << "man " << static_cast<int>(ending->man) << " on " << x << " kings " << wk << " " << bk;
        }
      }
    }
  }
}

// --- Worked positions ---------------------------------------------------------------------------

struct KpkCase {
  const char* pawn;
  const char* whiteKing;
  const char* blackKing;
  bool whiteToMoveWins;
  bool blackToMoveWins;
};

TEST_F(KingPawnReference, KnownKingAndPawnPositions) {
  const KpkCase cases[] = {
      {"b7", "a4", "a6", true, false},   // only b8=R wins: b8=Q stalemates (Black to move takes b7)
      {"b7", "a3", "a1", true, true},    // both promotions stalemate, a king move still wins
      {"e5", "e6", "e8", true, true},    // king on the sixth in front of its pawn
      {"e4", "e5", "e7", false, true},   // the side to move lacks the opposition
      {"e7", "e6", "e8", true, false},   // Black to move is stalemated
      {"e2", "e4", "e8", true, true},    // king on a key square; the table reads it as d2/d4/d8
      {"a4", "b3", "a8", false, false},  // the defender holds the rook pawn's corner
      {"h5", "g6", "h8", false, false},  // the same on the other wing
  };
  const PawnEndings& ref = Reference();
  for (const KpkCase& c : cases) {
    const Square pawn = At(c.pawn), wk = At(c.whiteKing), bk = At(c.blackKing);
    SCOPED_TRACE(testing::Message() << c.pawn << " K" << c.whiteKing << " k" << c.blackKing);
    EXPECT_EQ(KpkWhiteWins(pawn, wk, bk), c.whiteToMoveWins);
    EXPECT_EQ(ref.kpk[Node(pawn, wk, bk, WhiteToMove)] != 0, c.whiteToMoveWins);
    EXPECT_EQ(ref.kpk[Node(pawn, wk, bk, BlackToMove)] != 0, c.blackToMoveWins);
  }
}

// With the pawn on b7, White Ka3 and Black Ka1 the two strong promotions both stalemate; the win
// above comes from the analysis, not from any promotion rule.
TEST_F(KingPawnReference, PromotionsOnB8StalemateAgainstKingA1) {
  for (Man man : PromotionMen)
    EXPECT_FALSE(PromotedEnding(man).win[Node(At("b8"), At("a3"), At("a1"), BlackToMove)]);
  EXPECT_FALSE(PromotedEnding(Man::Queen).win[Node(At("b8"), At("a4"), At("a6"), BlackToMove)]);
  EXPECT_TRUE(PromotedEnding(Man::Rook).win[Node(At("b8"), At("a4"), At("a6"), BlackToMove)]);
}

TEST_F(KingPawnReference, BlockedPawnsOnTheEFile) {
  const PawnEndings& ref = Reference();
  // Mutual zugzwang: each king guards its own pawn and attacks the other; whoever moves loses his.
  EXPECT_TRUE(KpkpWhiteWins(At("e4"), At("d5"), At("f4")));
  // White to move there is the same position seen from Black, ranks mirrored and colours exchanged.
  EXPECT_TRUE(KpkpWhiteWins(MirrorRank(At("e5")), MirrorRank(At("f4")), MirrorRank(At("d5"))));
  EXPECT_FALSE(ref.kpkp[Node(At("e4"), At("d5"), At("f4"), WhiteToMove)]);
  // Capture meaning: White king on d5 has just taken there; Black to move loses the opposition.
  EXPECT_TRUE(Member(KingPawnSet(KpkpTable, At("d4"), At("d5")), At("d7")));
  EXPECT_FALSE(Member(KingPawnSet(KpkTable, At("d4"), At("d7")), At("d5")));
}

TEST_F(KingPawnTables, BadSquaresReadAsEmpty) {
  const Square bad[][2] = {{At("e4"), At("a1")}, {At("a1"), At("b3")}, {At("d8"), At("b3")},
                           {-1, At("b3")},       {At("b4"), 64},       {At("b4"), -9}};
  for (const auto& [pawn, king] : bad) {
    EXPECT_EQ(KingPawnSet(KpkTable, pawn, king), 0u) << pawn << " " << king;
    EXPECT_EQ(KingPawnSet(KpkpTable, pawn, king), 0u) << pawn << " " << king;
  }
  EXPECT_FALSE(KpkWhiteWins(At("b4"), 64, At("a8")));
  EXPECT_FALSE(KpkWhiteWins(At("b4"), At("c3"), -1));
  EXPECT_FALSE(KpkpWhiteWins(100, At("c3"), At("a8")));
}

TEST_F(KingPawnTables, SecondInitialisationChangesNothing) {
  const std::size_t bytes = KingPawnTableBytes();
  const Bitboard sample = KingPawnSet(KpkTable, At("c5"), At("c7"));
  InitKingPawnTables();
  EXPECT_EQ(KingPawnTableBytes(), bytes);
  EXPECT_EQ(KingPawnSet(KpkTable, At("c5"), At("c7")), sample);
}

}  // namespace
}  // namespace dravon
