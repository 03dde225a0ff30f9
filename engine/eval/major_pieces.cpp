// Rooks and queens. Each rule is told for White; the colour template mirrors
// it for Black.
#include <bit>

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/piece_tables.h"
#include "engine/eval/piece_terms.h"
#include "engine/eval/square_names.h"
#include "engine/eval/xray_pins.h"

namespace dravon {

namespace {

// The minor pieces that guard a king castled on the queen side (files a-c)
// or the king side (files f-h): its own three back ranks on that wing.
template <Colour KingSide>
constexpr Bitboard KingDefenceBlock(KingClass kingClass) {
  constexpr Bitboard Ranks = RankSet(RelativeRank<KingSide>(0)) | RankSet(RelativeRank<KingSide>(1)) |
                             RankSet(RelativeRank<KingSide>(2));
  return kingClass == KingClassQueenSide  ? Ranks & FileSetOf(0x07)
         : kingClass == KingClassKingSide ? Ranks & FileSetOf(0xE0)
                                          : 0;
}

// The White rook counter, or Black's.
template <Colour Us>
std::int8_t& RookCounter(EvalScratch& s) {
  return s.pieceAdjust[Us == White ? WhiteRookCounter : BlackRookCounter];
}

// What every rook of one colour reads. The rooks of a colour change none of
// it (the rook attack sets join whiteAttacks and blackAttacks only after the
// rooks of both colours), so it is gathered once for all of them.
struct RookSets {
  Bitboard ownPawns;
  Bitboard theirPawns;
  Bitboard ownRooks;
  Bitboard theirRooks;
  Bitboard ownAttacks;
  Bitboard theirAttacks;
  Bitboard wingTargets;   // open squares on the enemy king's wing, free (see RookTerms)
  Bitboard lonePawns;     // own advanced pawns the enemy attacks and nothing else defends
  Bitboard pawnlessFree;  // free squares on files without pawns
};

template <Colour Us>
RookSets GatherRookSets(const PlyRecord& r, const EvalScratch& s) {
  constexpr Colour Them = Opponent(Us);
  RookSets c;
  c.ownPawns = PawnsOf<Us>(r);
  c.theirPawns = PawnsOf<Them>(r);
  c.ownRooks = r.men[ColouredCode<Us>(WhiteRook)];
  c.theirRooks = r.men[ColouredCode<Them>(WhiteRook)];
  c.ownAttacks = AttacksOf<Us>(s);
  c.theirAttacks = Us == White ? s.blackAttacks : s.whiteAttacks;
  const Bitboard free = ~r.men[Us] & ~c.theirAttacks;
  c.wingTargets = s.openSegments & FileSetOf(KingWingFiles[KingClassRow(s.kingClass[Them])]) & free;
  c.lonePawns = c.ownPawns & ~RelativeRankSet<Us>(0) & ~RelativeRankSet<Us>(1) & ~RelativeRankSet<Us>(2) &
                c.theirAttacks & ~c.ownAttacks;
  c.pawnlessFree = free & ~FileSpread(c.ownPawns | c.theirPawns);
  return c;
}

// Half-open and open files.
template <Colour Us>
void RookOnFile(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc, const RookSets& c, Square sq) {
  constexpr Colour Them = Opponent(Us);
  const int file = FileOfSquare(sq);
  const Bitboard fileSet = FileMask(file);
  const Bitboard bit = SquareBit[sq];

  // An enemy minor piece anchored on the file blocks it.
  const Bitboard anchored = r.men[Them] & s.outpostSquares & fileSet;
  if (anchored) {
    if (anchored & ~PawnDoubleAttacksOf<Them>(s)) acc.Pieces<Us>(TermRookOpenFile, RookFileLooseAnchor);
    return;
  }
  int v = RookFileWithoutOwnPawn[KingClassRow(s.kingClass[Them])][file];
  if (WeakStopsOf<Them>(s) & fileSet) v += RookFileEnemyWeakStop;
  if ((c.theirPawns & fileSet) == 0 && (c.ownPawns & fileSet) == 0) {
    v += RookOpenFile[std::popcount(static_cast<unsigned>(FilesOf(c.ownPawns)))];
    // Far advanced and held by a pawn no enemy pawn can challenge.
    if (RelativeRank<Us>(RankOfSquare(sq)) >= 4 && (PawnAttacksOf<Us>(s) & bit) &&
        (c.theirPawns & AdjacentFilesSet(file) & RanksAhead<Us>(RankOfSquare(sq))) == 0) {
      v += RookOpenFileOutpost;
      if (RelativeRank<Us>(RankOfSquare(sq)) == 7) v += RookOpenFileEighthRank;
      if (PawnDoubleAttacksOf<Us>(s) & bit) v += RookOpenFileOutpostDoubled;
    }
    if (c.ownRooks & fileSet & ~bit) v += RookOpenFileDoubled;
  }
  acc.Pieces<Us>(TermRookOpenFile, v);
}

template <Colour Us>
[[gnu::always_inline]] inline void RookTerms(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc,
                                             const RookSets& c, Square sq) {
  constexpr Colour Them = Opponent(Us);
  const int file = FileOfSquare(sq);
  const int rank = RankOfSquare(sq);
  const Bitboard fileSet = FileMask(file);
  const Bitboard x = RookRays[sq] & r.sight[sq];
  const Bitboard rankSet = RankSet(rank);
  EvalAccumulators::FileBatch lanes;

  // 1. Each further rook is worth a little less.
  acc.Pieces<Us>(TermRookCount, RookCounter<Us>(s));
  RookCounter<Us>(s) = static_cast<std::int8_t>(RookCounter<Us>(s) - RookCountStep);

  // 2. Its attacks join the rook set the later terms read.
  RookAttacksOf<Us>(s) |= x;

  // 3. Open squares on the enemy king's wing that no own man holds and the
  // enemy does not attack.
  acc.BatchFiles<Us>(lanes, TermRookWingSegments, x & c.wingTargets, RookWingSegment);

  // 4. An own advanced pawn on the rook's rank that only the rook defends.
  acc.BatchFiles<Us>(lanes, TermRookPawnOnRank, x & rankSet & c.lonePawns, -RookLonePawnOnRank);

  // 5. On the seventh against a king on the eighth; in the endgame the
  // defender's hopes shrink too.
  if (RelativeRank<Us>(rank) == 6 && RelativeRank<Us>(RankOfSquare(r.kingSquare[Them] & 63)) == 7) {
    int v = RookSeventh;
    if (r.flags & EndgamePhase) {
      v += RookSeventhEndgame;
      std::uint8_t& theirScale = Us == White ? s.scaleBlackAhead : s.scaleWhiteAhead;
      theirScale =
          static_cast<std::uint8_t>(theirScale > RookSeventhScaleCut ? theirScale - RookSeventhScaleCut : 0);
    }
    acc.Pieces<Us>(TermRookSeventh, v);
  }

  // 6. Rooks that see each other.
  const Bitboard partners = x & c.ownRooks;
  acc.BatchFiles<Us>(lanes, TermRookPartners, partners & rankSet & (SquareBit[sq] - 1), RookPartnerOnRank);
  if (partners) acc.BatchFiles<Us>(lanes, TermRookPartners, x & c.theirRooks, RookPartnersFacingRook);

  // 7. Safe squares on files without pawns.
  acc.BatchFiles<Us>(lanes, TermRookFreeSquares, x & c.pawnlessFree, RookFreeSquare);
  acc.AddFileBatch<Us>(lanes);

  // 8. The own pawns on the rook's file.
  const Bitboard ownOnFile = c.ownPawns & fileSet;
  if (ownOnFile & (ownOnFile - 1)) {
    acc.Pieces<Us>(TermRookFileStructure, -RookFileDoubledPawns);
    return;
  }
  if (ownOnFile) {
    const Square p = LowestSquare(ownOnFile);
    if (RelativeRank<Us>(RankOfSquare(p)) < RelativeRank<Us>(rank)) {
      acc.Pieces<Us>(TermRookFileStructure, RookAheadOfOwnPawn);
      return;
    }
    if (s.pawnsUnderPawnAttack & SquareBit[p]) {
      acc.Pieces<Us>(TermRookFileStructure, -RookBehindAttackedPawn);
    } else {
      // Behind its own pawn.
      const Square rs = RelativeSquare<Us>(sq);
      int v = 0;
      if ((rs == A2 && (c.ownPawns & RelativeBit<Us>(B2))) ||
          (rs == H2 && (c.ownPawns & RelativeBit<Us>(G2))))
        v -= RookShutInOnSecond;
      if ((c.theirPawns & fileSet) == 0) v += RookBehindPawnNoEnemyPawn;
      v += PieceTables.rookBehindOwnPawn[RelativeSquare<Us>(p)];
      const Bitboard front = SquareBit[p + Forward<Us>];
      if (r.men[Them] & front) {
        v -= RookBehindBlockedPawn;
        if (c.theirPawns & front) {
          if (s.pawnsUnderPawnAttack & front)
            v += RookBehindBlockedPawn;
          else if ((s.weakPawns & front) && (c.theirAttacks & SquareBit[p]) &&
                   (c.ownAttacks & SquareBit[p]) == 0)
            acc.FileMask<Us>(TermRookFileStructure, static_cast<std::uint8_t>(1u << file),
                             -RookBlockerWeakPawn);
        }
      }
      acc.Pieces<Us>(TermRookFileStructure, v);
      return;
    }
  }

  // 9. No own pawn on the file: the half-open and open file terms.
  RookOnFile<Us>(r, s, acc, c, sq);
}

template <Colour Us>
inline void QueenTerms(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc, Square q) {
  constexpr Colour Them = Opponent(Us);
  const int file = FileOfSquare(q);
  const int rank = RankOfSquare(q);
  const Bitboard fileSet = FileMask(file);
  const Bitboard ownPawns = PawnsOf<Us>(r);
  const Bitboard theirPawns = PawnsOf<Them>(r);
  const Bitboard ownMen = r.men[Us];
  const Square theirKing = r.kingSquare[Them] & 63;
  const KingClass theirClass = s.kingClass[Them];
  const int theirRow = KingClassRow(theirClass);
  const Bitboard x = r.sight[q];

  // 1. The pawn skeleton's verdict on queens.
  acc.Pieces<Us>(TermQueenAdjust, s.pieceAdjust[Us == White ? WhiteQueenAdjust : BlackQueenAdjust]);

  // 2. Pins against the queen, and enemy pieces that could uncover one.
  acc.Pieces<Us>(TermQueenPins, ScoreXrayPins<Us>(r, q, r.men[ColouredCode<Them>(WhiteRook)],
                                                  r.men[ColouredCode<Them>(WhiteBishop)], QueenPinValue));

  // 3. Square and file by the enemy king's place.
  int v = PieceTables.queenSquare[theirRow][RelativeSquare<Us>(q)];
  if ((theirPawns & fileSet) == 0) v += QueenFileWithoutEnemyPawn[theirRow][file];
  if ((ownPawns & fileSet & RanksAhead<Us>(rank)) == 0) {
    v += QueenFileAhead;
    if (WeakStopsOf<Them>(s) & fileSet) v += QueenFileEnemyWeakStop;
  }
  acc.Pieces<Us>(TermQueenSquare, v);

  // 4. For White the queens so far, this one included; for Black every Black
  // queen, whose set is built before the White queens.
  QueenAttacksOf<Us>(s) |= x;
  const Bitboard queens = QueenAttacksOf<Us>(s);
  const Bitboard theirDefence = AttacksOf<Them>(s) | QueenAttacksOf<Them>(s);
  const Bitboard kingZone = KingAttacks[theirKing];

  // 5. Safe squares on the enemy king's lines.
  acc.FilesPerSquare<Us>(TermQueenKingLines, queens & ~ownMen & ~theirDefence & r.sight[theirKing],
                         QueenKingLine);

  // 6. Safe contact squares next to the king, counting a rook behind the
  // queen on its file as support for the squares ahead.
  const Bitboard below = fileSet & RanksAhead<Them>(rank);
  const Bitboard backed =
      (x & below & r.men[ColouredCode<Us>(WhiteRook)]) ? fileSet & RanksAhead<Us>(rank) : 0;
  const Bitboard contact = (AttacksOf<Us>(s) | backed) & x & kingZone & ~theirDefence & ~ownMen;
  acc.Files<Us>(TermQueenKingContact, contact, QueenKingContact);

  // 7. Against a king castled on a wing.
  if (theirClass == KingClassQueenSide || theirClass == KingClassKingSide) {
    const Bitboard wing = FileSetOf(KingWingFiles[theirRow]);
    const Bitboard ownAttacks = AttacksOf<Us>(s);
    // 7.1 Shelter pawns held by one pawn alone.
    const Bitboard pieceGuard = KnightAttacksOf<Them>(s) | BishopAttacksOf<Them>(s) | RookAttacksOf<Them>(s) |
                                QueenAttacksOf<Them>(s) | kingZone;
    const Bitboard thinlyHeld = theirPawns & PawnAttacksOf<Them>(s) & ~PawnDoubleAttacksOf<Them>(s) &
                                ~pieceGuard & wing & ownAttacks & x;
    acc.Files<Us>(TermQueenKingWing, thinlyHeld, QueenWingThinlyHeldPawn);
    // 7.2 Attacked squares next to the king, twice when the defence cannot answer.
    const Bitboard nearKing = (ownAttacks | queens) & kingZone;
    acc.FilesPerSquare<Us>(TermQueenKingWing, nearKing, QueenWingNearKing);
    acc.FilesPerSquare<Us>(TermQueenKingWing, nearKing & ~theirDefence, QueenWingNearKing);
    // 7.3 Undefended shelter pawns under attack (the king defends too).
    const Bitboard loose = theirPawns & wing & ~(theirDefence | kingZone) & (ownAttacks | queens);
    acc.Files<Us>(TermQueenKingWing, loose, QueenWingLoosePawn);
    // 7.4 Minor pieces guarding the king that nothing attacks.
    const Bitboard guards =
        (r.men[ColouredCode<Them>(WhiteKnight)] | r.men[ColouredCode<Them>(WhiteBishop)]) &
        KingDefenceBlock<Them>(theirClass) & ~(ownAttacks | queens);
    acc.Files<Us>(TermQueenKingWing, guards, -QueenWingFreeGuard);
    // 7.5 Safe open squares on the wing.
    acc.Files<Us>(TermQueenKingWing, s.openSegments & x & wing & ~ownMen & ~theirDefence,
                  QueenWingOpenSquare);
  }

  // 8. On an edge file with hardly a safe square (a square and the one four
  // files away count once).
  if (file == 0 || file == 7) {
    const Bitboard safe = x & ~(theirDefence | KingAttacks[theirKing]) & ~ownPawns;
    const int squares = std::popcount(static_cast<std::uint32_t>(safe | (safe >> 32)));
    if (squares <= 1) acc.Pieces<Us>(TermQueenEdge, squares == 0 ? -QueenEdgeTrapped : -QueenEdgeOneSquare);
  }
}

}  // namespace

// The terms add to a local copy of the accumulators, which can stay in
// registers: stores to the scratch's bitboards could alias the caller's.
template <Colour Us>
void ScoreRook(const PlyRecord& r, EvalScratch& s, EvalAccumulators& out, Square sq) {
  EvalAccumulators acc = out;
  RookTerms<Us>(r, s, acc, GatherRookSets<Us>(r, s), sq);
  out = acc;
}

template <Colour Us>
void ScoreRooks(const PlyRecord& r, EvalScratch& s, EvalAccumulators& out) {
  Bitboard rooks = r.men[ColouredCode<Us>(WhiteRook)];
  if (rooks == 0) return;
  EvalAccumulators acc = out;
  const RookSets c = GatherRookSets<Us>(r, s);
  do RookTerms<Us>(r, s, acc, c, PopLowest(rooks));
  while (rooks);
  out = acc;
}

template <Colour Us>
void ScoreQueen(const PlyRecord& r, EvalScratch& s, EvalAccumulators& out, Square q) {
  EvalAccumulators acc = out;
  QueenTerms<Us>(r, s, acc, q);
  out = acc;
}

template void ScoreRook<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);
template void ScoreRook<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);
template void ScoreRooks<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&);
template void ScoreRooks<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&);
template void ScoreQueen<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);
template void ScoreQueen<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);

}  // namespace dravon
