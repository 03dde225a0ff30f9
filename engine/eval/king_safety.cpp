#include "engine/eval/king_safety.h"

#include <algorithm>
#include <bit>

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/piece_tables.h"
#include "engine/eval/square_names.h"
#include "engine/eval/xray_pins.h"

namespace dravon {

namespace {

// Squares of White's light-squared king-side bishop; Black's mirror is dark:
// mirroring the ranks changes a square's colour.
template <Colour Us>
constexpr Bitboard FianchettoColour = Us == White ? ~DarkSquares : DarkSquares;

template <Colour Us>
constexpr Bitboard FianchettoSquares =
    RelativeBit<Us>(F1) | RelativeBit<Us>(G2) | RelativeBit<Us>(H1) | RelativeBit<Us>(H3) |
    RelativeBit<Us>(F3) | RelativeBit<Us>(E4) | RelativeBit<Us>(D5) | RelativeBit<Us>(C6) |
    RelativeBit<Us>(B7) | RelativeBit<Us>(A8);

template <Colour Us>
constexpr std::uint8_t KingSideRight = Us == White ? CastleWhiteKing : CastleBlackKing;
template <Colour Us>
constexpr std::uint8_t QueenSideRight = Us == White ? CastleWhiteQueen : CastleBlackQueen;

// Pawn cover on the wing a king in the centre can still castle to. As on a
// castled king's wing, each "none on the third rank either" adds to the
// penalty for the missing second-rank pawn.
template <Colour Us>
int ProspectFileTerm(Bitboard own, Bitboard theirs, int file, const ProspectFile& w) {
  const auto at = [own](Square s) { return (own & RelativeBit<Us>(s)) != 0; };
  int v = 0;
  if (!at(MakeSquare(file, 1))) v -= at(MakeSquare(file, 2)) ? w.advanced : w.missing;
  if ((theirs & FileMask(file)) == 0) v -= w.noEnemyPawn;
  return v;
}
template <Colour Us>
int QueenSideProspect(Bitboard own, Bitboard theirs) {
  int q = QueenSideProspectStart;
  for (int file = 0; file < 3; ++file)
    q += ProspectFileTerm<Us>(own, theirs, file, QueenSideProspectFiles[file]);
  return std::max(q, 0);
}
template <Colour Us>
int KingSideProspect(Bitboard own, Bitboard theirs) {
  int g = KingSideProspectStart;
  for (int i = 0; i < 2; ++i) g += ProspectFileTerm<Us>(own, theirs, 7 - i, KingSideProspectFiles[i]);
  return std::max(g, 0);
}

}  // namespace

template <Colour Us>
int KingShelter(const PlyRecord& r, const EvalScratch& s) {
  constexpr Colour Them = Opponent(Us);
  const Square k = r.kingSquare[Us] & 63;
  const int kf = FileOfSquare(k);
  const Bitboard own = PawnsOf<Us>(r);
  const Bitboard theirs = PawnsOf<Them>(r);
  const auto ownAt = [own](Square sq) { return (own & RelativeBit<Us>(sq)) != 0; };
  const auto theirAt = [theirs](Square sq) { return (theirs & RelativeBit<Us>(sq)) != 0; };
  const KingClass theirClass = s.kingClass[Them];

  // 1. The square, and a file the enemy has no pawn on to block.
  int v = PieceTables.kingShelterSquare[RelativeSquare<Us>(k)];
  if ((theirs & FileMask(kf)) == 0) v -= ShelterNoEnemyPawnOnFile;

  switch (s.kingClass[Us]) {
    case KingClassKingSide: {
      // 2.1 The g-pawn.
      if (!ownAt(G2)) v -= ownAt(G3) ? ShelterGPawnAdvanced : ShelterGPawnMissing;
      // 2.2 The h-pawn; without it an enemy pawn lodged on g3 is deadly.
      const bool hPawnHome = ownAt(H2) || ownAt(H3);
      if (!ownAt(H2)) {
        v -= ShelterHPawnAdvanced;
        if (!ownAt(H3)) {
          v -= ShelterHPawnMissing;
          if (ownAt(G2) && (theirs & FileMask(7)) == 0) {
            v -= ShelterHFileOpen;
            if (theirAt(G3)) v -= ShelterEnemyPawnOnG3;
          }
        }
      }
      // 2.3 The f2-g2-g3 wedge, when the h-pawn is gone.
      if (!hPawnHome && ownAt(F2) && ownAt(G2) && ownAt(G3)) v += ShelterWedgeBonus;
      // 2.4 An enemy pawn wedged on f3 / f4.
      if ((theirAt(F3) || theirAt(F4)) && theirClass != KingClassCentre)
        v -= theirAt(F3) ? ShelterEnemyPawnOnF3 : ShelterEnemyPawnOnF4;
      break;
    }
    case KingClassQueenSide:
      // 3. Each "none on the third rank either" adds to the one before it.
      if (!ownAt(A2)) v -= ownAt(A3) ? ShelterQueenSidePawnAdvanced : ShelterQueenSidePawnMissing;
      if (!ownAt(B2)) v -= ownAt(B3) ? ShelterQueenSidePawnAdvanced : ShelterQueenSidePawnMissing;
      if (!ownAt(C2)) v -= kf == 2 && !ownAt(C3) ? ShelterCPawnMissingKingOnC : ShelterCPawnGone;
      break;
    case KingClassCentre: {
      const std::uint8_t rights = r.flags & (KingSideRight<Us> | QueenSideRight<Us>);
      // 4.1 Stuck in the centre for good.
      if (rights == 0) {
        v -= ShelterStuckInCentre;
        if ((theirs & FileMask(3)) == 0) v -= ShelterStuckNoEnemyPawn;
        if (!ownAt(D2) && !ownAt(D3)) v -= ShelterStuckNoOwnPawn;
        if ((theirs & FileMask(4)) == 0) v -= ShelterStuckNoEnemyPawn;
        if (!ownAt(E2) && !ownAt(E3)) v -= ShelterStuckNoOwnPawn;
        if (theirClass == KingClassCentre || theirClass == KingClassKingSide) v -= ShelterStuckEnemyCastled;
        break;
      }
      // 4.2 Castling still possible: an enemy king already safe on a wing,
      // and no e-pawn to keep the centre closed, both cost.
      if (theirClass == KingClassQueenSide || theirClass == KingClassKingSide) v -= ShelterCentreEnemyOnWing;
      if ((own & FileMask(4)) == 0) v -= ShelterCentreNoEPawn;
      // 4.3-4.5 The better castling prospect counts, the other a quarter.
      const int q = (rights & QueenSideRight<Us>) ? QueenSideProspect<Us>(own, theirs) : 0;
      const int g = (rights & KingSideRight<Us>) ? KingSideProspect<Us>(own, theirs) : 0;
      if ((rights & KingSideRight<Us>) != 0 && ownAt(E2) && ownAt(G2)) v -= ShelterShortCastleBlocked;
      v += std::max(q, g) + std::min(q, g) / ShelterOtherProspectShare;
      break;
    }
    case KingClassEndgame:
      break;
  }
  return v;
}

template <Colour Us>
void ScoreKingPosition(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  constexpr Colour Them = Opponent(Us);
  const Square k = r.kingSquare[Us] & 63;
  const Square rk = RelativeSquare<Us>(k);
  const Bitboard ownPawns = PawnsOf<Us>(r);
  const Bitboard ownRooks = r.men[ColouredCode<Us>(WhiteRook)];
  const Bitboard ownBishops = r.men[ColouredCode<Us>(WhiteBishop)];
  const Bitboard theirQueens = r.men[ColouredCode<Them>(WhiteQueen)];
  const auto ownPawnAt = [ownPawns](Square sq) { return (ownPawns & RelativeBit<Us>(sq)) != 0; };

  // 1. Pins against the king, and enemy pieces that could uncover a check.
  acc.Pieces<Us>(TermKingPins,
                 ScoreXrayPins<Us>(r, k, r.men[ColouredCode<Them>(WhiteRook)] | theirQueens,
                                   r.men[ColouredCode<Them>(WhiteBishop)] | theirQueens, KingPinValue));

  // 2. Castled behind three pawns: the rooks should have left the back rank
  // to the king. The rook term holds in the endgame phase as well; with both
  // rooks at home it is 0 either way.
  if ((rk == G1 && ownPawnAt(F2) && ownPawnAt(G2) && ownPawnAt(H2)) ||
      (rk == H1 && ownPawnAt(G2) && ownPawnAt(H2))) {
    int v = CastledRookOffHome * std::popcount(ownRooks & RelativeRankSet<Us>(0)) - CastledRookBase;
    if (r.flags & EndgamePhase) v -= CastledRookEndgame;
    acc.Pieces<Us>(TermKingCastledRooks, v);
  }

  const Bitboard theirAttacks = AttacksOf<Them>(s);
  if (s.kingClass[Us] == KingClassCentre && (r.flags & KingSideRight<Us>) != 0 &&
      (r.flags & EndgamePhase) == 0) {
    // 3. Castling short still to come: pieces in the way, and an attacked path.
    int v = 0;
    if (r.men[ColouredCode<Us>(WhiteKnight)] & RelativeBit<Us>(G1)) v -= ShortCastlingKnightHome;
    if (ownBishops & RelativeBit<Us>(F1)) v -= ShortCastlingBishopHome;
    if (theirAttacks & (RelativeBit<Us>(F1) | RelativeBit<Us>(G1))) {
      v -= ShortCastlingPathAttacked;
      if ((ownPawns & FileMask(4)) == 0) v -= ShortCastlingNoOwnEPawn;
      if ((PawnsOf<Them>(r) & FileMask(4)) == 0) v -= ShortCastlingNoEnemyEPawn;
    }
    if (v) acc.Pieces<Us>(TermKingCentreCastling, v);
  } else if (s.kingClass[Us] == KingClassKingSide) {
    // 4.1 A rook shut in behind the king.
    if ((ownRooks & (RelativeBit<Us>(G1) | RelativeBit<Us>(H1) | RelativeBit<Us>(H2))) &&
        RelativeRank<Us>(RankOfSquare(k)) == 0) {
      const Bitboard lowRanks = ~(RanksAhead<Us>(RankOfSquare(RelativeSquare<Us>(G4))));
      const bool shutIn = (ownRooks & RelativeBit<Us>(G1)) ? rk != H1 && (ownPawns & FileMask(6) & lowRanks)
                                                           : (ownPawns & FileMask(7) & lowRanks) != 0;
      if (shutIn) acc.Pieces<Us>(TermKingShutInRook, -KingShutInRook);
    }
    // 4.2 The g2 pawn gone and no bishop on the long diagonal to cover it.
    if (!ownPawnAt(G2) && (ownBishops & FianchettoSquares<Us>) == 0) {
      int v = -FianchettoHole;
      if ((ownBishops & FianchettoColour<Us>) == 0) v -= FianchettoNoBishop;
      if (r.men[ColouredCode<Them>(WhiteBishop)] & FianchettoColour<Us>) v -= FianchettoEnemyBishop;
      acc.Pieces<Us>(TermKingFianchetto, v);
    }
    // 4.3 The f-file open towards the king.
    if (!ownPawnAt(F2) && (ownRooks & FileMask(5)) == 0) acc.Pieces<Us>(TermKingFFile, -KingFFileOpen);
  }
}

template int KingShelter<White>(const PlyRecord&, const EvalScratch&);
template int KingShelter<Black>(const PlyRecord&, const EvalScratch&);
template void ScoreKingPosition<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&);
template void ScoreKingPosition<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&);

}  // namespace dravon
