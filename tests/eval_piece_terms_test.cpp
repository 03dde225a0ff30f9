// Piece terms, pins and king safety.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/board/fen.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/pawn_structure.h"
#include "engine/eval/piece_tables.h"
#include "engine/eval/piece_terms.h"
#include "engine/eval/psqt.h"
#include "engine/eval/square_names.h"
#include "engine/eval/xray_pins.h"
#include "engine/evaluate/eval_trace.h"
#include "engine/evaluate/evaluate.h"

namespace dravon {
namespace {

PlyRecord& Load(const std::string& fen, bool middlegame = false) {
  InitStaticTables();
  InitEvalTables();
  const FenReading reading = ReadFen(fen);
  EXPECT_TRUE(reading.ok()) << fen << ": " << reading.error;
  SetPosition(reading.position);
  PlyRecord& r = *MainRoot();
  // Some figures need king classes on a board too bare for the middlegame.
  if (middlegame) r.flags &= ~EndgamePhase;
  return r;
}

// One full evaluation with every piece and king term booked.
struct Traced {
  EvalTermTrace trace{};
  bool full = false;  // the piece terms ran (no endgame exit)
};
Traced TraceOf(const std::string& fen, bool middlegame = false) {
  PlyRecord& r = Load(fen, middlegame);
  EvalScratchOf(&r).whiteAttacks = 0;
  Traced t;
  EvaluateStandalone(&r, &t.trace);
  t.full = EvalScratchOf(&r).whiteAttacks != 0;  // holds the king's squares after the piece terms
  return t;
}

// The figures worked out for single terms. Every board carries enough
// material that no endgame rule takes the evaluation over.
TEST(PieceTerms, WorkedFigures) {
  struct Case {
    const char* name;
    const char* fen;
    bool middlegame;
    Colour colour;
    EvalTerm term;
    int pieces;  // the term's piece-accumulator part, from the colour's side
  };
  const Case cases[] = {
      // Knight on d5 held by e4: outpost 2 + held 2 + 1 (no White pawn on d) + 1 (no Black pawn on d) ...
      {"knight outpost d5", "r3k2q/8/8/3N4/4P3/8/8/R3K2Q w - - 0 1", false, White, TermKnightOutpost, 6},
      // ... and the pawn support 1, + 1 with no Black pawn on its file.
      {"knight support d5", "r3k2q/8/8/3N4/4P3/8/8/R3K2Q w - - 0 1", false, White, TermKnightPawnSupport, 2},
      {"knight outpost, Black pawn on d7", "r3k2q/3p4/8/3N4/4P3/8/8/R3K2Q w - - 0 1", false, White,
       TermKnightOutpost, 5},
      {"knight support, Black pawn on d7", "r3k2q/3p4/8/3N4/4P3/8/8/R3K2Q w - - 0 1", false, White,
       TermKnightPawnSupport, 1},
      {"no outpost under e6", "r3k2q/8/4p3/3N4/4P3/8/8/R3K2Q w - - 0 1", false, White, TermKnightOutpost, 0},
      {"a rammed pawn guards nothing", "r3k2q/8/2p5/2PN4/4P3/8/8/R3K2Q w - - 0 1", false, White,
       TermKnightOutpost, 6},
      {"Black knight outpost d4", "r3k2q/8/8/4p3/3n4/8/8/R3K2Q w - - 0 1", false, Black, TermKnightOutpost,
       6},
      // Rook counter: the first rook 0, the second -4, the third -8.
      {"one rook", "r3k2q/8/8/8/8/8/8/3QK2R w - - 0 1", false, White, TermRookCount, 0},
      {"two rooks", "r3k2q/8/8/8/8/8/8/R3K2R w - - 0 1", false, White, TermRookCount, -4},
      {"three rooks", "r3k2q/8/8/8/8/8/8/R2RK2R w - - 0 1", false, White, TermRookCount, -12},
      {"two Black rooks", "r3k2r/8/8/8/8/8/8/R3K2Q w - - 0 1", false, Black, TermRookCount, -4},
      // Trapped bishops.
      {"bishop h7, g6 and f7", "r3k2q/5p1B/6p1/8/8/8/8/R3K2Q w - - 0 1", false, White, TermBishopTrapped,
       -28},
      {"bishop h7, g6 only", "r3k2q/7B/6p1/8/8/8/8/R3K2Q w - - 0 1", false, White, TermBishopTrapped, -12},
      {"bishop a7, b6 and c7", "r3k2q/B1p5/1p6/8/8/8/8/R3K2Q w - - 0 1", false, White, TermBishopTrapped,
       -28},
      {"Black bishop h2, g3 and f2", "r3k2q/8/8/8/8/6P1/5P1b/R3K2Q w - - 0 1", false, Black,
       TermBishopTrapped, -28},
      // Queen h1 boxed in: g1 is attacked by the rook on a1, g2 and h2 are own pawns.
      {"queen on h-file, no safe square", "kq6/8/8/8/8/3K4/6PP/r5BQ w - - 0 1", false, White, TermQueenEdge,
       -20},
      {"queen on h-file, one safe square", "kq6/r7/8/8/8/3K4/6PP/6BQ w - - 0 1", false, White, TermQueenEdge,
       -6},
      // Castled behind f2-g2-h2: 2 x rooks on the first rank - 4, and -2 in the endgame phase.
      {"castled, both rooks home", "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQ1RK1 w - - 0 1",
       false, White, TermKingCastledRooks, 0},
      {"castled, one rook home", "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/R1N2N2/PPPP1PPP/2BQ1RK1 w - - 0 1",
       false, White, TermKingCastledRooks, -2},
      {"castled, endgame, both rooks home", "r2q2k1/5ppp/8/8/8/8/5PPP/R4RK1 w - - 0 1", false, White,
       TermKingCastledRooks, -2},
      {"castled, endgame, one rook home", "r2q2k1/5ppp/8/8/8/8/5PPP/R4RK1 w - - 0 1", false, Black,
       TermKingCastledRooks, -4},
      // Black's long diagonal is dark: with its dark bishop on e7 only the -1 remains.
      {"Black king g8 without g7, dark bishop", "rn1q1rk1/p3bp1p/1p2p1p1/8/8/8/PPP2PPP/RN1Q1RK1 w - - 0 1",
       false, Black, TermKingFianchetto, -1},
      {"White king g1 without g2, dark bishop", "rn1q1rk1/p4ppp/1p2p3/8/8/6P1/PPPB1P1P/RN1Q1RK1 w - - 0 1",
       false, White, TermKingFianchetto, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Traced t = TraceOf(c.fen, c.middlegame);
    ASSERT_TRUE(t.full);
    EXPECT_EQ(t.trace.pieces[c.colour][c.term], c.pieces);
  }
}

// Each colour's shelter from its own side; the figures beside the square value.
TEST(KingShelter, WorkedFigures) {
  struct Case {
    const char* name;
    const char* fen;
    Colour colour;
    int beyondSquare;  // the shelter minus the king-square value
  };
  const Case cases[] = {
      // h-file: -2 (no h2) - 6 (no h3) - 4 (g2 and no enemy h-pawn) - 48 (enemy pawn on g3).
      {"g1, f2 g2, enemy g3", "r2q1rk1/pppppp2/8/8/8/6p1/PPPPPPP1/R2Q1RK1 w - - 0 1", White, -60},
      {"Black mirror", "r2q1rk1/ppppppp1/6P1/8/8/8/PPPPPP2/R2Q1RK1 w - - 0 1", Black, -60},
      // e1 with both rights, every pawn at home: 6 + 4 / 4 - 2 (e2 and g2).
      {"uncastled e1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", White, 5},
      // Without rights: -16, no file penalty with the pawns at home, and -16
      // more for the Black king in the centre as well.
      {"e1 without rights", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", White, -32},
      {"e1 without rights, Black king b8", "1k6/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", White, -16},
      // Queen-side king: no a-pawn -2 - 6, no c2 -2 and (king on c1, no c3 either) -4.
      {"c1 with b2 only", "2k5/ppp5/8/8/8/8/1P6/2K5 w - - 0 1", White, -14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlyRecord& r = Load(c.fen, true);
    EvalScratch scratch{};
    SetKingClasses(r, scratch);
    const int shelter = c.colour == White ? KingShelter<White>(r, scratch) : KingShelter<Black>(r, scratch);
    const Square king = r.kingSquare[c.colour];
    EXPECT_EQ(shelter - PieceTables.kingShelterSquare[c.colour == White ? king : king ^ 7], c.beyondSquare);
  }
}

TEST(KingShelter, CountsOnceForEachSideInThePawnScore) {
  // White: g1 9, no h-pawn -2 - 6 - 4: -3. Black: g8 9 and the -60: -51.
  const char* fen = "r2q1rk1/ppppppp1/6P1/8/8/8/1PPPPPP1/R2Q1RK1 w - - 0 1";
  const char* mirrored = "r2q1rk1/1pppppp1/8/8/8/6p1/PPPPPPP1/R2Q1RK1 b - - 0 1";
  std::int32_t scores[2];
  for (int i = 0; i < 2; ++i) {
    PlyRecord& r = Load(i == 0 ? fen : mirrored, true);
    EvalScratch scratch{};
    scratch.scaleWhiteAhead = scratch.scaleBlackAhead = 128;
    PawnStructureTerms terms{};
    scores[i] = EvaluatePawnStructure(r, scratch, nullptr, 0, &terms);
    EXPECT_EQ(terms.kingShelter[White] - terms.kingShelter[Black], i == 0 ? 48 : -48);
  }
  EXPECT_EQ(scores[0], -scores[1]);
  EXPECT_GT(scores[0], 0);
}

TEST(XrayPins, OwnMenThatCanTakeThePinnerAreFree) {
  struct Case {
    const char* name;
    const char* fen;
    Square target;
    bool king;  // king pin values, sliders include queens
    int value;
  };
  const Case cases[] = {
      {"own knight before a rook", "3rk3/8/8/8/8/8/3N4/3QK3 w - - 0 1", D1, false, -3},
      {"own bishop before a rook", "3rk3/8/8/8/8/8/3B4/3QK3 w - - 0 1", D1, false, -6},
      {"own rook takes the rook", "3rk3/8/8/8/8/8/3R4/3QK3 w - - 0 1", D1, false, 0},
      {"own bishop takes the bishop", "4k3/8/8/7b/8/8/4B3/3QK3 w - - 0 1", D1, false, 0},
      {"own rook before a bishop", "k7/8/8/7b/8/8/4R3/3QK3 w - - 0 1", D1, false, -8},
      // An enemy man in between threatens a discovery, whatever it could take.
      {"enemy bishop before its bishop", "4k3/8/8/7b/8/8/4b3/3QK3 w - - 0 1", D1, false, -8},
      {"enemy knight before its rook", "3rk3/8/8/8/8/8/3n4/3QK3 w - - 0 1", D1, false, -8},
      {"two men between", "3rk3/8/8/8/8/3N4/3N4/3QK3 w - - 0 1", D1, false, 0},
      {"queens pin nothing against a queen", "3qk3/8/8/8/8/8/3N4/3QK3 w - - 0 1", D1, false, 0},
      {"own knight before the king", "4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", E1, true, -4},
      {"enemy knight before a queen on the king", "4q1k1/8/8/8/8/8/4n3/4K3 w - - 0 1", E1, true, -24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlyRecord& r = Load(c.fen);
    const Bitboard queens = c.king ? r.men[BlackQueen] : 0;
    EXPECT_EQ(ScoreXrayPins<White>(r, c.target, r.men[BlackRook] | queens, r.men[BlackBishop] | queens,
                                   c.king ? KingPinValue : QueenPinValue),
              c.value);
  }
  // Black's own men are its knights: the mirror of the first case.
  const PlyRecord& r = Load("3qk3/3n4/8/8/8/8/8/3RK3 w - - 0 1");
  EXPECT_EQ(ScoreXrayPins<Black>(r, D8, r.men[WhiteRook], r.men[WhiteBishop], QueenPinValue), -3);
}

TEST(BadBishop, SpreadDoesNotWrapOverTheBoardEdge) {
  // Ba2 behind fixed b3 and d3: it reaches b1, c2, d1 and e2 and nothing
  // beyond rank 2. A step off rank 1 must not come back on rank 8.
  const Traced t = TraceOf("r2qk3/8/8/8/1p1p4/1P1P4/B7/R2QK3 w - - 0 1");
  ASSERT_TRUE(t.full);
  EXPECT_EQ(t.trace.pieces[White][TermBadBishop], -24);
}

TEST(RookTerms, SeventhRankScaleStopsAtZero) {
  PlyRecord& r = Load("qr5k/R7/8/8/8/8/8/R3K3 w - - 0 1");
  EvaluateStandalone(&r);
  EvalScratch& scratch = EvalScratchOf(&r);
  scratch.scaleBlackAhead = 5;
  EvalAccumulators acc;
  ScoreRook<White>(r, scratch, acc, A7);
  EXPECT_EQ(scratch.scaleBlackAhead, 0);
}

TEST(EvalAccumulators, TotalsDoNotWrapInEightBits) {
  EvalAccumulators acc;
  acc.Pieces<White>(TermBishopPair, 100);
  acc.Pieces<White>(TermBishopDiagonals, 40);
  acc.FileMask<White>(TermKnightTargets, 0xFF, 20);
  acc.Files<White>(TermKnightTargets, Bitboard{0x0100000000000003}, 1);  // files a and h
  acc.FilesPerSquare<Black>(TermQueenKingLines, 0x0303, 2);  // two squares on each of files a and b
  EXPECT_EQ(acc.Total(), 140 + 160 + 2 - 8);
}

TEST(PieceTerms, CompleteAttackSets) {
  // After the piece terms every man's attacks are in its colour's set.
  PlyRecord& r = Load("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  EvaluateStandalone(&r);
  const EvalScratch& s = EvalScratchOf(&r);
  for (Square sq = 0; sq < 64; ++sq) {
    const int code = r.board[sq];
    if (code == Empty) continue;
    Bitboard attacks = 0;
    switch (KindOf(code)) {
      case WhitePawn:
        attacks = PawnAttackers[ColourOf(code) ^ 1][sq];
        break;
      case WhiteKnight:
        attacks = KnightAttacks[sq];
        break;
      case WhiteBishop:
        attacks = BishopRays[sq] & r.sight[sq];
        break;
      case WhiteRook:
        attacks = RookRays[sq] & r.sight[sq];
        break;
      case WhiteQueen:
        attacks = r.sight[sq];
        break;
      default:
        attacks = KingAttacks[sq];
    }
    const Bitboard set = ColourOf(code) == White ? s.whiteAttacks : s.blackAttacks;
    EXPECT_EQ(attacks & ~set, 0u) << "man " << code << " on square " << sq;
  }
}

TEST(EvalTrace, ListsThePieceAndKingTerms) {
  // The benchmark position: two rooks a side, both kings castled short.
  PlyRecord* root = &Load("r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13");
  const std::string trace = FormatEvalTrace(root);
  EXPECT_NE(trace.find("  rook count                             -4     0            -4     0"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("  king shelter                White    9  Black    7"), std::string::npos) << trace;
  EXPECT_NE(trace.find("  terms with pieces total"), std::string::npos) << trace;
}

}  // namespace
}  // namespace dravon
